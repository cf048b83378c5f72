// The pictures themselves. Everything is painted on one panel under one light
// from the upper left; the moving parts (knob caps, the lever, the arrows) are
// painted over crops of that panel, so that a control's resting frame is the
// panel's own pixels there.
//
// Every picture is painted at a scale (device pixels per window unit), from
// the same shapes: at 1.5x and 2x the outlines, text and shading are worked
// out at the finer grid, not enlarged from 1x.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/PixelBuffer.h"

namespace resources {
struct BitmapLayout;
}

namespace resources::art {

/** The window's panel with everything that never moves: brushed metal, logo,
 *  meter window, scales and labels, the preset strip. */
gui::PixelBuffer panel(double scale = 1.0);

struct KnobLook;
class KnobPainter;

/** Paints the frames of one filmstrip bitmap (knob, switch, arrow, stepper)
 *  over the panel's pixels at the bitmap's place; a knob's geometry is worked
 *  out once, when the painter is made. Keeps a reference to the panel. */
class FramePainter {
public:
    FramePainter(std::int32_t id, const gui::PixelBuffer& panel, double scale = 1.0);
    ~FramePainter();
    FramePainter(const FramePainter&) = delete;
    FramePainter& operator=(const FramePainter&) = delete;

    gui::PixelBuffer frame(std::int32_t index) const;

private:
    std::int32_t id;
    double scale;
    const gui::PixelBuffer& panelPixels;
    const BitmapLayout* layout;
    const KnobLook* knob;
    std::unique_ptr<KnobPainter> knobPainter;
};

/** The meter glass: the scale in its top 43 rows, repeated below. */
gui::PixelBuffer meterFace(double scale = 1.0);

/** The about plate over the top of the finished background (of the same scale). */
gui::PixelBuffer aboutPlate(const gui::PixelBuffer& background, double scale = 1.0);

}  // namespace resources::art
