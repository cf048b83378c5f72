// What a control tells the editor.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

namespace gui {

class CControl;

class CControlListener {
public:
    virtual ~CControlListener() = default;
    /** The control's value changed, or it was pressed. */
    virtual void valueChanged(CControl* control) = 0;
    /** A press with a modifier key; non-zero means the listener dealt with it. */
    virtual std::int32_t controlModifierClicked(CControl* /*control*/, CButtonState /*buttons*/) { return 0; }
};

}  // namespace gui
