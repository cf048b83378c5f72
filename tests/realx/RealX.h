// What the tests on a real X server share: the server in DISPLAY (the test
// command gives each run an Xvfb of its own), openbox as its window manager,
// the built plug-in loaded through its entry point, and a host's top-level
// window with the editor opened inside it through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tools/host/HostedPlugin.h"
#include "tools/host/LoadedLibrary.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <X11/Xlib.h>

namespace realx {

/** The built plug-in, opened once for the whole run. */
const host::LoadedLibrary& plugInLibrary();

/** Whether the window manager came up (it needs openbox and an X server). */
bool windowManagerRunning();

/** A host's top-level window, managed by the window manager. It counts the
 *  keys that reach it. */
class HostWindow {
public:
    HostWindow(Display* display, int x, int y, int width, int height, const char* title);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    Window id() const { return window; }
    /** Drains its events; returns how many were key presses. */
    int handleEvents();
    /** The window's top-left corner on the screen. */
    void screenOrigin(int& x, int& y) const;
    /** Waits for the window manager to frame it (up to 20 s unless told). */
    bool waitForFrame(int milliseconds = 20000) const;
    /** Waits up to 20 s for the window manager to give it the keyboard. */
    bool waitForFocus() const;
    /** Our editor's window: the one child window inside this one, or 0. */
    Window childWindow() const;

private:
    Display* display;
    Window window = 0;
};

/** Real input through the XTest extension, at a window's coordinates. */
void movePointer(Display* display, const HostWindow& window, int x, int y);
/** The left button, down or up, where the pointer is. */
void leftButton(Display* display, bool down);
void pressKey(Display* display, unsigned long keysym);
/** Lower-case letters, digits and spaces. */
void typeText(Display* display, const std::string& text);

}  // namespace realx
