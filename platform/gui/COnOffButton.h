// Buttons: COnOffButton toggles between 0 and 1 on each press; CKickButton is
// 1 while it is held down with the mouse over it and 0 again on release.
#pragma once

#include <cstdint>

#include "platform/gui/CControl.h"

namespace gui {

class COnOffButton : public CControl {
public:
    enum Style : std::int32_t {
        kPreListenerUpdate = 1 << 0,   // redrawn before the listener hears of the change
        kPostListenerUpdate = 1 << 1,  // redrawn after
    };

    COnOffButton(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* background,
                 std::int32_t style = kPreListenerUpdate);

    virtual void setStyle(std::int32_t newStyle) { style = newStyle; }
    virtual std::int32_t getStyle() const { return style; }

    /** Off shows the top half of the bitmap, on the bottom half. */
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

protected:
    std::int32_t style;
};

}  // namespace gui
