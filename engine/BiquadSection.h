// One second-order recursive section in direct form I, the building block of
// the detector and of the meter smoothing.
#pragma once

namespace engine {

enum class SectionKind { passThrough, highPass, lowPass };

struct BiquadSection {
    double sampleRate = 44100.0;  // Hz the coefficients are designed for
    SectionKind kind = SectionKind::passThrough;
    double frequency = 1000.0;  // corner in Hz, limited to 0.499 x sampleRate by design
    double q = 0.7071;          // quality factor as configured
    // Added to each input and flipped in sign every step, so that a decaying
    // state keeps a tiny alternating component and never sinks into denormals.
    double denormalOffset = 1e-14;
    double a1 = 1.0, a2 = 1.0, b0 = 1.0, b1 = 1.0, b2 = 1.0;  // already divided by a0
    double x1 = 0.0, x2 = 0.0;  // last inputs, offset included
    double y1 = 0.0, y2 = 0.0;  // last feedback values, offset included

    void init(double rate, SectionKind sectionKind, double cornerHz, double quality);
    /** Stores the rate; designs for 44100 Hz when the rate is outside 20 kHz..200 kHz. */
    void setSampleRate(double rate);
    void design();
    void reset() { x1 = x2 = y1 = y2 = 0.0; }
    /** A cheap low-pass redesign that can run every sample without touching the state. */
    void setLowPassFrequency(double cornerHz);

    double tick(double x) {
        if (kind == SectionKind::passThrough) return x;
        denormalOffset = -denormalOffset;
        const double d = denormalOffset;
        const double u = x + d;
        return step(u, d);
    }

    /** Four steps on a held input, with one offset flip for all four. */
    double tickHeld4(double x) {
        if (kind == SectionKind::passThrough) return x;
        denormalOffset = -denormalOffset;
        const double d = denormalOffset;
        const double u = x + d;
        step(u, d);
        step(u, d);
        step(u, d);
        return step(u, d);
    }

private:
    double step(double u, double d) {
        const double y = b0 * u + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = u;
        y2 = y1;
        y1 = y + d;
        return y;
    }
};

}  // namespace engine
