// The pictures themselves. Everything is painted on one panel under one light
// from the upper left; the moving parts (knob caps, the lever, the arrows) are
// painted over crops of that panel, so that a control's resting frame is the
// panel's own pixels there.
#pragma once

#include <cstdint>

#include "platform/gui/PixelBuffer.h"

namespace resources::art {

/** The window's panel with everything that never moves: brushed metal, logo,
 *  meter window, scales and labels, the preset strip. */
gui::PixelBuffer panel();

/** One frame of a filmstrip bitmap (knob, switch, arrow, stepper), painted over
 *  the panel's pixels at the bitmap's place. */
gui::PixelBuffer controlFrame(std::int32_t id, const gui::PixelBuffer& panel, std::int32_t frame);
/** All frames of such a bitmap, stacked. */
gui::PixelBuffer controlStrip(std::int32_t id, const gui::PixelBuffer& panel);

/** The meter glass: the scale in its top 43 rows, repeated below. */
gui::PixelBuffer meterFace();

/** The about plate over the top of the finished background. */
gui::PixelBuffer aboutPlate(const gui::PixelBuffer& background);

}  // namespace resources::art
