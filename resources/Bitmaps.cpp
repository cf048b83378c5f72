#include "resources/Bitmaps.h"

#include <mutex>

#include "platform/gui/CBitmap.h"
#include "resources/BitmapArt.h"

namespace resources {

namespace {

using Image = std::shared_ptr<const gui::PixelBuffer>;

std::size_t slotOf(const BitmapLayout& layout) { return static_cast<std::size_t>(&layout - kBitmapLayouts.data()); }

// Each picture is painted once per module, on whichever thread asks first.
struct Slot {
    std::once_flag once;
    Image image;
};
std::array<Slot, kBitmapLayouts.size()> slots;

Image make(const BitmapLayout& layout);

Image cached(std::int32_t id) {
    const BitmapLayout* layout = findBitmapLayout(id);
    if (!layout) return nullptr;
    Slot& slot = slots[slotOf(*layout)];
    std::call_once(slot.once, [&] { slot.image = make(*layout); });
    return slot.image;
}

// The panel is the base of everything but the meter glass; it is kept as long as
// any picture is still to be made from it.
Image panelPixels() {
    static std::once_flag once;
    static Image image;
    std::call_once(once, [] { image = std::make_shared<const gui::PixelBuffer>(art::panel()); });
    return image;
}

// The background shows every control at rest: the resting frame of each strip
// and the meter glass, painted in at their places.
gui::PixelBuffer background() {
    gui::PixelBuffer out = *panelPixels();
    for (const BitmapLayout& layout : kBitmapLayouts) {
        const std::int32_t frameHeight = layout.height / layout.frames;
        const gui::CRect place = gui::CRect::fromSize(layout.left, layout.top, layout.width, frameHeight);
        switch (layout.id) {
            case kBackgroundBitmap:
            case kAboutBitmap:
            case kMeterCoverBitmap: break;
            case kMeterFaceBitmap: {
                // The glass down to the row above the panel piece that hides the needle's foot.
                const Image face = cached(kMeterFaceBitmap);
                out.blit(*face, {0, 0}, gui::CRect::fromSize(layout.left, layout.top, layout.width, 44), out.bounds());
                break;
            }
            case kProcessSwitchBitmap:
                // Under the switch: the lever in its middle position.
                out.blit(art::controlFrame(layout.id, *panelPixels(), 1), {0, 0}, place, out.bounds());
                break;
            default: out.blit(art::controlFrame(layout.id, *panelPixels(), 0), {0, 0}, place, out.bounds()); break;
        }
    }
    return out;
}

gui::PixelBuffer crop(const gui::PixelBuffer& image, const BitmapLayout& layout) {
    gui::PixelBuffer out(layout.width, layout.height);
    out.blit(image, {layout.left, layout.top}, out.bounds(), out.bounds());
    return out;
}

Image make(const BitmapLayout& layout) {
    switch (layout.id) {
        case kBackgroundBitmap: return std::make_shared<const gui::PixelBuffer>(background());
        case kMeterFaceBitmap: return std::make_shared<const gui::PixelBuffer>(art::meterFace());
        case kMeterCoverBitmap:
            return std::make_shared<const gui::PixelBuffer>(crop(*cached(kBackgroundBitmap), layout));
        case kAboutBitmap: return std::make_shared<const gui::PixelBuffer>(art::aboutPlate(*cached(kBackgroundBitmap)));
        default: return std::make_shared<const gui::PixelBuffer>(art::controlStrip(layout.id, *panelPixels()));
    }
}

}  // namespace

const BitmapLayout* findBitmapLayout(std::int32_t id) {
    for (const BitmapLayout& layout : kBitmapLayouts)
        if (layout.id == id) return &layout;
    return nullptr;
}

std::shared_ptr<const gui::PixelBuffer> loadBitmap(std::int32_t id) { return cached(id); }

void installBitmaps() { gui::setBitmapResourceLoader(&loadBitmap); }

}  // namespace resources
