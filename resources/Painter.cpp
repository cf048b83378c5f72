/*
 * Turns shapes and text into anti-aliased pixels. A Path flattens curves into line segments as
 * they are added; a Canvas maps them onto its device pixels, a Mask turns them into coverage by
 * summing signed areas along the rows, and paint blends a colour or shader through that mask. Text
 * takes the same route, as a path built from the font's command stream. The flattening density is
 * a per-thread value read while a curve is added, so a Path::Detail must be alive when the shape
 * is built, not when it is filled.
 */
#include "resources/Painter.h"

#include <algorithm>

namespace resources {

// t is not clamped: values outside 0..1 extrapolate beyond a or b.
Rgba mix(const Rgba& a, const Rgba& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba scaled(const Rgba& c, float factor) {
    // Channels are capped separately, so strong brightening shifts the hue: (0.8, 0.4, 0.4) times
    // 2 gives (1, 0.8, 0.8).
    return {std::min(c.r * factor, 1.0f), std::min(c.g * factor, 1.0f), std::min(c.b * factor, 1.0f), c.a};
}

float hashNoise(int x, int y, int seed) {
    // Unsigned arithmetic wraps by definition, so negative coordinates and large products are fine
    // here.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u ^
                      static_cast<std::uint32_t>(seed) * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The low 24 bits, 0..16777215, divided by half that maximum give 0..2, then shifted to -1..1.
    return static_cast<float>(h & 0xffffffu) / 8388607.5f - 1.0f;
}

// ---------------------------------------------------------------- paths

namespace {
thread_local double pathDetail = 1.0;  // segments per unit of length, relative to 1x
}

// The old value is kept so that Details can nest; they must end in reverse order of creation, as
// scoped locals do.
Path::Detail::Detail(double scale) : previous(pathDetail) { pathDetail = scale; }
Path::Detail::~Detail() { pathDetail = previous; }

Path& Path::moveTo(double x, double y) {
    // Finishes the contour before it: the coverage sum relies on closed outlines, and a missing
    // edge would smear coverage along the rest of the row.
    close();
    start = pen = {x, y};
    open = true;
    return *this;
}

Path& Path::lineTo(double x, double y) {
    // With no open contour, drawing starts at the pen, which after close() is the start of the
    // contour just closed.
    if (!open) moveTo(pen.x, pen.y);
    lines.push_back({pen, {x, y}});
    pen = {x, y};
    return *this;
}

Path& Path::quadTo(double cx, double cy, double x, double y) {
    const Point from = pen;
    const double length = std::hypot(cx - from.x, cy - from.y) + std::hypot(x - cx, y - cy);
    // The control polygon is at least as long as the curve, so its length sets the count: one step
    // per 1.2 units at detail 1. A polygon of 31 units gives 26 steps, or 52 at detail 2, where
    // the cap is 96. std::clamp needs its low bound not above its high one, so the detail must be
    // at least 1/24.
    const int steps = std::clamp(static_cast<int>(std::ceil(length * pathDetail / 1.2)), 2,
                                 static_cast<int>(48 * pathDetail));
    for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps, u = 1 - t;
        // On the last step t is exactly 1 and u is 0, so the curve ends on (x, y) itself and the
        // next segment joins without a gap.
        lineTo(u * u * from.x + 2 * u * t * cx + t * t * x, u * u * from.y + 2 * u * t * cy + t * t * y);
    }
    return *this;
}

Path& Path::cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    const Point from = pen;
    const double length =
        std::hypot(c1x - from.x, c1y - from.y) + std::hypot(c2x - c1x, c2y - c1y) + std::hypot(x - c2x, y - c2y);
    // Same rule as quadTo with a higher cap, for which the detail must be at least 1/32.
    const int steps = std::clamp(static_cast<int>(std::ceil(length * pathDetail / 1.2)), 2,
                                 static_cast<int>(64 * pathDetail));
    for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps, u = 1 - t;
        lineTo(u * u * u * from.x + 3 * u * u * t * c1x + 3 * u * t * t * c2x + t * t * t * x,
               u * u * u * from.y + 3 * u * u * t * c1y + 3 * u * t * t * c2y + t * t * t * y);
    }
    return *this;
}

