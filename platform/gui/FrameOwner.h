// The editor behind a frame: edit gestures go to it and it runs the idle work
// that controls ask for while they hold the mouse.
#pragma once

#include <cstdint>

namespace gui {

class FrameOwner {
public:
    virtual ~FrameOwner() = default;
    virtual void beginEdit(std::int32_t tag) = 0;
    virtual void endEdit(std::int32_t tag) = 0;
    /** Redraws what changed and runs the editor's idle work, from inside an event. */
    virtual void doIdleStuff() = 0;
    /** The window may now be on a desktop of another scale (moved to another monitor). */
    virtual void desktopScaleChanged() {}
};

}  // namespace gui
