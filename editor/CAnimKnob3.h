// The panel's filmstrip knob. It drags linearly whatever knob mode the host
// asked for: upward movement counts twice as much as movement to the right,
// Shift makes the travel four times longer, and pressing or releasing Shift
// mid-drag re-anchors the drag so the value does not jump. Control-click and
// a double-click restore the default value.
#pragma once

#include <cstdint>

#include "platform/gui/CAnimKnob.h"

namespace editor {

class CAnimKnob3 : public gui::CAnimKnob {
public:
    /** bitmapWidth is the filmstrip's width; the rectangle already has it. */
    CAnimKnob3(const gui::CRect& size, gui::CControlListener* listener, std::int32_t tag, std::int32_t positions,
               std::int32_t bitmapWidth, std::int32_t frameHeight, gui::CBitmap* background, gui::CPoint offset = {});

    /** Scales the drag: 1 crosses the range in 1000 units of movement. */
    virtual void setSensitivity(double newSensitivity) { sensitivity = newSensitivity; }
    double getSensitivity() const { return sensitivity; }
    std::int32_t getPositions() const { return subPixmaps; }

    /** The frame nearest to the value; frame 0 for 0 and below. */
    void draw(gui::CDrawContext* context) override;
    gui::CMouseEventResult onMouseDown(gui::CPoint& where, const gui::CButtonState& buttons) override;
    gui::CMouseEventResult onMouseMoved(gui::CPoint& where, const gui::CButtonState& buttons) override;
    gui::CMouseEventResult onMouseUp(gui::CPoint& where, const gui::CButtonState& buttons) override;

private:
    /** Value units per unit of movement for this button state. */
    double unitsPerStep(const gui::CButtonState& buttons) const;
    void restoreDefault();

    double sensitivity = 1.0;

    // The drag in progress.
    bool dragging = false;
    double dragStart = 0.0;     // the value the distance is added to, re-anchored on a change of keys
    double dragDistance = 0.0;  // 2 · upward + rightward movement so far
    double dragScale = 0.0;     // value units per unit of distance
    float lastComputed = 0.0f;  // the value of the previous step
    gui::CPoint lastPoint;
    std::int32_t lastButtons = 0;  // buttons and keys of the previous step

    // The previous press, for the knob's own double-click rule.
    bool havePreviousPress = false;
    std::uint32_t previousPressTime = 0;
};

}  // namespace editor