Path& Path::close() {
    // The closing segment is added only if the pen is away from the start, so closing twice adds
    // nothing.
    if (open && (pen.x != start.x || pen.y != start.y)) lines.push_back({pen, start});
    pen = start;
    open = false;
    return *this;
}

Path& Path::addCircle(double cx, double cy, double r, bool clockwise) {
    // One segment per 0.8 units of circumference, at least 24: a radius of 10 at detail 1 gives
    // 62.8 / 0.8, rounded up to 79.
    const int steps = std::max(24, static_cast<int>(std::ceil(2 * kPi * r * pathDetail / 0.8)));
    moveTo(cx + r, cy);
    // Stops one step short: close() draws the last segment to the exact starting point, which cos
    // and sin might miss by a rounding error.
    for (int i = 1; i < steps; ++i) {
        // y grows downwards, so a rising angle runs clockwise on screen.
        const double a = (clockwise ? 2 : -2) * kPi * i / steps;
        lineTo(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return close();
}

Path& Path::addEllipse(double cx, double cy, double rx, double ry) {
    // The larger radius sets the density, so the long side does not show corners.
    const int steps = std::max(24, static_cast<int>(std::ceil(2 * kPi * std::max(rx, ry) * pathDetail / 0.8)));
    moveTo(cx + rx, cy);
    for (int i = 1; i < steps; ++i) {
        const double a = 2 * kPi * i / steps;
        lineTo(cx + rx * std::cos(a), cy + ry * std::sin(a));
    }
    return close();
}

Path& Path::addRect(double left, double top, double right, double bottom) {
    moveTo(left, top);
    lineTo(right, top);
    lineTo(right, bottom);
    lineTo(left, bottom);
    return close();
}

Path& Path::addRoundedRect(double left, double top, double right, double bottom, double radius) {
    // At most half the shorter side, so that arcs cannot overlap: a 20 x 10 box asked for radius 8
    // gets 5.
    radius = std::min({radius, (right - left) / 2, (bottom - top) / 2});
    if (radius <= 0) return addRect(left, top, right, bottom);
    const int steps = std::max(4, static_cast<int>(std::ceil(radius)));
    // Adds a quarter turn with both its ends; the lineTo to its first point also draws the
    // straight side leading up to it.
    auto corner = [&](double cx, double cy, double fromAngle) {
        for (int i = 0; i <= steps; ++i) {
            const double a = fromAngle + kPi / 2 * i / steps;
            lineTo(cx + radius * std::cos(a), cy + radius * std::sin(a));
        }
    };
    moveTo(left + radius, top);
    // The centres and start angles go clockwise from the top right corner; each arc must start on
    // the side where the one before ended.
    corner(right - radius, top + radius, -kPi / 2);
    corner(right - radius, bottom - radius, 0);
    corner(left + radius, bottom - radius, kPi / 2);
    corner(left + radius, top + radius, kPi);
    return close();
}

Path& Path::addPolygon(const std::vector<Point>& points) {
    // Returns before moveTo, so an empty list leaves a contour in progress open.
    if (points.empty()) return *this;
    moveTo(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) lineTo(points[i].x, points[i].y);
    return close();
}

Path& Path::addStroke(Point from, Point to, double width, bool roundCaps) {
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    // Without a length there is no direction, and the normal below would divide by zero.
    if (length <= 0) return *this;
    // The normal of the line, half the width long: from (0, 0) to (10, 0) with width 4 it is (0,
    // 2), which puts the long sides at y = 2 and y = -2.
    const double nx = -(to.y - from.y) / length * width / 2, ny = (to.x - from.x) / length * width / 2;
    addPolygon(
        {{from.x + nx, from.y + ny}, {to.x + nx, to.y + ny}, {to.x - nx, to.y - ny}, {from.x - nx, from.y - ny}});
    if (roundCaps) {
        addCircle(from.x, from.y, width / 2);
        addCircle(to.x, to.y, width / 2);
    }
    return *this;
}

Path& Path::append(const Path& other) {
    close();
    // Only segments are copied, not the other path's pen, so a contour still open there arrives
    // without its closing edge. Close it first.
    lines.insert(lines.end(), other.lines.begin(), other.lines.end());
    return *this;
}

Path Path::reversed() const {
    Path result;
    // Swapping the ends of the segments flips the sign of their areas, which is what lets the
    // result cancel coverage. The pen is not carried over, here or in transformed and scaled, so
    // begin further drawing on the result with moveTo.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) result.lines.push_back({it->b, it->a});
    return result;
}

Path Path::transformed(double angle, Point centre, double dx, double dy) const {
    const double c = std::cos(angle), s = std::sin(angle);
    auto map = [&](Point p) {
        const double x = p.x - centre.x, y = p.y - centre.y;
        // Rotation about the centre comes first, then the move. With the centre at (0, 0), a
        // quarter turn takes (1, 0) to (0, 1), which is downwards on screen.
        return Point{centre.x + x * c - y * s + dx, centre.y + x * s + y * c + dy};
    };
    Path result;
    for (const Segment& segment : lines) result.lines.push_back({map(segment.a), map(segment.b)});
    return result;
}

Path Path::scaled(double factor, double dx, double dy) const {
    Path result;
    for (const Segment& segment : lines)
        result.lines.push_back({{segment.a.x * factor + dx, segment.a.y * factor + dy},
                                {segment.b.x * factor + dx, segment.b.y * factor + dy}});
    return result;
}

void Path::bounds(double& left, double& top, double& right, double& bottom) const {
    // An empty path leaves these inverted values, left far above right; Mask::of returns before
    // asking for them.
    left = top = 1e300;
    right = bottom = -1e300;
    for (const Segment& s : lines)
        for (const Point& p : {s.a, s.b}) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
}

// ---------------------------------------------------------------- coverage

namespace {

// Adds a segment's signed area to the cells it crosses; the running sum of a
// row then is the coverage of each pixel (exact for non-overlapping outlines).
void accumulate(std::vector<float>& cells, int width, int height, Point p0, Point p1) {
    // A horizontal segment encloses no area along a row, and would divide by zero in dxdy.
    if (p0.y == p1.y) return;
    double direction = 1;
    // The walk below goes down the rows, so upward segments are turned round and their sense is
    // kept in direction.
    if (p0.y > p1.y) {
        std::swap(p0, p1);
        direction = -1;
    }
    const double dxdy = (p1.x - p0.x) / (p1.y - p0.y);
    double x = p0.x;
    int y = static_cast<int>(std::floor(p0.y));
    if (y < 0) {
        // Slides x along the segment to where it crosses the top edge. If the whole segment lies
        // above, yEnd is not positive and the loop does not run.
        x -= p0.y * dxdy;
        y = 0;
    }
    const int yEnd = std::min(height, static_cast<int>(std::ceil(p1.y)));
    // Two spare cells per row: x may be clamped to width itself, and the code then also writes to
    // width + 1.
    const int stride = width + 2;
    const double limit = static_cast<double>(width);
    for (; y < yEnd; ++y) {
        // The height of the segment inside this row, less than 1 where it starts or ends within
        // the row.
        const double dy = std::min(y + 1.0, p1.y) - std::max(static_cast<double>(y), p0.y);
        const double xNext = x + dxdy * dy;
        const double d = dy * direction;
        // Parts left of the mask are moved to its edge rather than dropped, because they still
        // cover the pixels to their right. Parts beyond the right edge land in the spare cells,
        // which are not read.
        const double x0 = std::clamp(std::min(x, xNext), 0.0, limit);
        const double x1 = std::clamp(std::max(x, xNext), 0.0, limit);
        float* row = cells.data() + static_cast<std::size_t>(y) * stride;
        const double x0Floor = std::floor(x0);
        const int x0i = static_cast<int>(x0Floor);
        const double x1Ceil = std::ceil(x1);
        const int x1i = static_cast<int>(x1Ceil);
        // The segment stays within one pixel column. That pixel gets the area to the right of the
        // segment, and the next cell the rest, so that the running sum reaches d. A full-height
        // vertical at x = 2.25 adds 0.75 and 0.25: sums of 0.75, then 1.
        if (x1i <= x0i + 1) {
            const double middle = 0.5 * (x0 + x1) - x0Floor;
            row[x0i] += static_cast<float>(d - d * middle);
            row[x0i + 1] += static_cast<float>(d * middle);
        } else {
            // The segment crosses several columns, s being the share of its height in a full one.
            // The first and last cells get the triangles a0 and am, and the middle ones the
            // increase from pixel to pixel. From x = 0.5 to 2.5 with d = 1, the cells are 0.0625,
            // 0.4375, 0.4375, 0.0625, and their sums 0.0625, 0.5, 0.9375, 1.
            const double s = 1.0 / (x1 - x0);
            const double x0f = x0 - x0Floor;
            const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
            const double x1f = x1 - x1Ceil + 1;
            const double am = 0.5 * s * x1f * x1f;
            row[x0i] += static_cast<float>(d * a0);
            if (x1i == x0i + 2) {
                row[x0i + 1] += static_cast<float>(d * (1 - a0 - am));
            } else {
                const double a1 = s * (1.5 - x0f);
                row[x0i + 1] += static_cast<float>(d * (a1 - a0));
                for (int xi = x0i + 2; xi < x1i - 1; ++xi) row[xi] += static_cast<float>(d * s);
                const double a2 = a1 + (x1i - x0i - 3) * s;
                row[x1i - 1] += static_cast<float>(d * (1 - a2 - am));
            }
            row[x1i] += static_cast<float>(d * am);
        }
        x = xNext;
    }
}

void boxBlurLine(float* data, int count, int stride, int half, std::vector<float>& scratch) {
    scratch.assign(data, data + 0);
    scratch.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        scratch[static_cast<std::size_t>(i)] = data[static_cast<std::ptrdiff_t>(i) * stride];
    double sum = 0;
    const int window = 2 * half + 1;
    // Indices past the ends repeat the edge value, so count must be at least 1; Mask::blur turns
    // empty masks away.
    for (int i = -half; i <= half; ++i) sum += scratch[static_cast<std::size_t>(std::clamp(i, 0, count - 1))];
    for (int i = 0; i < count; ++i) {
        data[static_cast<std::ptrdiff_t>(i) * stride] = static_cast<float>(sum / window);
        // Slides the window by adding the value that enters and removing the one that leaves, so
        // the cost does not depend on the radius. With half = 1, the values 9, 0, 0 become 6, 3,
        // 0.
        sum += scratch[static_cast<std::size_t>(std::clamp(i + half + 1, 0, count - 1))] -
               scratch[static_cast<std::size_t>(std::clamp(i - half, 0, count - 1))];
    }
}

Rgba over(const Rgba& dst, const Rgba& src, float alpha) {
    if (alpha <= 0) return dst;
    // Source-over for straight alpha: colours are weighted by their alphas, then divided by the
    // resulting alpha. White at 0.5 over opaque black gives 0.5 grey with alpha 1; over a
    // transparent pixel it stays white with alpha 0.5. The caller's alpha already includes src.a.
    const float outA = alpha + dst.a * (1 - alpha);
    if (outA <= 0) return {0, 0, 0, 0};
    const float keep = dst.a * (1 - alpha);
    return {(src.r * alpha + dst.r * keep) / outA, (src.g * alpha + dst.g * keep) / outA,
            (src.b * alpha + dst.b * keep) / outA, outA};
}

}  // namespace

Mask Mask::of(const Path& path, int canvasWidth, int canvasHeight, int padding) {
    Mask mask;
    if (path.segments().empty()) return mask;
    double l, t, r, b;
    path.bounds(l, t, r, b);
    // The bounding box grown by a pixel and the padding, then clipped to the canvas. A shape
    // wholly outside ends with no width or height, and painting it does nothing.
    mask.left = std::clamp(static_cast<int>(std::floor(l)) - 1 - padding, 0, canvasWidth);
    mask.top = std::clamp(static_cast<int>(std::floor(t)) - 1 - padding, 0, canvasHeight);
    const int right = std::clamp(static_cast<int>(std::ceil(r)) + 1 + padding, 0, canvasWidth);
    const int bottom = std::clamp(static_cast<int>(std::ceil(b)) + 1 + padding, 0, canvasHeight);
    mask.width = std::max(right - mask.left, 0);
    mask.height = std::max(bottom - mask.top, 0);
    mask.cover.assign(static_cast<std::size_t>(mask.width) * mask.height, 0.0f);
    if (mask.width == 0 || mask.height == 0) return mask;
    const int stride = mask.width + 2;
    std::vector<float> cells(static_cast<std::size_t>(stride) * mask.height, 0.0f);
    // accumulate counts from the mask's own corner, so the segments are shifted there first.
    for (const Path::Segment& s : path.segments())
        accumulate(cells, mask.width, mask.height, {s.a.x - mask.left, s.a.y - mask.top},
                   {s.b.x - mask.left, s.b.y - mask.top});
    for (int y = 0; y < mask.height; ++y) {
        float sum = 0;
        const float* row = cells.data() + static_cast<std::size_t>(y) * stride;
        float* out = mask.cover.data() + static_cast<std::size_t>(y) * mask.width;
        for (int x = 0; x < mask.width; ++x) {
            // Cells hold changes in coverage, so the sum from the left is the pixel's own value.
            // Its sign depends on the direction of the outline, hence fabs; shapes overlapping in
            // the same direction sum above 1 and are capped.
            sum += row[x];
            out[x] = std::min(std::fabs(sum), 1.0f);
        }
    }
    return mask;
}

void Mask::blur(double radius) {
    if (radius <= 0 || width == 0 || height == 0) return;
    // Three box passes of this half width approximate a Gaussian of sigma = radius / 2.
    const double sigma = radius / 2;
    // Three boxes of width w have a combined variance of (w * w - 1) / 4; setting it to sigma
    // squared gives w = sqrt(4 * sigma * sigma + 1), and half is (w - 1) / 2. Radius 8 means sigma
    // 4, w about 8.06, and half 3.53 rounded to 4.
    const int half = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    std::vector<float> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        // A box blur can be split into rows and then columns. It does not grow the mask, so the
        // room for the soft edge must come from the padding given to Mask::of.
        for (int y = 0; y < height; ++y)
            boxBlurLine(cover.data() + static_cast<std::size_t>(y) * width, width, 1, half, scratch);
        for (int x = 0; x < width; ++x) boxBlurLine(cover.data() + x, height, width, half, scratch);
    }
}

// ---------------------------------------------------------------- canvas

Canvas::Canvas(int width, int height, Rgba fill, double scale)
    : width(devicePixel(width, scale)),
      height(devicePixel(height, scale)),
      scale(scale),
      pixels(static_cast<std::size_t>(this->width) * this->height, fill) {}

Canvas Canvas::fromPixels(const gui::PixelBuffer& image, int left, int top, int width, int height, double scale) {
    // Starts empty because the constructor would round the size by itself, while here it must
    // follow from the rounded edges.
    Canvas canvas(0, 0, {0, 0, 0, 0}, scale);
    // Rounding both edges makes neighbouring parts meet without gap or overlap. At 1.5x, a part at
    // 1 of width 1 spans 1.5 to 3, which becomes device pixel 2 alone, with originX = -0.5.
    const int deviceLeft = devicePixel(left, scale), deviceTop = devicePixel(top, scale);
    canvas.width = devicePixel(left + width, scale) - deviceLeft;
    canvas.height = devicePixel(top + height, scale) - deviceTop;
    canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height, Rgba{0, 0, 0, 0});
    // The part's corner may fall inside a device pixel: unit (0, 0) keeps its true place.
    canvas.originX = left * scale - deviceLeft;
    canvas.originY = top * scale - deviceTop;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const std::uint32_t p = image.pixel(deviceLeft + x, deviceTop + y);
            canvas.at(x, y) = {((p >> 16) & 0xff) / 255.0f, ((p >> 8) & 0xff) / 255.0f, (p & 0xff) / 255.0f,
                               (p >> 24) / 255.0f};
        }
    return canvas;
}

