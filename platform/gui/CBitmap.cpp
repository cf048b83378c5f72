/*
 * Draws pictures that are either pixels owned by the bitmap at 1x or a module resource painted per
 * frame at the window's scale. Where both could answer, the owned pixels are asked first. The
 * public draw methods differ only in blend mode and alpha and all lead to one private blit, which
 * picks the path by the kind of picture and the scale. Calling editPixels turns a resource bitmap
 * into an owned one for good.
 */
#include "platform/gui/CBitmap.h"

#include <atomic>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/Scale.h"

namespace gui {

namespace {
std::atomic<BitmapResourceLoader> resourceLoader{nullptr};
// Lets getPixels return a reference even when there is no picture.
const PixelBuffer kNoPixels;
}  // namespace

void setBitmapResourceLoader(BitmapResourceLoader loader) { resourceLoader.store(loader); }

// The loader is asked once, here. A bitmap made before the loader is installed, or with an unknown
// id, stays unloaded with size 0.
CBitmap::CBitmap(std::int32_t resourceId) : resourceId(resourceId) {
    if (BitmapResourceLoader loader = resourceLoader.load()) resource = loader(resourceId);
}

CBitmap::CBitmap(std::int32_t width, std::int32_t height) : CBitmap(PixelBuffer(width, height, 0)) {}

CBitmap::CBitmap(PixelBuffer pixels) : ownPixels(std::make_shared<PixelBuffer>(std::move(pixels))) {}

std::int32_t CBitmap::getWidth() const {
    if (ownPixels) return ownPixels->getWidth();
    return resource ? resource->width() : 0;
}

std::int32_t CBitmap::getHeight() const {
    if (ownPixels) return ownPixels->getHeight();
    return resource ? resource->height() : 0;
}

// The strip is put together from its 1x frames on the first call and kept, so later calls return
// the same buffer. For a resource, don't hold the reference across editPixels, which lets that
// buffer go.
const PixelBuffer& CBitmap::getPixels() const {
    if (ownPixels) return *ownPixels;
    if (!resource) return kNoPixels;
    if (!wholePicture) {
        auto whole = std::make_shared<PixelBuffer>(resource->width(), resource->height(), 0);
        const std::int32_t frameHeight = resource->height() / resource->frames();
        for (std::int32_t k = 0; k < resource->frames(); ++k)
            whole->blit(*resource->frame(k, 1.0), {0, 0},
                        CRect::fromSize(0, k * frameHeight, resource->width(), frameHeight), whole->bounds());
        wholePicture = std::move(whole);
    }
    return *wholePicture;
}

PixelBuffer& CBitmap::editPixels() {
    if (!ownPixels) {
        // The copy must come first, because getPixels still reads from resource and wholePicture.
        // Clearing them afterwards leaves ownPixels as the only source.
        ownPixels = std::make_shared<PixelBuffer>(getPixels());
        resource = nullptr;
        wholePicture = nullptr;
    }
    return *ownPixels;
}

namespace {

// A 1x picture in a window of another scale: each device pixel takes the unit it lies in.
void blitEnlarged(PixelBuffer& target, const PixelBuffer& source, CPoint offset, const CRect& destination,
                  const CRect& clip, double scale, BlitMode mode, std::uint8_t alpha) {
    const CRect device = toDevice(destination, scale).intersect(clip).intersect(target.bounds());
    // Taken from the unclipped destination, so clipping hides part of the picture without shifting
    // the rest. At scale 2, device columns 6 and 7 from the origin both read source column
    // offset.x + 3.
    const std::int32_t originX = toDevice(destination.left, scale), originY = toDevice(destination.top, scale);
    for (std::int32_t y = device.top; y < device.bottom; ++y) {
        const std::int32_t sy = offset.y + toUnits(y - originY, scale);
        // Rows and columns outside the source leave the target untouched.
        if (sy < 0 || sy >= source.getHeight()) continue;
        for (std::int32_t x = device.left; x < device.right; ++x) {
            const std::int32_t sx = offset.x + toUnits(x - originX, scale);
            if (sx < 0 || sx >= source.getWidth()) continue;
            const std::uint32_t p = source.pixel(sx, sy);
            const CRect one{x, y, x + 1, y + 1};
            const PixelBuffer pixel(1, 1, p);
            // Going through the target's own blit pixel by pixel keeps modes and alpha the same as
            // on the 1x path.
            target.blit(pixel, {0, 0}, one, one, mode, alpha);
        }
    }
}

}  // namespace

void CBitmap::blit(CDrawContext* context, const CRect& destination, CPoint offset, BlitMode mode,
                   std::uint8_t alpha) const {
    if (!context) return;
    const double scale = context->getScale();
    PixelBuffer& target = context->getTarget();
    const CRect clip = context->getDeviceClip();
    if (ownPixels) {
        if (scale == 1.0)
            target.blit(*ownPixels, offset, destination, clip, mode, alpha);
        else
            blitEnlarged(target, *ownPixels, offset, destination, clip, scale, mode, alpha);
        return;
    }
    // A negative row would lead to a frame index or a row inside the frame that does not exist, so
    // nothing is drawn.
    if (!resource || offset.y < 0) return;
    // Each frame the part crosses is drawn from that frame's own pixels; the
    // frames are placed as if the strip were whole.
    const std::int32_t frameHeight = resource->height() / resource->frames();
    // Capped at the strip's height, so the loop never asks for a frame after the last.
    const std::int32_t end = std::min(offset.y + destination.getHeight(), resource->height());
    std::int32_t y = offset.y;
    std::int32_t top = destination.top;
    // With frames 40 high, offset.y 30 and a destination 20 high at top 100, the first pass draws
    // rows 30 to 40 from frame 0 at 100..110, the second rows 40 to 50 from frame 1 at 110..120.
    while (y < end) {
        const std::int32_t index = y / frameHeight;
        const std::int32_t pieceEnd = std::min(end, (index + 1) * frameHeight);
        const std::shared_ptr<const PixelBuffer> pixels = resource->frame(index, scale);
        const CRect piece{destination.left, top, destination.right, top + (pieceEnd - y)};
        // Frame pixels are already at device scale, so the source offset within the frame is
        // scaled as well as the destination. A null frame leaves a gap, and the pieces after it
        // keep their places.
        if (pixels)
            target.blit(*pixels, {toDevice(offset.x, scale), toDevice(y - index * frameHeight, scale)},
                        toDevice(piece, scale), clip, mode, alpha);
        top += pieceEnd - y;
        y = pieceEnd;
    }
}

void CBitmap::draw(CDrawContext* context, const CRect& destination, CPoint offset) const {
    blit(context, destination, offset, BlitMode::copy, 255);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& destination, CPoint offset) const {
    blit(context, destination, offset, BlitMode::transparent, 255);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& destination, CPoint offset, std::uint8_t alpha) const {
    blit(context, destination, offset, BlitMode::alphaBlend, alpha);
}

}  // namespace gui
