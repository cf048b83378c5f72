// A switch of a few positions side by side: while the left button is held with
// the same keys, it takes the position under the mouse.
#pragma once

#include <cstdint>

#include "platform/gui/CControl.h"

namespace gui {

class CHorizontalSwitch : public CControl {
public:
    CHorizontalSwitch(const CRect& size, CControlListener* listener, std::int32_t tag, std::int32_t subPixmaps,
                      std::int32_t heightOfOneImage, std::int32_t maxPositions, CBitmap* background,
                      CPoint offset = {});

    std::int32_t getNumPositions() const { return maxPositions; }
    /** Frame ⌊(n − 1) · value + 0.5⌋ of the filmstrip. */
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

private:
    void follow(const CPoint& where);
    void stopTracking();

    std::int32_t subPixmaps;
    std::int32_t heightOfOneImage;
    std::int32_t maxPositions;
    bool tracking = false;
    CButtonState trackedButtons;
};

}  // namespace gui