Point Canvas::unitsOf(int x, int y) const {
    if (scale == 1.0 && originX == 0 && originY == 0) return {x + 0.5, y + 0.5};
    // The inverse of deviceOf, taken at the pixel's centre: at 2x with no origin offset, pixel 3
    // lies at 3.5 / 2 = 1.75 units.
    return {(x + 0.5 - originX) / scale, (y + 0.5 - originY) / scale};
}

Point Canvas::deviceOf(Point units) const { return {units.x * scale + originX, units.y * scale + originY}; }

Path Canvas::toDevice(const Path& path) const {
    if (scale == 1.0 && originX == 0 && originY == 0) return path;
    return path.scaled(scale, originX, originY);
}

Mask Canvas::maskOf(const Path& path, int padding) const { return Mask::of(toDevice(path), width, height, padding); }

void Canvas::paint(const Mask& mask, const Rgba& colour, float opacity) {
    // Neither at() checks bounds. The mask must come from a canvas of this size, as Mask::of clips
    // to the size it is given.
    for (int y = mask.top; y < mask.top + mask.height; ++y)
        for (int x = mask.left; x < mask.left + mask.width; ++x) {
            const float c = mask.at(x, y);
            if (c > 0) at(x, y) = over(at(x, y), colour, colour.a * c * opacity);
        }
}

