#include "tools/render/Plot.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>

namespace render {

namespace {

constexpr double kWidth = 1200.0;
constexpr double kLeft = 80.0, kRight = 30.0;
constexpr double kLevelFloorDb = -70.0;

std::string lowerExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

/** A step of 1, 2 or 5 times a power of ten giving about `wanted` ticks over span. */
double niceStep(double span, int wanted) {
    const double raw = span / std::max(1, wanted);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (raw <= factor * power) return factor * power;
    }
    return 10.0 * power;
}

std::string timeLabel(double seconds, double step) {
    char text[32];
    if (step >= 60.0) {
        const long long whole = std::llround(seconds);
        if (whole >= 3600) {
            std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
        } else {
            std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
        }
    } else {
        std::snprintf(text, sizeof text, step < 1.0 ? "%.1f" : "%.0f", seconds);
    }
    return text;
}

/** Draws on a PNG or SVG surface of the given size and writes it. */
bool drawTo(const std::string& path, double width, double height, const std::function<void(cairo_t*)>& draw,
            std::string* error) {
    const std::string extension = lowerExtension(path);
    cairo_surface_t* surface = extension == ".svg"
                                   ? cairo_svg_surface_create(path.c_str(), width, height)
                                   : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                                static_cast<int>(height));
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS && extension != ".svg") {
        status = cairo_surface_write_to_png(surface, path.c_str());
    }
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // One picture a run: the font caches cairo and fontconfig keep go with it,
    // so that a leak checker sees nothing left over.
    cairo_debug_reset_static_data();
    FcFini();
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = cairo_status_to_string(status);
        return false;
    }
    return true;
}

void text(cairo_t* cr, double x, double y, const std::string& words, double size, double alignX = 0.0,
          double alignY = 0.0) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, words.c_str(), &extents);
    cairo_move_to(cr, x - extents.x_advance * alignX, y + extents.height * alignY);
    cairo_show_text(cr, words.c_str());
}

/** A plot area with its value ranges and the mapping to the picture. */
struct Panel {
    double left, top, width, height;
    double x0, x1, y0, y1;  // values at the left, right, bottom and top edges
    double px(double x) const { return left + (x - x0) / (x1 - x0) * width; }
    double py(double y) const { return top + (y1 - y) / (y1 - y0) * height; }

    void frame(cairo_t* cr, const std::string& yName, double yStep, const std::function<std::string(double)>& xLabel,
               double xStep, bool xLabels) const {
        cairo_set_line_width(cr, 1.0);
        for (double y = std::ceil(y0 / yStep) * yStep; y <= y1 + 1e-9; y += yStep) {
            cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
            cairo_move_to(cr, left, std::round(py(y)) + 0.5);
            cairo_line_to(cr, left + width, std::round(py(y)) + 0.5);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
            char label[16];
            std::snprintf(label, sizeof label, "%.0f", y);
            text(cr, left - 8, py(y), label, 12, 1.0, 0.5);
        }
        for (double x = std::ceil(x0 / xStep) * xStep; x <= x1 + 1e-9; x += xStep) {
            cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
            cairo_move_to(cr, std::round(px(x)) + 0.5, top);
            cairo_line_to(cr, std::round(px(x)) + 0.5, top + height);
            cairo_stroke(cr);
            if (xLabels) {
                cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
                text(cr, px(x), top + height + 6, xLabel(x), 12, 0.5, 1.0);
            }
        }
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_rectangle(cr, left + 0.5, top + 0.5, width - 1, height - 1);
        cairo_stroke(cr);
        cairo_save(cr);
        cairo_translate(cr, left - 52, top + height / 2);
        cairo_rotate(cr, -M_PI / 2);
        text(cr, 0, 0, yName, 13, 0.5, 0.0);
        cairo_restore(cr);
    }
};

struct Column {
    float low = 1e9f, high = -1e9f;
    void add(float value) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    bool empty() const { return low > high; }
};

