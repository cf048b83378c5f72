// A picture the controls draw from: the module's bitmap resources by number,
// or a blank one of a given size. Reference counted: the creator holds the
// first reference, every control that keeps the bitmap takes its own.
//
// A resource knows its size without being painted: its pixels are made at the
// scale of the window that first draws it, one frame of a filmstrip at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/CReferenceCounter.h"
#include "platform/gui/GuiTypes.h"
#include "platform/gui/PixelBuffer.h"

namespace gui {

class CDrawContext;

/** One of the module's bitmap resources: its size in window units and its
 *  frames, stacked vertically, frame 0 on top (a plain picture has one). */
class BitmapResource {
public:
    virtual ~BitmapResource() = default;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    virtual std::int32_t frames() const = 0;
    /** The device pixels of one frame at a scale (one of kScales), painted the
     *  first time they are asked for and then kept; shared, never changed. [any thread] */
    virtual std::shared_ptr<const PixelBuffer> frame(std::int32_t index, double scale) const = 0;
};

/** Supplies the module's bitmap resources: the resource with an id, or null for
 *  an unknown id. The resources live as long as the module. */
using BitmapResourceLoader = const BitmapResource* (*)(std::int32_t resourceId);
/** Installs the module's resources; every CBitmap(id) asks it. [any thread] */
void setBitmapResourceLoader(BitmapResourceLoader loader);

class CBitmap : public CReferenceCounter {
public:
    /** The resource with this number; isLoaded() tells whether it exists. Paints nothing. */
    explicit CBitmap(std::int32_t resourceId);
    /** A blank bitmap of its own, transparent black. */
    CBitmap(std::int32_t width, std::int32_t height);
    explicit CBitmap(PixelBuffer pixels);

    bool isLoaded() const { return resource != nullptr || ownPixels != nullptr; }
    std::int32_t getResourceId() const { return resourceId; }
    /** The size in window units. */
    std::int32_t getWidth() const;
    std::int32_t getHeight() const;
    /** The whole picture at 1x (a resource is painted for it). */
    const PixelBuffer& getPixels() const;
    /** Pixels to paint into; a resource's pixels are copied first, and from then
     *  on the bitmap is a 1x picture of its own. */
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
    const BitmapResource* resource = nullptr;
    std::shared_ptr<PixelBuffer> ownPixels;  // a picture of its own, 1x
    mutable std::shared_ptr<const PixelBuffer> wholePicture;  // a resource put together at 1x, when asked
};

}  // namespace gui
