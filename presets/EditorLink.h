// What the effect tells its editor object, whether or not the window is open.
#pragma once

#include <cstdint>

namespace presets {

class EditorLink {
public:
    virtual ~EditorLink() = default;
    /** A parameter changed; the control follows the effect's current value. [any thread] */
    virtual void setParameter(std::int32_t index, float value) = 0;
    /** The selected program was renamed from outside the editor. [ui thread] */
    virtual void programNameChanged(const char* name) = 0;
    /** The engine was suspended: the needle drops to rest. [ui thread] */
    virtual void resetMeter() = 0;
};

}  // namespace presets
