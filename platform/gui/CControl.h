// A view with a value: a 32-bit float between a minimum and a maximum (0..1
// unless set otherwise), a default that Control-click restores, a tag that
// names it to the listener, and a bitmap drawn from a source offset.
#pragma once

#include <cstdint>

#include "platform/gui/CControlListener.h"
#include "platform/gui/CView.h"

namespace gui {

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, std::int32_t tag = 0,
             CBitmap* background = nullptr);

    virtual void setValue(float newValue) { value = newValue; }
    float getValue() const { return value; }
    void setMin(float minimum) { vmin = minimum; }
    float getMin() const { return vmin; }
    void setMax(float maximum) { vmax = maximum; }
    float getMax() const { return vmax; }
    void setDefaultValue(float newDefault) { defaultValue = newDefault; }
    float getDefaultValue() const { return defaultValue; }
    void setTag(std::int32_t newTag) { tag = newTag; }
    std::int32_t getTag() const { return tag; }
    void setListener(CControlListener* newListener) { listener = newListener; }
    CControlListener* getListener() const { return listener; }
    void setOffset(CPoint point) { offset = point; }
    CPoint getOffset() const { return offset; }
    void setWheelInc(float increment) { wheelInc = increment; }
    float getWheelInc() const { return wheelInc; }

    /** Limits the value to minimum..maximum. */
    void bounceValue();

    /** Dirty when marked, or when the value is not the one last drawn. */
    bool isDirty() const override;
    /** Clean means: drawn with the current value. */
    void setDirty(bool state = true) override;

    /** A Control-click (left button and Control, nothing else; a double-click mark
     *  does not count) restores the default
     *  value inside one edit gesture and reports it if it changed; true if it was one. */
    virtual bool checkDefaultValue(const CButtonState& buttons);

    /** Edit gestures reach the editor (and the host) under the control's tag. */
    void beginEdit();
    void endEdit();
    /** Lets the editor redraw and idle from inside a mouse handler. */
    void doIdleStuff();

protected:
    void notifyValueChanged() {
        if (listener) listener->valueChanged(this);
    }

    CControlListener* listener;
    std::int32_t tag;
    float value = 0.0f;
    float drawnValue = 0.0f;  // the value of the last draw
    float vmin = 0.0f;
    float vmax = 1.0f;
    float defaultValue = 0.5f;
    float wheelInc = 0.1f;
    CPoint offset;
};

}  // namespace gui
