// A rocker: −1 while its left (or top) half is held, +1 for the right (or
// bottom) half, 0 at rest.
#pragma once

#include <cstdint>

#include "platform/gui/CControl.h"

namespace gui {

class CRockerSwitch : public CControl {
public:
    enum Style : std::int32_t { kHorizontal = 1 << 0, kVertical = 1 << 1 };

    CRockerSwitch(const CRect& size, CControlListener* listener, std::int32_t tag, std::int32_t heightOfOneImage,
                  CBitmap* background, CPoint offset = {}, std::int32_t style = kHorizontal);

    std::int32_t getHeightOfOneImage() const { return heightOfOneImage; }
    std::int32_t getStyle() const { return style; }
    /** Frame 0 for −1, 1 at rest, 2 for +1. */
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

protected:
    std::int32_t heightOfOneImage;
    std::int32_t style;
    bool held = false;
};

}  // namespace gui