/**
 * A filled area between a base line and the highest value of each pixel
 * column (or, with `line`, a line through those values), joined across
 * columns that hold no window so that short files draw as well as long ones.
 */
void envelope(cairo_t* cr, const Panel& panel, const std::vector<Column>& columns, bool useLow, double base,
              bool line) {
    const double columnWidth = panel.width / static_cast<double>(columns.size());
    bool started = false;
    double lastX = panel.left;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].empty()) continue;
        const double value = std::clamp<double>(useLow ? columns[i].low : columns[i].high, panel.y0, panel.y1);
        const double x = panel.left + (static_cast<double>(i) + 0.5) * columnWidth;
        if (!started) {
            if (line) cairo_move_to(cr, x, panel.py(value));
            else cairo_move_to(cr, x, panel.py(base)), cairo_line_to(cr, x, panel.py(value));
            started = true;
        } else {
            cairo_line_to(cr, x, panel.py(value));
        }
        lastX = x;
    }
    if (!started) return;
    if (line) {
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    } else {
        cairo_line_to(cr, lastX, panel.py(base));
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

}  // namespace

bool plotFormatKnown(const std::string& path) {
    const std::string extension = lowerExtension(path);
    return extension == ".png" || extension == ".svg";
}

bool writePlot(const std::string& path, const PlotData& data, std::string* error) {
    const std::vector<WindowLevels>& windows = *data.windows;
    const double seconds = std::max(data.windowSeconds, windows.size() * data.windowSeconds);
    const double height = 720.0;
    const double plotWidth = kWidth - kLeft - kRight;
    const std::size_t columnCount = static_cast<std::size_t>(plotWidth);

    std::vector<Column> input(columnCount), output(columnCount), reduction(columnCount);
    float loudest = -200.0f, deepest = 0.0f;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const std::size_t c = std::min(columnCount - 1, w * columnCount / std::max<std::size_t>(1, windows.size()));
        input[c].add(windows[w].inputDb);
        output[c].add(windows[w].outputDb);
        loudest = std::max({loudest, windows[w].inputDb, windows[w].outputDb});
        if (windows[w].reductionDb >= 0.0f) {
            reduction[c].add(windows[w].reductionDb);
            deepest = std::max(deepest, windows[w].reductionDb);
        }
    }
    const double xStep = niceStep(seconds, 10);
    const auto xLabel = [&](double x) { return timeLabel(x, xStep); };
    const double levelTop = std::max(0.0, std::ceil(loudest / 6.0) * 6.0);
    const Panel levels{kLeft, 70, plotWidth, 370, 0, seconds, kLevelFloorDb, levelTop};
    const double reductionSpan = std::max(6.0, std::ceil(deepest / 3.0) * 3.0);
    const Panel gain{kLeft, 490, plotWidth, 170, 0, seconds, -reductionSpan, 0};

    return drawTo(path, kWidth, height, [&](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        text(cr, kLeft, 30, data.title, 18);
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
        text(cr, kLeft, 52, data.settings, 13);

        levels.frame(cr, "level (dBFS, 10 ms RMS)", 10, xLabel, xStep, false);
        cairo_save(cr);
        cairo_rectangle(cr, levels.left, levels.top, levels.width, levels.height);
        cairo_clip(cr);
        cairo_set_source_rgba(cr, 0.55, 0.55, 0.55, 0.45);
        envelope(cr, levels, input, false, kLevelFloorDb, false);
        cairo_set_source_rgb(cr, 0.12, 0.40, 0.80);
        envelope(cr, levels, output, false, kLevelFloorDb, true);
        cairo_restore(cr);
        // Legend.
        const double legendX = kLeft + plotWidth - 190, legendY = 84;
        cairo_set_source_rgba(cr, 0.55, 0.55, 0.55, 0.45);
        cairo_rectangle(cr, legendX, legendY, 18, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.12, 0.40, 0.80);
        cairo_rectangle(cr, legendX + 80, legendY + 4, 18, 2);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, legendX + 24, legendY + 10, "input", 12);
        text(cr, legendX + 104, legendY + 10, "output", 12);

        gain.frame(cr, "gain reduction (dB)", niceStep(reductionSpan, 4), xLabel, xStep, true);
        std::vector<Column> negated(reduction.size());
        for (std::size_t i = 0; i < reduction.size(); ++i) {
            if (!reduction[i].empty()) negated[i] = Column{-reduction[i].high, -reduction[i].low};
        }
        cairo_save(cr);
        cairo_rectangle(cr, gain.left, gain.top, gain.width, gain.height);
        cairo_clip(cr);
        // Filled from 0 dB down to the deepest reduction of each column.
        cairo_set_source_rgba(cr, 0.85, 0.33, 0.10, 0.8);
        envelope(cr, gain, negated, true, 0.0, false);
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        text(cr, kLeft + plotWidth / 2, height - 18, xStep >= 60.0 ? "time (min:s)" : "time (s)", 13, 0.5, 0.0);
    }, error);
}

