// A picture the controls draw from: the module's bitmap resources by number,
// or a blank one of a given size. Reference counted: the creator holds the
// first reference, every control that keeps the bitmap takes its own.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/CReferenceCounter.h"
#include "platform/gui/GuiTypes.h"
#include "platform/gui/PixelBuffer.h"

namespace gui {

class CDrawContext;

/** Supplies the module's bitmap resources: the pixels of one resource id, or null
 *  for an unknown id. The pixels are shared and never change. */
using BitmapResourceLoader = std::shared_ptr<const PixelBuffer> (*)(std::int32_t resourceId);
/** Installs the module's resources; every CBitmap(id) asks it. [any thread] */
void setBitmapResourceLoader(BitmapResourceLoader loader);

class CBitmap : public CReferenceCounter {
public:
    /** The resource with this number; isLoaded() tells whether it exists. */
    explicit CBitmap(std::int32_t resourceId);
    /** A blank bitmap of its own, transparent black. */
    CBitmap(std::int32_t width, std::int32_t height);
    explicit CBitmap(PixelBuffer pixels);

    bool isLoaded() const { return image != nullptr; }
    std::int32_t getResourceId() const { return resourceId; }
    std::int32_t getWidth() const { return image ? image->getWidth() : 0; }
    std::int32_t getHeight() const { return image ? image->getHeight() : 0; }
    const PixelBuffer& getPixels() const;
    /** Pixels to paint into; a resource's shared pixels are copied first. */
    PixelBuffer& editPixels();

    /** Copies the part from offset on over destination, opaque. */
    void draw(CDrawContext* context, const CRect& destination, CPoint offset = {}) const;
    /** As draw, but pixels whose alpha is 0 leave the destination as it is. */
    void drawTransparent(CDrawContext* context, const CRect& destination, CPoint offset = {}) const;
    /** Mixes the pixels over the destination by their alpha, times alpha / 255. */
    void drawAlphaBlend(CDrawContext* context, const CRect& destination, CPoint offset = {},
                        std::uint8_t alpha = 255) const;

protected:
    ~CBitmap() override = default;

private:
    void blit(CDrawContext* context, const CRect& destination, CPoint offset, BlitMode mode, std::uint8_t alpha) const;

    std::int32_t resourceId = -1;
    std::shared_ptr<const PixelBuffer> image;
    std::shared_ptr<PixelBuffer> ownPixels;  // set once the pixels are private to this bitmap
};

}  // namespace gui
