// warmdial-compare-series: lays two series files side by side (one platform's
// output as the reference, another's) and prints, for each series, how many
// values differ and by how much: the largest distance in units in the last
// place of the sample width, and the largest absolute difference.
//
//   warmdial-compare-series [--bound-ulps N] [--bound-for PREFIX N]... [--report-only] REFERENCE OTHER
//
// Each series is held to the bound of the first --bound-for whose PREFIX
// begins its name, else to --bound-ulps (0 unless given). Exits 1 when the
// files do not hold the same series, or when a series differs by more than
// its bound and --report-only is not set.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "tests/crossplatform/SeriesFile.h"

namespace {

using crossplatform::Series;

struct Difference {
    std::size_t differing = 0;
    std::uint64_t largestUlps = 0;
    double largestAbsolute = 0.0;
    std::size_t whereLargest = 0;
};

Difference compare(const Series& reference, const Series& other) {
    Difference d;
    for (std::size_t k = 0; k < reference.bits.size(); ++k) {
        if (reference.bits[k] == other.bits[k]) continue;
        ++d.differing;  // -0 against +0 too, at a distance of 0
        const std::uint64_t ulps = crossplatform::ulpDistance(reference.sampleBytes, reference.bits[k], other.bits[k]);
        if (ulps > d.largestUlps) {
            d.largestUlps = ulps;
            d.whereLargest = k;
        }
        const double absolute = std::fabs(crossplatform::valueOf(reference, k) - crossplatform::valueOf(other, k));
        if (!(absolute <= d.largestAbsolute)) d.largestAbsolute = absolute;
    }
    return d;
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: warmdial-compare-series [--bound-ulps N] [--bound-for PREFIX N]... [--report-only] "
                 "REFERENCE OTHER\n");
    std::exit(2);
}

std::uint64_t parseCount(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (!end || end == text || *end != 0) usage();
    return value;
}

struct PrefixBound {
    std::string prefix;
    std::uint64_t ulps;
};

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t defaultBound = 0;
    std::vector<PrefixBound> prefixBounds;
    bool reportOnly = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--bound-ulps" && i + 1 < argc) {
            defaultBound = parseCount(argv[++i]);
        } else if (argument == "--bound-for" && i + 2 < argc) {
            const std::string prefix = argv[++i];
            prefixBounds.push_back({prefix, parseCount(argv[++i])});
        } else if (argument == "--report-only") {
            reportOnly = true;
        } else if (!argument.empty() && argument[0] == '-') {
            usage();
        } else {
            paths.push_back(argument);
        }
    }
    auto boundFor = [&](const std::string& name) {
        for (const PrefixBound& b : prefixBounds)
            if (name.compare(0, b.prefix.size(), b.prefix) == 0) return b.ulps;
        return defaultBound;
    };
    if (paths.size() != 2) usage();

    std::vector<Series> reference, other;
    std::string error;
    if (!crossplatform::readSeriesFile(paths[0], &reference, &error) ||
        !crossplatform::readSeriesFile(paths[1], &other, &error)) {
        std::fprintf(stderr, "warmdial-compare-series: %s\n", error.c_str());
        return 1;
    }
    if (reference.size() != other.size()) {
        std::fprintf(stderr, "warmdial-compare-series: %zu series against %zu\n", reference.size(), other.size());
        return 1;
    }

    std::size_t nameWidth = 6;
    for (const Series& s : reference) nameWidth = std::max(nameWidth, s.name.size());
    std::printf("%-*s %8s %9s %10s %12s %10s %6s\n", static_cast<int>(nameWidth), "series", "values", "differing",
                "max ulps", "max |diff|", "at index", reportOnly ? "" : "bound");

    std::size_t overBound = 0;
    std::uint64_t largestOverall = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const Series& r = reference[i];
        const Series& o = other[i];
        if (r.name != o.name || r.sampleBytes != o.sampleBytes || r.bits.size() != o.bits.size()) {
            std::fprintf(
                stderr,
                "warmdial-compare-series: series %zu is \"%s\" (%d bytes x %zu) against \"%s\" (%d bytes x %zu)\n", i,
                r.name.c_str(), r.sampleBytes, r.bits.size(), o.name.c_str(), o.sampleBytes, o.bits.size());
            return 1;
        }
        const Difference d = compare(r, o);
        largestOverall = std::max(largestOverall, d.largestUlps);
        const std::uint64_t bound = boundFor(r.name);
        const bool ok = d.largestUlps <= bound;
        if (!ok) ++overBound;
        const std::string boundText = reportOnly ? "" : std::to_string(bound);
        if (d.differing == 0) {
            std::printf("%-*s %8zu %9s %10s %12s %10s %6s\n", static_cast<int>(nameWidth), r.name.c_str(),
                        r.bits.size(), "0", "0", "0", "-", boundText.c_str());
        } else {
            std::printf("%-*s %8zu %9zu %10llu %12.3g %10zu %6s%s\n", static_cast<int>(nameWidth), r.name.c_str(),
                        r.bits.size(), d.differing, static_cast<unsigned long long>(d.largestUlps), d.largestAbsolute,
                        d.whereLargest, boundText.c_str(), ok || reportOnly ? "" : "  OVER THE BOUND");
        }
    }
    std::printf("largest difference: %llu ulps", static_cast<unsigned long long>(largestOverall));
    if (!reportOnly) std::printf("; %zu of %zu series over their bound", overBound, reference.size());
    std::printf("\n");
    return overBound == 0 || reportOnly ? 0 : 1;
}
