// What the bitmaps are painted with: a floating-point RGBA canvas, paths
// filled with exact area coverage (anti-aliased), text laid out from the font
// outlines, soft shadows, and the final rounding to 8-bit pixels.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/PixelBuffer.h"
#include "resources/OutlineFont.h"

namespace resources {

constexpr double kPi = 3.14159265358979323846;

/** A colour with straight (not premultiplied) alpha, channels 0..1 in display (sRGB) values. */
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};
constexpr Rgba rgb(int r, int g, int b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }
Rgba mix(const Rgba& a, const Rgba& b, float t);
Rgba scaled(const Rgba& c, float factor);  // brighter or darker, alpha kept

struct Point {
    double x = 0, y = 0;
};

/** Outlines made of straight segments (curves are flattened as they are added). */
class Path {
public:
    Path& moveTo(double x, double y);
    Path& lineTo(double x, double y);
    Path& quadTo(double cx, double cy, double x, double y);
    Path& cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    Path& close();

    Path& addCircle(double cx, double cy, double r, bool clockwise = true);
    Path& addEllipse(double cx, double cy, double rx, double ry);
    Path& addRect(double left, double top, double right, double bottom);
    Path& addRoundedRect(double left, double top, double right, double bottom, double radius);
    Path& addPolygon(const std::vector<Point>& points);
    /** The outline of a line of given width between two points, with round or square ends. */
    Path& addStroke(Point from, Point to, double width, bool roundCaps = false);
    Path& append(const Path& other);
    /** The same outline run the other way: appended to a larger one it cuts a hole. */
    Path reversed() const;

    /** Rotates by angle (radians, clockwise on screen) about a centre, then moves. */
    Path transformed(double angle, Point centre, double dx = 0, double dy = 0) const;
    /** Every point times factor, then moved. */
    Path scaled(double factor, double dx, double dy) const;

    /** While one lives, curves and circles built on this thread are flattened
     *  into proportionally more segments, for a canvas of that scale. */
    class Detail {
    public:
        explicit Detail(double scale);
        ~Detail();
        Detail(const Detail&) = delete;
        Detail& operator=(const Detail&) = delete;

    private:
        double previous;
    };

    struct Segment {
        Point a, b;
    };
    const std::vector<Segment>& segments() const { return lines; }
    void bounds(double& left, double& top, double& right, double& bottom) const;

private:
    std::vector<Segment> lines;
    Point start, pen;
    bool open = false;
};

/** Coverage 0..1 per pixel over the part of a canvas a path touches (non-zero winding). */
class Mask {
public:
    /** padding: room kept around the shape, for a blur. */
    static Mask of(const Path& path, int canvasWidth, int canvasHeight, int padding = 0);
    float at(int x, int y) const { return cover[static_cast<std::size_t>(y - top) * width + (x - left)]; }
    /** Box blur, three passes: close to a Gaussian of sigma = radius / 2. */
    void blur(double radius);

    int left = 0, top = 0, width = 0, height = 0;  // in canvas pixels
    std::vector<float> cover;
};

using Shader = std::function<Rgba(double x, double y)>;

/** Pixels to paint on. Paths, shaders' coordinates, blur radii and offsets are
 *  in units (the editor's window units); the canvas holds its own scale's
 *  device pixels, so that every shape is rasterised at the window's own
 *  resolution. At 1x a unit is a pixel. */
class Canvas {
public:
    /** width x height units. */
    Canvas(int width, int height, Rgba fill = {0, 0, 0, 0}, double scale = 1.0);
    /** A canvas holding the pixels of part of an image at the same scale, to paint
     *  on; the part is given in units, and the canvas's unit (0, 0) is its corner. */
    static Canvas fromPixels(const gui::PixelBuffer& image, int left, int top, int width, int height,
                             double scale = 1.0);

    /** Device pixels. */
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    double getScale() const { return scale; }
    Rgba& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgba& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    /** The centre of device pixel (x, y) in units, and a unit point's device position. */
    Point unitsOf(int x, int y) const;
    Point deviceOf(Point units) const;
    /** A path in units laid onto the device pixels. */
    Path toDevice(const Path& path) const;
    /** The coverage of a path in units, with padding device pixels around it. */
    Mask maskOf(const Path& path, int padding = 0) const;

    /** Paints colour over the canvas where the mask covers it. */
    void paint(const Mask& mask, const Rgba& colour, float opacity = 1.0f);
    void paint(const Mask& mask, const Shader& shader, float opacity = 1.0f);
    void fill(const Path& path, const Rgba& colour, float opacity = 1.0f);
    void fill(const Path& path, const Shader& shader, float opacity = 1.0f);
    /** Every pixel through the shader (the shader's alpha mixes it over). */
    void fillAll(const Shader& shader);
    /** A blurred, offset copy of the path's shape in colour, under what comes next. */
    void shadow(const Path& path, double blurRadius, double dx, double dy, const Rgba& colour);
    /** Another canvas of the same scale over this one, its top-left corner at device pixel (x, y). */
    void draw(const Canvas& other, int x, int y, float opacity = 1.0f);

    /** Rounds to 8-bit pixels; the tiny fixed dither keeps gradients free of bands
     *  and leaves pixels that came in as 8-bit values exactly as they were. */
    gui::PixelBuffer toPixels() const;

private:
    int width, height;
    double scale;
    double originX = 0, originY = 0;  // where unit (0, 0) lies, in device pixels
    std::vector<Rgba> pixels;
};

/** Text from the font outlines: size is the em size in pixels. */
struct TextStyle {
    FontStyle font = FontStyle::sansBold;
    double size = 10;
    double tracking = 0;  // extra pixels between characters
};

/** The path of a UTF-8 text with its baseline starting at (x, y). */
Path textPath(const std::string& text, const TextStyle& style, double x, double y);
double textAdvance(const std::string& text, const TextStyle& style);
/** Cap height in pixels, for centring capitals. */
double capHeight(const TextStyle& style);
/** The path of a text centred on (cx, cy), capitals centred vertically. */
Path centredText(const std::string& text, const TextStyle& style, double cx, double cy);

/** The device pixel where a unit coordinate begins (half pixels round up), as the toolkit places it. */
inline int devicePixel(double units, double scale) { return static_cast<int>(std::floor(units * scale + 0.5)); }

/** A deterministic noise value in -1..1 for integer coordinates and a seed. */
float hashNoise(int x, int y, int seed);

}  // namespace resources
