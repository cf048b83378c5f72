// The needle meter of the gain reduction: a light needle pivoting below the
// meter window swings over the painted glass, and a piece of the panel drawn
// over it hides its lower part. The value (0 no reduction, at the left stop,
// to 1 at the right stop) is drawn as given; the ballistics are the engine's.
#pragma once

#include <vector>

#include <cstdint>

#include "platform/gui/CControl.h"

namespace editor {

class COldVuMeter2 : public gui::CControl {
public:
    /** needleColour: red 170, green 165, blue 160. */
    static constexpr gui::CColor kNeedleColour{170, 165, 160, 255};

    /** Takes a reference to each bitmap. coverOrigin and pivot are window pixels. */
    COldVuMeter2(const gui::CRect& size, gui::CControlListener* listener, std::int32_t tag, gui::CBitmap* faceBitmap,
                 gui::CBitmap* coverBitmap, gui::CPoint coverOrigin, gui::CPoint pivot, float innerRadius,
                 float outerRadius);

    void draw(gui::CDrawContext* context) override;
    /** A left press is reported to the listener, nothing more. */
    gui::CMouseEventResult onMouseDown(gui::CPoint& where, const gui::CButtonState& buttons) override;

    /** One segment of the needle, from its inner to its outer point. */
    struct Segment {
        gui::CPoint from;
        gui::CPoint to;
    };
    /** The five segments for a value: a needle two pixels thick with a centre line. */
    void needleSegments(float needleValue, Segment (&segments)[5]) const;
    /** The same needle worked out in the device pixels of a window at a scale
     *  above 1x: two units thick, every segment one device pixel wide. */
    std::vector<Segment> deviceNeedleSegments(float needleValue, double scale) const;

protected:
    ~COldVuMeter2() override;

private:
    gui::CBitmap* faceBitmap;
    gui::CBitmap* coverBitmap;
    gui::CPoint coverOrigin;
    gui::CPoint pivot;
    float innerRadius;
    float outerRadius;
};

}  // namespace editor
