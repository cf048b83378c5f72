// A control that, when pressed, shows a picture over a larger area of the
// window as the frame's modal view; a press on the picture closes it.
#pragma once

#include <cstdint>

#include "platform/gui/CControl.h"

namespace gui {

class CSplashScreen : public CControl {
public:
    /** displayArea: where the picture appears; offset: the part of the bitmap shown at its corner. */
    CSplashScreen(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* background,
                  const CRect& displayArea, CPoint offset = {});

    const CRect& getDisplayArea() const { return displayArea; }
    /** Draws nothing: the control is a click area. */
    void draw(CDrawContext* context) override;
    /** Left button: value 1, the picture shown as the modal view, the listener told. */
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    /** The closing operation: value 0 and the listener told. The view removes itself. */
    virtual void unSplash();

protected:
    /** The modal view a press shows; the caller owns the one reference. */
    virtual CView* createSplashView();

    CRect displayArea;
};

/** The picture a CSplashScreen shows: its bitmap over the display area. */
class CSplashScreenView : public CView {
public:
    CSplashScreenView(CSplashScreen* splash, const CRect& area, CBitmap* bitmap, CPoint offset);

    void draw(CDrawContext* context) override;
    /** Closes the splash control, takes itself off the frame and releases itself. */
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

protected:
    CSplashScreen* splash;
    CPoint offset;
};

}  // namespace gui