bool writeCurvePlot(const std::string& path, const std::string& title, const std::string& axisName,
                    const std::vector<Curve>& curves, std::string* error) {
    double low = 1e9, high = -1e9, outLow = 1e9, outHigh = -1e9;
    for (const Curve& curve : curves) {
        for (const auto& [x, y] : curve.points) {
            low = std::min(low, x), high = std::max(high, x);
            outLow = std::min(outLow, y), outHigh = std::max(outHigh, y);
        }
    }
    low = std::floor(low / 6.0) * 6.0, high = std::ceil(high / 6.0) * 6.0;
    outLow = std::floor(outLow / 6.0) * 6.0, outHigh = std::ceil(outHigh / 6.0) * 6.0;
    const double size = 640.0;
    const double side = size - kLeft - 40;
    const Panel panel{kLeft, 60, side, side * (outHigh - outLow) / (high - low), low, high, outLow, outHigh};
    const double height = panel.top + panel.height + 60;
    const double colours[7][3] = {{0.12, 0.47, 0.71}, {1.0, 0.50, 0.05}, {0.17, 0.63, 0.17}, {0.84, 0.15, 0.16},
                                  {0.58, 0.40, 0.74}, {0.55, 0.34, 0.29}, {0.89, 0.47, 0.76}};
    return drawTo(path, size + 110, height, [&](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        text(cr, kLeft, 32, title, 17);
        panel.frame(cr, "output level (dB)", 6, [](double x) {
            char label[16];
            std::snprintf(label, sizeof label, "%.0f", x);
            return std::string(label);
        }, 6, true);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        text(cr, panel.left + panel.width / 2, height - 14, axisName, 13, 0.5, 0.0);
        // The line of no compression, for comparison.
        cairo_save(cr);
        cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        const double dashes[] = {4.0, 4.0};
        cairo_set_dash(cr, dashes, 2, 0);
        cairo_move_to(cr, panel.px(low), panel.py(low));
        cairo_line_to(cr, panel.px(high), panel.py(high));
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_set_line_width(cr, 2.0);
        for (std::size_t k = 0; k < curves.size(); ++k) {
            const double* rgb = colours[k % 7];
            cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
            bool first = true;
            for (const auto& [x, y] : curves[k].points) {
                if (first) cairo_move_to(cr, panel.px(x), panel.py(y));
                else cairo_line_to(cr, panel.px(x), panel.py(y));
                first = false;
            }
            cairo_stroke(cr);
        }
        cairo_restore(cr);
        for (std::size_t k = 0; k < curves.size(); ++k) {
            const double* rgb = colours[k % 7];
            const double y = panel.top + 14 + 20 * static_cast<double>(k);
            cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
            cairo_rectangle(cr, panel.left + panel.width + 14, y - 9, 16, 4);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
            text(cr, panel.left + panel.width + 36, y - 7, curves[k].name, 12, 0.0, 0.5);
        }
    }, error);
}

}  // namespace render
