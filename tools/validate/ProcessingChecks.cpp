// Audio through the process calls: every rate, block size, pin layout and
// buffer placement; the host's state changes around it; automation between
// blocks; inputs no sound should contain; and the state a host saves.
#include <cmath>
#include <limits>

#include "tools/validate/Check.h"
#include "tools/validate/Rig.h"

namespace validate {

namespace {

constexpr double kSweepRates[] = {8000.0,  11025.0, 16000.0,  22050.0,  32000.0,  44100.0,  48000.0,
                                  88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0, 1234.5678};
constexpr int kSweepBlocks[] = {1, 10, 17, 64, 256, 1024, 2027, 4096};
constexpr int kLargestBlock = 4096;
constexpr std::size_t kSweepFrames = 3 * kLargestBlock;
constexpr Layout kLayouts[] = {Layout::stereo, Layout::monoToStereo, Layout::mono};

std::string rateName(double rate) { return format("%.4f Hz", rate); }

// A fresh instance as a host prepares it: layout, rate and block size while
// suspended, the settings, then resume.
std::unique_ptr<host::HostedPlugin> prepared(CheckContext& context, double rate, Layout layout, int blockFrames,
                                             float process, std::uint64_t settingsSeed) {
    auto plugin = makeInstance(context, behaviourFor(layout));
    if (!plugin) return nullptr;
    announceLayout(*plugin, layout);
    plugin->setSampleRate(static_cast<float>(rate));
    plugin->setBlockSize(blockFrames);
    std::mt19937_64 random(settingsSeed);
    randomSettings(*plugin, random);
    plugin->setParameter(kProcessParameter, process);
    plugin->resume();
    return plugin;
}

// Every block size, both placements, must give exactly the sound of one
// large block: how a host cuts the stream is not the plug-in's business.
void processSweep(CheckContext& context, Width width) {
    std::mt19937_64 random = context.random(width == Width::single ? 1 : 2);
    for (double rate : kSweepRates) {
        const Stereo input = programme(random, rate, kSweepFrames);
        for (const ModeChoice& mode : kModes) {
            for (Layout layout : kLayouts) {
                const std::uint64_t settingsSeed = random();
                const std::string where = rateName(rate) + ", " + mode.name;
                RenderSettings settings;
                settings.width = width;
                settings.layout = layout;
                settings.blockFrames = kLargestBlock;
                auto reference = prepared(context, rate, layout, kLargestBlock, mode.value, settingsSeed);
                if (!reference) return;
                const Rendered expected = render(*reference, input, settings, context.findings, where);
                auditAudio(expected, context.findings, where);
                for (int block : kSweepBlocks) {
                    for (Placement placement : {Placement::separate, Placement::inPlace}) {
                        if (block == kLargestBlock && placement == Placement::separate) continue;
                        settings.blockFrames = block;
                        settings.placement = placement;
                        auto plugin = prepared(context, rate, layout, block, mode.value, settingsSeed);
                        if (!plugin) return;
                        const Rendered got = render(*plugin, input, settings, context.findings, where);
                        auditAudio(got, context.findings, where);
                        if (const long frame = firstDifference(got.output, expected.output); frame >= 0)
                            context.fail(
                                format("%s [%s, %s, %s, blocks of %d]: differs from one block of %d at frame %ld",
                                       where.c_str(), nameOf(width), nameOf(layout), nameOf(placement), block,
                                       kLargestBlock, frame));
                        if (context.findings.count() > 20) return;  // enough to go on
                    }
                }
            }
        }
    }
}

}  // namespace

void checkProcessSweepSingle(CheckContext& context) { processSweep(context, Width::single); }
void checkProcessSweepDouble(CheckContext& context) { processSweep(context, Width::dual); }

void checkSampleRateChange(CheckContext& context) {
    std::mt19937_64 random = context.random();
    constexpr double kFrom = 44100.0, kTo = 96000.0;
    for (const ModeChoice& mode : {kModes[1], kModes[2]}) {
        for (Width width : {Width::single, Width::dual}) {
            RenderSettings settings;
            settings.width = width;
            const std::uint64_t settingsSeed = random();
            const Stereo before = programme(random, kFrom, static_cast<std::size_t>(kFrom / 2));
            const Stereo after = programme(random, kTo, static_cast<std::size_t>(kTo));
            const std::string where = std::string(mode.name) + ", " + nameOf(width);

            // What the new rate should sound like: an instance that has only known it.
            auto native = prepared(context, kTo, Layout::stereo, 512, mode.value, settingsSeed);
            if (!native) return;
            render(*native, programme(random, kTo, static_cast<std::size_t>(kTo / 2)), settings, context.findings,
                   where);
            native->suspend();
            native->resume();
            const Rendered expected = render(*native, after, settings, context.findings, where);

            // With suspend, as the interface has it.
            auto plugin = prepared(context, kFrom, Layout::stereo, 512, mode.value, settingsSeed);
            if (!plugin) return;
            auditAudio(render(*plugin, before, settings, context.findings, where), context.findings, where);
            plugin->suspend();
            plugin->setSampleRate(static_cast<float>(kTo));
            plugin->resume();
            const Rendered changed = render(*plugin, after, settings, context.findings, where);
            auditAudio(changed, context.findings, where + ", after a rate change");
            if (const long frame = firstLevelDifference(changed.output, expected.output, 0, 480, 0.05); frame >= 0)
                context.fail(
                    format("%s: after suspend, a new rate and resume, the level differs from an instance "
                           "that only knew the new rate, from frame %ld",
                           where.c_str(), frame));

            // Without suspend, as some hosts do it: the audio must stay sound,
            // and the next resume brings the new rate.
            auto careless = prepared(context, kFrom, Layout::stereo, 512, mode.value, settingsSeed);
            if (!careless) return;
            render(*careless, before, settings, context.findings, where);
            careless->setSampleRate(static_cast<float>(kTo));
            auditAudio(render(*careless, before, settings, context.findings, where), context.findings,
                       where + ", rate changed while running");
            careless->resume();
            auditAudio(render(*careless, before, settings, context.findings, where), context.findings,
                       where + ", resumed again without suspend");
            careless->suspend();
            careless->resume();
            const Rendered settled = render(*careless, after, settings, context.findings, where);
            if (const long frame = firstLevelDifference(settled.output, expected.output, 0, 480, 0.05); frame >= 0)
                context.fail(
                    format("%s: after a rate change while running and then suspend and resume, the level "
                           "differs from an instance that only knew the new rate, from frame %ld",
                           where.c_str(), frame));
        }
    }

    // Rates no host should send. The plug-in must survive them and still
    // compress: a loud tone comes out about as loud as at a usual rate.
    const float oddRates[] = {0.0f,
                              -44100.0f,
                              1.0f,
                              1e9f,
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    Stereo input = programme(random, 44100.0, 22050);
    input.append(sine(1000.0, 1.0, 44100.0, 22050));
    for (const ModeChoice& mode : {kModes[1], kModes[2]}) {
        for (Width width : {Width::single, Width::dual}) {
            RenderSettings settings;
            settings.width = width;
            auto usual = makeRunningInstance(context, 44100.0);
            if (!usual) return;
            usual->setParameter(kProcessParameter, mode.value);
            const Rendered expected = render(*usual, input, settings, context.findings, "at 44100 Hz");
            const std::size_t end = input.frames();
            const double expectedLevel = rms(expected.output.left, end - 11025, end);
            for (float rate : oddRates) {
                auto plugin = makeInstance(context);
                if (!plugin) return;
                plugin->setParameter(kProcessParameter, mode.value);
                plugin->setSampleRate(rate);
                plugin->resume();
                const std::string where =
                    format("at the rate %g, %s, %s", static_cast<double>(rate), mode.name, nameOf(width));
                const Rendered got = render(*plugin, input, settings, context.findings, where);
                auditAudio(got, context.findings, where);
                const double level = rms(got.output.left, end - 11025, end);
                if (!(std::fabs(20.0 * std::log10(level / expectedLevel)) < 3.0))
                    context.fail(format("%s: a full-scale tone comes out at %.4g, at 44100 Hz at %.4g", where.c_str(),
                                        level, expectedLevel));
            }
        }
    }
}

void checkSuspendResume(CheckContext& context) {
    std::mt19937_64 random = context.random();
    const Stereo input = programme(random, 44100.0, 44100);
    for (const ModeChoice& mode : kModes) {
        for (Width width : {Width::single, Width::dual}) {
            RenderSettings settings;
            settings.width = width;
            const std::string where = std::string(mode.name) + ", " + nameOf(width);
            const std::uint64_t settingsSeed = random();
            auto fresh = [&](bool resume) {
                auto plugin = makeInstance(context);
                if (!plugin) return plugin;
                std::mt19937_64 settingsRandom(settingsSeed);
                randomSettings(*plugin, settingsRandom);
                plugin->setParameter(kProcessParameter, mode.value);
                plugin->setSampleRate(44100.0f);
                if (resume) plugin->resume();
                return plugin;
            };

            // Processing before the first resume is outside the interface's
            // order, and hosts still do it.
            if (auto early = fresh(false)) {
                const std::string phase = where + ", before resume";
                auditAudio(render(*early, input, settings, context.findings, phase), context.findings, phase);
                early->suspend();
                const std::string later = where + ", after suspend";
                auditAudio(render(*early, input, settings, context.findings, later), context.findings, later);
            }

            auto reference = fresh(true);
            if (!reference) return;
            const Rendered expected = render(*reference, input, settings, context.findings, where);

            // Doubled calls change nothing: each sequence ends where one resume does.
            struct Sequence {
                const char* name;
                std::vector<bool> resumes;  // true: resume, false: suspend
            };
            const Sequence sequences[] = {{"resume, resume", {true, true}},
                                          {"suspend, suspend, resume", {false, false, true}},
                                          {"resume, suspend, resume", {true, false, true}},
                                          {"suspend, resume, resume", {false, true, true}}};
            for (const Sequence& sequence : sequences) {
                auto plugin = fresh(false);
                if (!plugin) return;
                for (bool resume : sequence.resumes) resume ? plugin->resume() : plugin->suspend();
                const Rendered got = render(*plugin, input, settings, context.findings, where);
                if (const long frame = firstDifference(got.output, expected.output); frame >= 0)
                    context.fail(format("%s: after \"%s\" the sound differs from one resume at frame %ld",
                                        where.c_str(), sequence.name, frame));
            }

            // Many cycles with audio between them: every resume starts clean.
            // The instance compared with has played as long in one go, so
            // that its gains have glided to their settings as well.
            constexpr int kCycles = 40;
            constexpr std::size_t kCycleFrames = 2048;
            auto cycled = fresh(true);
            auto played = fresh(true);
            if (!cycled || !played) return;
            Stereo history;
            for (int cycle = 0; cycle < kCycles; ++cycle) {
                Stereo part = programme(random, 44100.0, kCycleFrames);
                const std::string phase = where + format(", cycle %d", cycle);
                auditAudio(render(*cycled, part, settings, context.findings, phase), context.findings, phase);
                cycled->suspend();
                cycled->resume();
                history.append(part);
            }
            render(*played, history, settings, context.findings, where);
            played->suspend();
            played->resume();
            const Rendered afterOne = render(*played, input, settings, context.findings, where);
            const Rendered afterCycles = render(*cycled, input, settings, context.findings, where);
            if (const long frame = firstLevelDifference(afterCycles.output, afterOne.output, 0, 441, 0.05); frame >= 0)
                context.fail(
                    format("%s: after %d suspend and resume cycles the level differs from an instance "
                           "suspended and resumed once, from frame %ld",
                           where.c_str(), kCycles, frame));
        }
    }
}

void checkSubBlockAutomation(CheckContext& context) {
    constexpr double kRate = 48000.0;
    std::mt19937_64 random = context.random();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (Width width : {Width::single, Width::dual}) {
        for (Layout layout : {Layout::stereo, Layout::mono}) {
            const Stereo input = programme(random, kRate, static_cast<std::size_t>(kRate * 2));
            const std::string where = std::string("automated, ") + nameOf(width);

            // The automation: at random frames, one to three parameters take a
            // new value (in range or not); Process flips often.
            struct Change {
                std::size_t frame;
                int index;
                float value;
            };
            auto whole = prepared(context, kRate, layout, kLargestBlock, kProcessValve, 11);
            auto cut = prepared(context, kRate, layout, kLargestBlock, kProcessValve, 11);
            if (!whole || !cut) return;
            const int numParams = whole->effect()->numParams;
            std::vector<Change> changes;
            for (std::size_t frame = 0; frame < input.frames();) {
                frame += 1 + static_cast<std::size_t>(unit(random) < 0.3 ? unit(random) * 16 : unit(random) * 900);
                const int count = 1 + static_cast<int>(unit(random) * 3);
                for (int c = 0; c < count; ++c) {
                    const double pick = unit(random);
                    const int index = pick < 0.4 ? kProcessParameter : static_cast<int>(unit(random) * numParams);
                    const double kind = unit(random);
                    float value = static_cast<float>(unit(random));
                    if (kind < 0.1)
                        value = 0.0f;
                    else if (kind < 0.2)
                        value = 1.0f;
                    else if (kind < 0.25)
                        value = -0.5f;
                    else if (kind < 0.3)
                        value = 1.5f;
                    changes.push_back({frame, index, value});
                }
            }

            // Two hosts cutting the same stream differently: one only where
            // the automation changes, one also in between, with calls of no
            // frames here and there. Both must give the same sound.
            auto plan = [&](host::HostedPlugin& plugin, bool extraCuts, std::size_t& next) {
                std::mt19937_64 cuts(7);
                return [&plugin, &changes, &next, extraCuts, cuts](std::size_t position) mutable -> int {
                    while (next < changes.size() && changes[next].frame <= position) {
                        plugin.setParameter(changes[next].index, changes[next].value);
                        ++next;
                    }
                    std::size_t until = next < changes.size() ? changes[next].frame : position + kLargestBlock;
                    std::size_t length = std::min<std::size_t>(until - position, kLargestBlock);
                    if (extraCuts) {
                        const auto roll = cuts() % 100;
                        if (roll < 5) return 0;
                        if (roll < 60) length = std::min<std::size_t>(length, 1 + cuts() % 37);
                    }
                    return static_cast<int>(length);
                };
            };
            RenderSettings settings;
            settings.width = width;
            settings.layout = layout;
            settings.blockFrames = kLargestBlock;
            std::size_t nextWhole = 0, nextCut = 0;
            const Rendered a = render(*whole, input, settings, context.findings, where, plan(*whole, false, nextWhole));
            const Rendered b = render(*cut, input, settings, context.findings, where, plan(*cut, true, nextCut));
            auditAudio(a, context.findings, where);
            auditAudio(b, context.findings, where + ", cut finer");
            if (const long frame = firstDifference(a.output, b.output); frame >= 0)
                context.fail(
                    format("%s [%s]: the same automation cut into other blocks sounds different from frame %ld",
                           where.c_str(), nameOf(layout), frame));
        }
    }
}

void checkExtremeInputs(CheckContext& context) {
    constexpr double kRate = 44100.0;
    constexpr std::size_t kSegment = 22050;
    std::mt19937_64 random = context.random();
    std::uniform_real_distribution<double> unit(-1.0, 1.0);

    struct Extreme {
        const char* name;
        std::function<double(std::size_t frame, int channel)> sample;
        bool mustCompress;  // far above full scale: a compressor brings it down
    };
    const Extreme extremes[] = {
        {"silence", [](std::size_t, int) { return 0.0; }, false},
        {"DC +1", [](std::size_t, int) { return 1.0; }, false},
        {"DC -1", [](std::size_t, int) { return -1.0; }, false},
        {"full-scale square", [](std::size_t k, int) { return (k / 220) % 2 ? 1.0 : -1.0; }, false},
        {"full-scale noise", [&](std::size_t, int) { return unit(random); }, false},
        {"+40 dB noise", [&](std::size_t, int) { return 100.0 * unit(random); }, true},
        {"+-1e30", [](std::size_t k, int) { return k % 2 ? 1e30 : -1e30; }, true},
        {"1e30 noise", [&](std::size_t, int) { return 1e30 * unit(random); }, true},
        {"subnormal", [&](std::size_t k, int) { return (k % 2 ? 1.0 : -1.0) * 1e-40 * (1.0 + unit(random)); }, false},
        {"smallest subnormal", [](std::size_t k, int) { return k % 3 ? 1.4e-45 : -1.4e-45; }, false},
        // Subnormal only in 64 bits; the 32-bit call gets zeros.
        {"subnormal in 64 bits", [&](std::size_t, int) { return 1e-310 * unit(random); }, false},
    };
    const Stereo recovery = sine(1000.0, 0.25, kRate, kSegment * 2);

    for (const Extreme& extreme : extremes) {
        Stereo input(kSegment);
        for (std::size_t k = 0; k < kSegment; ++k) {
            input.left[k] = extreme.sample(k, 0);
            input.right[k] = extreme.sample(k, 1);
        }
        input.append(recovery);
        for (const ModeChoice& mode : kModes) {
            for (Width width : {Width::single, Width::dual}) {
                auto plugin = makeRunningInstance(context, kRate);
                if (!plugin) return;
                plugin->setParameter(kProcessParameter, mode.value);
                RenderSettings settings;
                settings.width = width;
                const std::string where = format("%s, %s, %s", extreme.name, mode.name, nameOf(width));
                // Off copies bit for bit, so a subnormal input comes out
                // subnormal there: the audit then asks for the copy alone.
                const Rendered got = render(*plugin, input, settings, context.findings, where);
                auditAudio(got, context.findings, where);
                if (extreme.mustCompress && !got.offFrames[0]) {
                    const double in = rms(got.input.left, kSegment / 2, kSegment);
                    const double out = rms(got.output.left, kSegment / 2, kSegment);
                    if (!(out < 0.5 * in))
                        context.fail(
                            format("%s: a level of %.3g comes out at %.3g: not compressed", where.c_str(), in, out));
                }
            }
        }
    }

    // A burst of NaN and infinities, then ordinary audio: the sound comes back at once.
    const double bursts[][2] = {{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()},
                                {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
                                {std::numeric_limits<double>::quiet_NaN(), 0.5},
                                {-std::numeric_limits<double>::infinity(), 0.0}};
    constexpr std::size_t kBurstAt = 11025, kBurstFrames = 64;
    const Stereo before = programme(random, kRate, kBurstAt);
    for (const auto& burst : bursts) {
        Stereo clean = before;
        clean.append(Stereo(kBurstFrames));
        clean.append(recovery);
        Stereo dirty = clean;
        for (std::size_t k = kBurstAt; k < kBurstAt + kBurstFrames; ++k) {
            dirty.left[k] = burst[0];
            dirty.right[k] = burst[1];
        }
        for (const ModeChoice& mode : kModes) {
            for (Width width : {Width::single, Width::dual}) {
                auto plugin = makeRunningInstance(context, kRate);
                auto twin = makeRunningInstance(context, kRate);
                if (!plugin || !twin) return;
                plugin->setParameter(kProcessParameter, mode.value);
                twin->setParameter(kProcessParameter, mode.value);
                RenderSettings settings;
                settings.width = width;
                settings.blockFrames = 256;
                const std::string where =
                    format("a burst of (%g, %g), %s, %s", burst[0], burst[1], mode.name, nameOf(width));
                const Rendered got = render(*plugin, dirty, settings, context.findings, where);
                const Rendered reference = render(*twin, clean, settings, context.findings, where);
                auditAudio(got, context.findings, where + ", after it", kBurstAt + kBurstFrames);
                const std::size_t end = dirty.frames();
                const double level = rms(got.output.left, end - kSegment / 2, end);
                const double expected = rms(reference.output.left, end - kSegment / 2, end);
                if (!(std::fabs(20.0 * std::log10(level / expected)) < 0.5))
                    context.fail(
                        format("%s: one second later the level is %.4g where an instance without the burst "
                               "gives %.4g",
                               where.c_str(), level, expected));
            }
        }
    }
}

void checkStateRoundTrip(CheckContext& context) {
    std::mt19937_64 random = context.random();
    // Six seconds: long enough for a saved instance's memory of what it
    // played to fade (below).
    const Stereo input = programme(random, 44100.0, 6 * 44100);

    for (int round = 0; round < 4; ++round) {
        const bool midSession = round >= 2;
        auto first = makeInstance(context);
        if (!first) return;
        const int numParams = first->effect()->numParams;
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < numParams * 3; ++i)
            first->setParameter(static_cast<int>(random() % numParams), unit(random));
        first->setParameter(kProcessParameter, kModes[round % 3 == 0 ? 1 : 2].value);
        std::string name = format("Round trip %d", round);
        first->dispatch(vst::effSetProgramName, 0, 0, name.data());
        // Saved in the middle of a session: the values have been playing for
        // a while, so the saved instance's gains have arrived and only its
        // detector remembers what it heard.
        if (midSession) {
            first->setSampleRate(44100.0f);
            first->resume();
            render(*first, programme(random, 44100.0, 22050), {}, context.findings, "before saving");
        }

        // What a host keeps in its project without chunks: every value and the program name.
        std::vector<float> saved;
        for (int i = 0; i < numParams; ++i) saved.push_back(first->getParameter(i));
        const std::string savedName = first->text(vst::effGetProgramName);
        std::vector<unsigned char> chunk;
        if (first->effect()->flags & vst::effFlagsProgramChunks) {
            void* data = nullptr;
            const auto size = first->dispatch(vst::effGetChunk, 1, 0, &data);
            if (size > 0 && data)
                chunk.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        }

        auto second = makeInstance(context);
        if (!second) return;
        if (!chunk.empty()) {
            second->dispatch(vst::effSetChunk, 1, static_cast<vst::IntPtr>(chunk.size()), chunk.data());
        } else {
            for (int i = 0; i < numParams; ++i) second->setParameter(i, saved[static_cast<std::size_t>(i)]);
        }
        std::string restoredName = savedName;
        second->dispatch(vst::effSetProgramName, 0, 0, restoredName.data());

        for (int i = 0; i < numParams; ++i) {
            if (second->getParameter(i) != saved[static_cast<std::size_t>(i)])
                context.fail(format("restored, parameter %d reads %.9g instead of %.9g", i,
                                    static_cast<double>(second->getParameter(i)),
                                    static_cast<double>(saved[static_cast<std::size_t>(i)])));
            if (second->text(vst::effGetParamDisplay, i) != first->text(vst::effGetParamDisplay, i))
                context.fail(format("restored, parameter %d shows \"%s\" instead of \"%s\"", i,
                                    second->text(vst::effGetParamDisplay, i).c_str(),
                                    first->text(vst::effGetParamDisplay, i).c_str()));
        }
        if (second->text(vst::effGetProgramName) != savedName)
            context.fail(format("restored, the program is called \"%s\" instead of \"%s\"",
                                second->text(vst::effGetProgramName).c_str(), savedName.c_str()));

        for (Width width : {Width::single, Width::dual}) {
            RenderSettings settings;
            settings.width = width;
            if (width == Width::dual) {
                // A second listen starts from a clean detector in both.
                first->suspend();
                second->suspend();
            }
            if (width == Width::single && !midSession) {
                first->setSampleRate(44100.0f);
            }
            second->setSampleRate(44100.0f);
            first->resume();
            second->resume();
            const Rendered a = render(*first, input, settings, context.findings, "saved");
            const Rendered b = render(*second, input, settings, context.findings, "restored");
            // Two fresh instances must agree to the bit; an instance saved in
            // the middle of a session still has its detector's memory of what
            // it played, so the two are compared once that has faded. After
            // loud passages at long Time settings the release is slow enough
            // to hold it for well over a second: the comparison starts at four.
            const bool exact = !midSession && width == Width::single;
            const long frame = exact ? firstDifference(a.output, b.output)
                                     : firstLevelDifference(a.output, b.output, 4 * 44100, 441, 0.05);
            if (frame >= 0)
                context.fail(format("%s, %s: the restored instance sounds different from frame %ld",
                                    midSession ? "saved mid-session" : "saved before playing", nameOf(width), frame));
        }
    }
}

}  // namespace validate
