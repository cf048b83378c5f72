// The small value types of the toolkit: points, rectangles, colours, the
// mouse button state and key codes. Everything is in window pixels, with y
// growing downwards.
#pragma once

#include <algorithm>
#include <cstdint>

namespace gui {

struct CPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr CPoint offset(std::int32_t dx, std::int32_t dy) const { return {x + dx, y + dy}; }
    friend constexpr bool operator==(CPoint a, CPoint b) { return a.x == b.x && a.y == b.y; }
};

/** left and top belong to the rectangle, right and bottom do not: the area is
 *  right − left pixels wide, for drawing and for hit testing alike, so two
 *  rectangles that share an edge never both hold a pixel. */
struct CRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    static constexpr CRect fromSize(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
        return {x, y, x + width, y + height};
    }
    constexpr std::int32_t getWidth() const { return right - left; }
    constexpr std::int32_t getHeight() const { return bottom - top; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr CPoint topLeft() const { return {left, top}; }

    /** The pixels the rectangle covers: the column at right and the row at bottom are the neighbour's. */
    constexpr bool pointInside(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    constexpr CRect intersect(const CRect& other) const {
        CRect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
        if (r.isEmpty()) return {};
        return r;
    }
    constexpr bool overlaps(const CRect& other) const { return !intersect(other).isEmpty(); }
    constexpr CRect unite(const CRect& other) const {
        if (isEmpty()) return other;
        if (other.isEmpty()) return *this;
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }
    constexpr CRect offset(std::int32_t dx, std::int32_t dy) const {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    friend constexpr bool operator==(const CRect& a, const CRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

struct CColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    /** The pixel buffers' format: 0xAARRGGBB, which is B, G, R, A in memory on the
     *  little-endian machines we run on, as Windows DIBs and X11 TrueColor images want. */
    constexpr std::uint32_t toPixel() const {
        return (std::uint32_t{alpha} << 24) | (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
    }
    static constexpr CColor fromPixel(std::uint32_t p) {
        return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p),
                static_cast<std::uint8_t>(p >> 24)};
    }
    friend constexpr bool operator==(CColor a, CColor b) { return a.toPixel() == b.toPixel(); }
};

constexpr CColor kBlackCColor{0, 0, 0, 255};
constexpr CColor kWhiteCColor{255, 255, 255, 255};
constexpr CColor kTransparentCColor{0, 0, 0, 0};

/** Mouse buttons and the modifier keys held with them. */
enum ButtonFlags : std::int32_t {
    kLButton = 1 << 0,
    kMButton = 1 << 1,
    kRButton = 1 << 2,
    kShift = 1 << 3,
    kControl = 1 << 4,
    kAlt = 1 << 5,
    kApple = 1 << 6,  // the platform's command key (the Windows key, Super on X11)
    kDoubleClick = 1 << 7,
};
constexpr std::int32_t kMouseButtonMask = kLButton | kMButton | kRButton;
constexpr std::int32_t kModifierMask = kShift | kControl | kAlt | kApple;

struct CButtonState {
    std::int32_t state = 0;

    constexpr CButtonState() = default;
    constexpr CButtonState(std::int32_t flags) : state(flags) {}  // NOLINT: flags read as a state
    constexpr bool isLeftButton() const { return (state & kLButton) != 0; }
    constexpr bool isDoubleClick() const { return (state & kDoubleClick) != 0; }
    constexpr std::int32_t getModifierState() const { return state & kModifierMask; }
    constexpr std::int32_t getButtonState() const { return state & kMouseButtonMask; }
    constexpr bool operator&(std::int32_t flags) const { return (state & flags) != 0; }
    friend constexpr bool operator==(CButtonState a, CButtonState b) { return a.state == b.state; }
};

enum CMouseEventResult {
    kMouseEventNotHandled = 0,
    kMouseEventHandled,                               // the view keeps the mouse until the release
    kMouseDownEventHandledButDontNeedMovedOrUpEvents  // a press that is complete by itself
};

enum class CHoriTxtAlign { kLeftText, kCenterText, kRightText };

enum CDrawStyle { kDrawStroked = 1, kDrawFilled = 2, kDrawFilledAndStroked = 3 };

/** The toolkit's font numbers; each stands for Arial (on Linux a metric twin) at a size. */
enum CFont : std::int32_t {
    kSystemFont = 0,
    kNormalFontVeryBig,
    kNormalFontBig,
    kNormalFont,       // 12 pixels
    kNormalFontSmall,  // 11 pixels
    kNormalFontSmaller,
    kNormalFontVerySmall,
    kSymbolFont,
};
/** Pixel height (em size) of each font number. */
constexpr std::int32_t fontPixelSize(CFont font) {
    constexpr std::int32_t sizes[] = {12, 18, 14, 12, 11, 10, 9, 12};
    return font >= 0 && font <= kSymbolFont ? sizes[font] : 12;
}

/** Keys numbered as VST 2.4 numbers them, so the host's key events pass through unchanged. */
enum VirtualKey : std::uint8_t {
    kVirtNone = 0,
    kVirtBack,
    kVirtTab,
    kVirtClear,
    kVirtReturn,
    kVirtPause,
    kVirtEscape,
    kVirtSpace,
    kVirtNext,
    kVirtEnd,
    kVirtHome,
    kVirtLeft,
    kVirtUp,
    kVirtRight,
    kVirtDown,
    kVirtPageUp,
    kVirtPageDown,
    kVirtSelect,
    kVirtPrint,
    kVirtEnter,
    kVirtSnapshot,
    kVirtInsert,
    kVirtDelete,
    kVirtHelp,
    kVirtShift = 54,
    kVirtControl,
    kVirtAlt,
};
enum KeyModifier : std::uint8_t { kKeyShift = 1, kKeyAlternate = 2, kKeyCommand = 4, kKeyControl = 8 };

/** A key event: a character (an 8-bit Windows-1252 code, 0 for none) or a virtual key. */
struct CKeyCode {
    std::int32_t character = 0;
    std::uint8_t virt = kVirtNone;
    std::uint8_t modifier = 0;
};

}  // namespace gui
