// What a plug-in format needs of the editor object to show its window inside
// a host's window, in no format's terms. A VST 2.4 host reaches the same
// operations through the effect's editor record.
#pragma once

#include <cstdint>

namespace editor {

class EditorWindow {
public:
    virtual ~EditorWindow() = default;
    /** Builds the window inside the host's; false without a parent or a window system. [ui thread] */
    virtual bool openWindow(void* parentWindow) = 0;
    virtual void closeWindow() = 0;
    /** The host's idle: events, redraw, the needle. [ui thread] */
    virtual void idleWindow() = 0;
    /** The window's size in the desktop's pixels, as it opens or is open. [ui thread] */
    virtual bool windowSize(std::int32_t& width, std::int32_t& height) = 0;
    /** The window system's handle of the open window; null while closed. [ui thread] */
    virtual void* nativeWindow() const = 0;
};

}  // namespace editor