void Canvas::paint(const Mask& mask, const Shader& shader, float opacity) {
    for (int y = mask.top; y < mask.top + mask.height; ++y)
        for (int x = mask.left; x < mask.left + mask.width; ++x) {
            const float c = mask.at(x, y);
            // Skips uncovered pixels before the shader call, which is the costly part.
            if (c <= 0) continue;
            // The shader sees units, not device pixels, so a gradient keeps its place in the shape
            // at any scale.
            const Point u = unitsOf(x, y);
            const Rgba colour = shader(u.x, u.y);
            at(x, y) = over(at(x, y), colour, colour.a * c * opacity);
        }
}

void Canvas::fill(const Path& path, const Rgba& colour, float opacity) { paint(maskOf(path), colour, opacity); }

void Canvas::fill(const Path& path, const Shader& shader, float opacity) { paint(maskOf(path), shader, opacity); }

void Canvas::fillAll(const Shader& shader) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Point u = unitsOf(x, y);
            const Rgba colour = shader(u.x, u.y);
            at(x, y) = over(at(x, y), colour, colour.a);
        }
}

void Canvas::shadow(const Path& path, double blurRadius, double dx, double dy, const Rgba& colour) {
    // The offset is in units and applied before scaling, whereas padding and blur are in device
    // pixels. Three passes reach about 3 * sigma = 1.5 * radius, so less padding would cut the
    // shadow's edge off.
    Mask mask = maskOf(path.transformed(0, {0, 0}, dx, dy), static_cast<int>(std::ceil(blurRadius * scale * 1.5)) + 1);
    mask.blur(blurRadius * scale);
    paint(mask, colour);
}

