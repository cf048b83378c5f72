// Renaming the program in the name field under a window manager, with real
// clicks and keys: the window manager moves the focus around on each click,
// and the edit must hold until Enter, Escape, a click elsewhere or the focus
// really going to another window; the keys typed meanwhile never reach the host.

#include <X11/keysym.h>

#include "tests/realx/RealX.h"

namespace {

using realx::HostWindow;

constexpr int kEditorWidth = 400, kEditorHeight = 309;
constexpr int kHostHeight = kEditorHeight + 40;  // the host's own strip below the editor
constexpr int kFieldX = 194, kFieldY = 293;      // the middle of the name field

class Rename : public realx::EditorInHost {
protected:
    void SetUp() override {
        EditorInHost::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The user comes from another window, which has the keyboard: the
        // window manager moves the focus on the first click into the host.
        other = std::make_unique<HostWindow>(display, 500, 40, 200, 200, "other");
        ASSERT_TRUE(other->waitForFocus());
        pump(100);
    }
    void TearDown() override {
        closeInstance();
        other.reset();
        EditorInHost::TearDown();
    }

    bool editorHasTheKeyboard() const {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus != 0 && focus == host->childWindow();
    }
    void startEditing() {
        click(*host, kFieldX, kFieldY);
        pumpUntil([&] { return editorHasTheKeyboard(); });
        pump(300);  // long enough for the window manager's own focus changes
    }
    void expectName(const std::string& name, const char* where = "") {
        EXPECT_TRUE(pumpUntil([&] { return programName() == name; })) << where;
        EXPECT_EQ(programName(), name) << where;
    }
    void type(const std::string& text) {
        realx::typeText(display, text);
        pump(100);
    }
    void press(unsigned long keysym) {
        realx::pressKey(display, keysym);
        pump(100);
    }

    std::unique_ptr<HostWindow> other;
};

TEST_F(Rename, AClickTypingAndEnterRenameTheProgramAndTheKeysStayInTheEditor) {
    startEditing();
    EXPECT_TRUE(editorHasTheKeyboard()) << "the window manager's focus dance ended the edit";
    keysAtHost = 0;
    type("kick deep 2");
    press(XK_Return);
    expectName("kick deep 2");
    EXPECT_EQ(keysAtHost, 0) << "keys typed into the field reached the host";
    EXPECT_FALSE(editorHasTheKeyboard()) << "the keyboard goes back to the host when the edit ends";

    // With no edit going on, keys typed over the editor are the host's (its shortcuts).
    realx::movePointer(display, *host, 200, 100);
    type("x");
    EXPECT_TRUE(pumpUntil([&] { return keysAtHost > 0; }));
    EXPECT_EQ(programName(), "kick deep 2");

    // Escape gives the old name back, and its keys too stay in the editor.
    startEditing();
    keysAtHost = 0;
    type("zzz");
    press(XK_Escape);
    EXPECT_EQ(programName(), "kick deep 2");
    EXPECT_EQ(keysAtHost, 0);
}

// A click elsewhere ends the edit, keeping what was typed: elsewhere in the
// editor, in the host's own part of its window, or in another window, which
// then has the keyboard.
TEST_F(Rename, AClickElsewhereEndsTheEditWithWhatWasTyped) {
    struct Case {
        const char* where;
        const HostWindow* window;
        int x, y;
        std::string typed;
    } cases[] = {
        {"elsewhere in the editor", host.get(), 20, 290, "in editor"},
        {"in the host's strip below the editor", host.get(), 200, kEditorHeight + 20, "in host"},
        {"in another window", other.get(), 100, 100, "other window"},
    };
    for (const Case& c : cases) {
        startEditing();
        ASSERT_TRUE(editorHasTheKeyboard()) << c.where;
        type(c.typed);
        click(*c.window, c.x, c.y);
        expectName(c.typed, c.where);
        type("q");  // typed after the edit ended: never into the name
        EXPECT_EQ(programName(), c.typed) << c.where;
        other->handleEvents();
    }
}

// The X focus rules, event by event: what a window manager or the host's
// toolkit sends while the field edits. Only focus that has really gone to
// another window ends the edit.
TEST_F(Rename, OnlyFocusThatReallyLeavesEndsTheEdit) {
    struct Case {
        const char* what;
        int mode, detail;
        bool pointerInEditor;
        bool ends;
    } cases[] = {
        {"a grab begins", NotifyGrab, NotifyNonlinear, true, false},
        {"a grab ends", NotifyUngrab, NotifyAncestor, true, false},
        {"the pointer's share of the keys", NotifyNormal, NotifyPointer, true, false},
        {"focus within our window", NotifyNormal, NotifyInferior, true, false},
        {"the host's window takes it, the pointer in ours", NotifyNormal, NotifyAncestor, true, false},
        {"the host's window takes it, the pointer in the host's", NotifyNormal, NotifyAncestor, false, true},
        {"another window takes it", NotifyNormal, NotifyNonlinear, true, true},
        {"another window takes it during a grab", NotifyWhileGrabbed, NotifyNonlinearVirtual, true, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        const std::string typed = "round " + std::to_string(++round);
        startEditing();
        ASSERT_TRUE(editorHasTheKeyboard()) << c.what;
        type(typed);
        if (!c.pointerInEditor) realx::movePointer(display, *host, 200, kEditorHeight + 20);
        pump(50);
        XEvent event{};
        event.xfocus.type = FocusOut;
        event.xfocus.window = host->childWindow();
        event.xfocus.mode = c.mode;
        event.xfocus.detail = c.detail;
        XSendEvent(display, event.xfocus.window, False, FocusChangeMask, &event);
        XFlush(display);
        pump(200);
        if (c.ends) {
            expectName(typed, c.what);
        } else {
            EXPECT_TRUE(editorHasTheKeyboard()) << c.what;
            EXPECT_NE(programName(), typed) << c.what << ": the edit ended";
            press(XK_Return);
            expectName(typed, c.what);
        }
    }
}

}  // namespace
