// What the core tells the editor object of its instance, whether or not the
// window is open. The editor object registers itself; every format's editor
// is the same one.
#pragma once

#include <cstdint>

namespace core {

class EditorLink {
public:
    virtual ~EditorLink() = default;
    /** A parameter changed; the control follows the core's current value. [any thread] */
    virtual void setParameter(std::int32_t index, float value) = 0;
    /** The selected program was renamed from outside the editor. [ui thread] */
    virtual void programNameChanged(const char* name) = 0;
    /** The engine was suspended: the needle drops to rest. [ui thread] */
    virtual void resetMeter() = 0;
};

}  // namespace core
