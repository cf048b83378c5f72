#include "platform/gui/CBitmap.h"

#include <atomic>

#include "platform/gui/CDrawContext.h"

namespace gui {

namespace {
std::atomic<BitmapResourceLoader> resourceLoader{nullptr};
const PixelBuffer kNoPixels;
}  // namespace

void setBitmapResourceLoader(BitmapResourceLoader loader) { resourceLoader.store(loader); }

CBitmap::CBitmap(std::int32_t resourceId) : resourceId(resourceId) {
    if (BitmapResourceLoader loader = resourceLoader.load()) image = loader(resourceId);
}

CBitmap::CBitmap(std::int32_t width, std::int32_t height) : CBitmap(PixelBuffer(width, height, 0)) {}

CBitmap::CBitmap(PixelBuffer pixels) : ownPixels(std::make_shared<PixelBuffer>(std::move(pixels))) {
    image = ownPixels;
}

const PixelBuffer& CBitmap::getPixels() const { return image ? *image : kNoPixels; }

PixelBuffer& CBitmap::editPixels() {
    if (!ownPixels) {
        ownPixels = std::make_shared<PixelBuffer>(getPixels());
        image = ownPixels;
    }
    return *ownPixels;
}

void CBitmap::blit(CDrawContext* context, const CRect& destination, CPoint offset, BlitMode mode,
                   std::uint8_t alpha) const {
    if (!context || !image) return;
    context->getTarget().blit(*image, offset, destination, context->getClipRect(), mode, alpha);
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
