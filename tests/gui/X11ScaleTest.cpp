// The desktop's scale on X11, from a real server: GDK_SCALE first, else the
// Xft.dpi resource that desktops publish (what `xrdb -query` lists), and a
// frame at 2x in a real window: twice the pixels, presses mapped back to units.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/PlatformWindow.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/OwnXServer.h"

// Last: Xlib's macros (None, Bool) would clash with the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using guitest::Swatch;

class X11Scale : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        if (!display) GTEST_SKIP() << "no X server here";
        if (const char* gdk = std::getenv("GDK_SCALE")) savedGdkScale = gdk;
        unsetenv("GDK_SCALE");
        // A desktop's own database is put back afterwards.
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING,
                               &type, &format, &items, &left, &data) == Success &&
            data) {
            savedResources = std::string(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
    }
    void TearDown() override {
        if (!display) return;
        setResources(savedResources ? savedResources->c_str() : nullptr);
        XCloseDisplay(display);
        if (savedGdkScale) setenv("GDK_SCALE", savedGdkScale->c_str(), 1);
    }
    /** The server's resource database, as xrdb sets it; null removes it. */
    void setResources(const char* text) {
        const Window root = DefaultRootWindow(display);
        if (text)
            XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
        else
            XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
        XSync(display, False);
    }

    Display* display = nullptr;
    std::optional<std::string> savedGdkScale;
    std::optional<std::string> savedResources;
};

TEST_F(X11Scale, GdkScaleFirstThenXftDpi) {
    struct Case {
        const char* gdkScale;  // null: not set
        const char* resources;
        double scale;
    };
    const Case cases[] = {
        {nullptr, nullptr, 1.0},
        {nullptr, "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2.0},
        {nullptr, "Xft.dpi:\t144\n", 1.5},
        {nullptr, "Xft.dpi:\t96\n", 1.0},
        {nullptr, "Xft.dpi:\t120\n", 1.0},   // 1.25x: the window stays pixel for pixel
        {nullptr, "Xft.dpi:\t288\n", 2.0},   // the largest we paint at
        {nullptr, "Xcursor.size:\t48\n", 1.0},
        {"2", "Xft.dpi:\t96\n", 2.0},
        {"1", "Xft.dpi:\t192\n", 1.0},
        {"", "Xft.dpi:\t192\n", 2.0},        // set but empty: as if not set
        {"x", "Xft.dpi:\t144\n", 1.5},       // not a number: as if not set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gdkScale ? c.gdkScale : "(unset)");
        SCOPED_TRACE(c.resources ? c.resources : "(no resources)");
        if (c.gdkScale)
            setenv("GDK_SCALE", c.gdkScale, 1);
        else
            unsetenv("GDK_SCALE");
        setResources(c.resources);
        EXPECT_EQ(gui::desktopScale(nullptr), c.scale);
    }
}

TEST_F(X11Scale, AFrameAtTwiceTheScaleHasTwiceThePixelsAndMapsPressesBack) {
    const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 618, 0, 0, 0);
    XMapWindow(display, host);
    XSync(display, False);
    guitest::RecordingOwner owner;
    auto* frame =
        new gui::CFrame({0, 0, 400, 309}, reinterpret_cast<void*>(static_cast<std::uintptr_t>(host)), &owner, 2.0);
    ASSERT_TRUE(frame->isValid());
    auto* swatch = new Swatch({100, 100, 200, 150});
    frame->addView(swatch);
    for (int i = 0; i < 5; ++i) {
        frame->idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On a loaded machine the server may take longer to map and expose the
    // window: idle until the swatch's first pixel is there (up to 10 s).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto swatchShown = [&] {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(display, host, &root, &parent, &children, &count);
        const Window child = count == 1 ? children[0] : 0;
        if (children) XFree(children);
        if (!child) return false;
        XImage* shot = XGetImage(display, child, 200, 200, 1, 1, AllPlanes, ZPixmap);
        const bool shown = shot && (XGetPixel(shot, 0, 0) & 0xffffff) == 0xfa6414u;
        if (shot) XDestroyImage(shot);
        return shown;
    };
    while (!swatchShown() && std::chrono::steady_clock::now() < giveUp) {
        frame->idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, host, &root, &parent, &children, &count);
    ASSERT_EQ(count, 1u);
    const Window ours = children[0];
    XFree(children);
    int x, y;
    unsigned int width, height, border, depth;
    XGetGeometry(display, ours, &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 618u);
    // The swatch covers units 100..199, pixels 200..399.
    for (const auto& [px, py, inside] : {std::tuple{200, 200, true}, std::tuple{399, 299, true},
                                         std::tuple{199, 200, false}, std::tuple{400, 250, false}}) {
        XImage* shot = XGetImage(display, ours, px, py, 1, 1, AllPlanes, ZPixmap);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ((XGetPixel(shot, 0, 0) & 0xffffff) == 0xfa6414u, inside) << px << ", " << py;
        XDestroyImage(shot);
    }

    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.window = ours;
    press.xbutton.x = 301;
    press.xbutton.y = 203;
    press.xbutton.button = Button1;
    press.xbutton.same_screen = True;
    XSendEvent(display, ours, True, ButtonPressMask, &press);
    XFlush(display);
    for (int i = 0; i < 1000 && swatch->presses == 0; ++i) {  // up to 10 s
        frame->idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(swatch->presses, 1);
    EXPECT_EQ(swatch->lastPress, (gui::CPoint{150, 101}));
    frame->close();
    XDestroyWindow(display, host);
}

}  // namespace