void Canvas::draw(const Canvas& other, int x, int y, float opacity) {
    for (int oy = 0; oy < other.height; ++oy)
        for (int ox = 0; ox < other.width; ++ox) {
            const int tx = x + ox, ty = y + oy;
            // Clipped pixel by pixel, so the other canvas may hang over any edge.
            if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
            const Rgba& source = other.at(ox, oy);
            at(tx, ty) = over(at(tx, ty), source, source.a * opacity);
        }
}

gui::PixelBuffer Canvas::toPixels() const {
    gui::PixelBuffer image(width, height, 0);
    auto channel = [](float value, float dither) {
        // Adding 0.5 before the cast rounds to nearest; the clamp catches values pushed out of
        // 0..255.
        return static_cast<std::uint32_t>(std::clamp(static_cast<int>(value * 255.0f + dither + 0.5f), 0, 255));
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba& c = at(x, y);
            // Stays within 0.35, less than half a step: a channel that came in as 100 becomes
            // 100.15 to 100.85 with the rounding term, and truncates to 100 again. The three
            // colour channels share one value, so the noise has no tint, and alpha gets none.
            const float dither = 0.35f * hashNoise(x, y, 7);
            image.setPixel(x, y,
                           (channel(c.a, 0) << 24) | (channel(c.r, dither) << 16) | (channel(c.g, dither) << 8) |
                               channel(c.b, dither));
        }
    return image;
}

