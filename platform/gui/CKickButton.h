// A push button: 1 while held down with the mouse over it, 0 after the release.
#pragma once

#include <cstdint>

#include "platform/gui/CControl.h"

namespace gui {

class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, std::int32_t tag, std::int32_t heightOfOneImage,
                CBitmap* background, CPoint offset = {});

    std::int32_t getHeightOfOneImage() const { return heightOfOneImage; }
    /** Frame 1 while pressed, frame 0 otherwise. */
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

protected:
    void show(float newValue);

    std::int32_t heightOfOneImage;
    bool held = false;
};

}  // namespace gui
