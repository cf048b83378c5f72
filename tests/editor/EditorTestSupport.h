// What the editor tests share: an effect with a recording host callback and
// the real editor object, opened on the headless window system through the
// dispatcher as a host opens it, and ways to look at what the window shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/ADEditor.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/HeadlessWindow.h"
#include "platform/os/Dialogs.h"
#include "formats/vst2/AutoComp.h"
#include "resources/Bitmaps.h"

namespace editortest {

struct HostCall {
    vst::Int32 opcode;
    vst::Int32 index;
    float value;
    friend bool operator==(const HostCall&, const HostCall&) = default;
};

/** Everything the effect asks of the host, besides the questions every instance asks. */
inline std::vector<HostCall>& hostCalls() {
    static std::vector<HostCall> calls;
    return calls;
}

inline vst::IntPtr VST_CALL recordingHost(vst::AEffect*, vst::Int32 opcode, vst::Int32 index, vst::IntPtr, void*,
                                          float opt) {
    if (opcode == vst::audioMasterVersion) return 2400;
    if (opcode != vst::audioMasterPinConnected) hostCalls().push_back({opcode, index, opt});
    return 0;
}

/** Scripted dialogs that let a test look at the window while a dialog is up. */
struct WatchingDialogs : os::ScriptedDialogs {
    std::function<void()> whileOpen;
    std::string chooseFile(const os::FileDialogRequest& request) override {
        if (whileOpen) whileOpen();
        return ScriptedDialogs::chooseFile(request);
    }
};

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::selectWindowSystem(gui::WindowSystem::headless);
        hostCalls().clear();
        effect = new plugin::AutoComp(recordingHost);
        editor = new editor::ADEditor(effect->pluginCore(), effect, &dialogs);  // owned by the effect
    }
    void TearDown() override {
        effect->dispatcher(vst::effClose, 0, 0, nullptr, 0.0f);  // the effect with its editor
        gui::selectWindowSystem(gui::WindowSystem::native);
    }

    bool openWindow() { return effect->dispatcher(vst::effEditOpen, 0, 0, &hostWindow, 0.0f) != 0; }
    void closeWindow() { effect->dispatcher(vst::effEditClose, 0, 0, nullptr, 0.0f); }
    void idle(int times = 1) {
        for (int i = 0; i < times; ++i) effect->dispatcher(vst::effEditIdle, 0, 0, nullptr, 0.0f);
    }
    /** Opened and drawn once. */
    void openAndShow() {
        ASSERT_TRUE(openWindow());
        idle();
    }

    gui::CFrame* frame() const { return editor->getFrame(); }
    gui::HeadlessWindow& window() const { return *gui::HeadlessWindow::of(frame()); }

    /** The control with this tag in the open window, as its class. */
    template <typename Control = gui::CControl>
    Control* control(std::int32_t tag) const {
        for (std::int32_t i = 0; i < frame()->getNbViews(); ++i)
            if (auto* c = dynamic_cast<gui::CControl*>(frame()->getView(i)); c && c->getTag() == tag)
                return dynamic_cast<Control*>(c);
        return nullptr;
    }
    gui::CPoint centreOf(std::int32_t tag) const {
        const gui::CRect r = control(tag)->getViewSize();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    std::uint32_t shown(std::int32_t x, std::int32_t y) const { return window().screen().pixel(x, y); }

    /** Whether the window shows frame k of a filmstrip bitmap over area, pixel for pixel. */
    ::testing::AssertionResult showsFrame(const gui::CRect& area, std::int32_t bitmapId, std::int32_t k) const {
        const auto strip = resources::loadBitmap(bitmapId);
        const resources::BitmapLayout* layout = resources::findBitmapLayout(bitmapId);
        const std::int32_t frameHeight = layout->height / layout->frames;
        for (std::int32_t y = area.top; y < area.bottom; ++y)
            for (std::int32_t x = area.left; x < area.right; ++x)
                if (shown(x, y) != strip->pixel(x - area.left, k * frameHeight + y - area.top))
                    return ::testing::AssertionFailure()
                           << "bitmap " << bitmapId << " frame " << k << " differs at (" << x << ", " << y << ")";
        return ::testing::AssertionSuccess();
    }
    /** The frame of the strip that the window shows over the control with this tag, or -1. */
    std::int32_t frameShownBy(std::int32_t tag, std::int32_t bitmapId) const {
        const resources::BitmapLayout* layout = resources::findBitmapLayout(bitmapId);
        for (std::int32_t k = 0; k < layout->frames; ++k)
            if (showsFrame(control(tag)->getViewSize(), bitmapId, k)) return k;
        return -1;
    }

    std::vector<HostCall> callsOf(vst::Int32 opcode) const {
        std::vector<HostCall> out;
        for (const HostCall& call : hostCalls())
            if (call.opcode == opcode) out.push_back(call);
        return out;
    }

    int hostWindow = 0;  // stands for the host's window
    WatchingDialogs dialogs;
    plugin::AutoComp* effect = nullptr;
    editor::ADEditor* editor = nullptr;
};

}  // namespace editortest