// ---------------------------------------------------------------- text

namespace {

std::vector<std::uint32_t> decodeUtf8(const std::string& text) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte alone gives the length, and nothing is validated, so the text should be
        // well-formed UTF-8. The bytes c2 a9 give 2, then (2 << 6) | 0x29 = 0xa9.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : 3;
        std::uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1f) : extra == 2 ? (c & 0x0f) : (c & 0x07);
        // The size test stops a sequence cut off at the end of the text from reading past it.
        for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3f);
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

Path textPath(const std::string& text, const TextStyle& style, double x, double y) {
    const OutlineFont& font = outlineFont(style.font);
    const double scale = style.size / font.unitsPerEm;
    Path path;
    double pen = x;
    std::uint32_t previous = 0;
    for (std::uint32_t cp : decodeUtf8(text)) {
        const OutlineGlyph* glyph = font.find(cp);
        // A character the font lacks takes no space and leaves previous alone, so its neighbours
        // are kerned as if they were adjacent.
        if (!glyph) continue;
        // Zero means no glyph has been placed yet. Kerning has to move the pen before the outline
        // is laid down.
        if (previous) pen += font.kern(previous, cp) * scale;
        const std::int16_t* c = font.commands + glyph->firstCommand;
        const std::int16_t* end = c + glyph->commandLength;
        auto px = [&](std::int16_t v) { return pen + v * scale; };
        // Font outlines have y upwards, the canvas downwards. Both lambdas read the pen by
        // reference, so it must not move until the glyph is done.
        auto py = [&](std::int16_t v) { return y - v * scale; };
        while (c < end) {
            switch (static_cast<OutlineCommand>(*c)) {
                case OutlineCommand::move:
                    path.moveTo(px(c[1]), py(c[2]));
                    c += 3;
                    break;
                case OutlineCommand::line:
                    path.lineTo(px(c[1]), py(c[2]));
                    c += 3;
                    break;
                case OutlineCommand::quad:
                    path.quadTo(px(c[1]), py(c[2]), px(c[3]), py(c[4]));
                    c += 5;
                    break;
                // An unknown command has an unknown length, so the rest of the glyph is skipped.
                default: c = end; break;
            }
        }
        path.close();
        pen += glyph->advance * scale + style.tracking;
        previous = cp;
    }
    return path;
}

double textAdvance(const std::string& text, const TextStyle& style) {
    const OutlineFont& font = outlineFont(style.font);
    const double scale = style.size / font.unitsPerEm;
    double width = 0;
    std::uint32_t previous = 0;
    int count = 0;
    // Repeats textPath's skipping, kerning and advances; the two must change together or centred
    // text drifts.
    for (std::uint32_t cp : decodeUtf8(text)) {
        const OutlineGlyph* glyph = font.find(cp);
        if (!glyph) continue;
        if (previous) width += font.kern(previous, cp) * scale;
        width += glyph->advance * scale;
        previous = cp;
        ++count;
    }
    // Tracking counts only between glyphs: three glyphs with tracking 2 add 4. textPath also adds
    // it after the last one, where it draws nothing.
    return width + style.tracking * std::max(count - 1, 0);
}

double capHeight(const TextStyle& style) {
    const OutlineFont& font = outlineFont(style.font);
    return font.capHeight * style.size / font.unitsPerEm;
}

Path centredText(const std::string& text, const TextStyle& style, double cx, double cy) {
    // y grows downwards, so the baseline sits half a cap height below the centre: with cy = 20 and
    // capitals 8 high, it is at 24 and their tops are at 16.
    return textPath(text, style, cx - textAdvance(text, style) / 2, cy + capHeight(style) / 2);
}

}  // namespace resources
