// The plug-in under a host's threads: automation, audio and user interface at
// once (the build under ThreadSanitizer tells of every data race), and the
// audio thread's rules: no allocation, no lock, no system call.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "tools/validate/AudioThreadWatch.h"
#include "tools/validate/Check.h"
#include "tools/validate/Rig.h"

namespace validate {

namespace {

constexpr int kBlockFrames = 256;

// Audio-thread buffers for both widths, filled before anything is watched.
struct AudioBuffers {
    explicit AudioBuffers(const Stereo& signal) : source(signal) {
        for (auto* buffer : {&floatIn[0], &floatIn[1], &floatOut[0], &floatOut[1]}) buffer->resize(kBlockFrames);
        for (auto* buffer : {&doubleIn[0], &doubleIn[1], &doubleOut[0], &doubleOut[1]}) buffer->resize(kBlockFrames);
    }
    // Copies the next block of the signal into the inputs; no allocation.
    void next() {
        for (int k = 0; k < kBlockFrames; ++k) {
            const std::size_t at = (position + static_cast<std::size_t>(k)) % source.frames();
            floatIn[0][k] = static_cast<float>(source.left[at]);
            floatIn[1][k] = static_cast<float>(source.right[at]);
            doubleIn[0][k] = source.left[at];
            doubleIn[1][k] = source.right[at];
        }
        position = (position + kBlockFrames) % source.frames();
    }
    void processSingle(host::HostedPlugin& plugin) {
        float* in[2] = {floatIn[0].data(), floatIn[1].data()};
        float* out[2] = {floatOut[0].data(), floatOut[1].data()};
        plugin.processReplacing(in, out, kBlockFrames);
    }
    void processDouble(host::HostedPlugin& plugin) {
        double* in[2] = {doubleIn[0].data(), doubleIn[1].data()};
        double* out[2] = {doubleOut[0].data(), doubleOut[1].data()};
        plugin.processDoubleReplacing(in, out, kBlockFrames);
    }

    const Stereo& source;
    std::size_t position = 0;
    std::vector<float> floatIn[2], floatOut[2];
    std::vector<double> doubleIn[2], doubleOut[2];
};

}  // namespace

void checkThreeThreads(CheckContext& context) {
    constexpr auto kDuration = std::chrono::milliseconds(400);
    auto plugin = makeRunningInstance(context, 48000.0);
    if (!plugin) return;
    std::mt19937_64 random = context.random();
    const Stereo signal = programme(random, 48000.0, 48000);
    const int numParams = plugin->effect()->numParams;
    std::atomic<bool> running{true};
    Findings automationFindings, audioFindings, interfaceFindings;

    std::thread automation([&, seed = random()] {
        std::mt19937_64 choices(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        while (running.load(std::memory_order_relaxed)) {
            const int index = static_cast<int>(choices() % static_cast<unsigned>(numParams));
            plugin->setParameter(index, unit(choices));
            if (choices() % 8 == 0) plugin->setParameter(kProcessParameter, kModes[choices() % 3].value);
        }
    });

    std::thread audio([&] {
        AudioBuffers buffers(signal);
        long blocks = 0, faults = 0;
        while (running.load(std::memory_order_relaxed) || blocks < 64) {
            buffers.next();
            const bool single = blocks % 2 == 0;
            single ? buffers.processSingle(*plugin) : buffers.processDouble(*plugin);
            // Process may change in the middle of a block, so only what holds
            // in every mode is asked: finite, and never above the largest gain.
            for (int channel = 0; channel < 2; ++channel) {
                for (int k = 0; k < kBlockFrames; ++k) {
                    const double in = single ? buffers.floatIn[channel][k] : buffers.doubleIn[channel][k];
                    const double out = single ? buffers.floatOut[channel][k] : buffers.doubleOut[channel][k];
                    if (!std::isfinite(out) || std::fabs(out) > kLargestGain * std::fabs(in) + kNoiseAllowance) {
                        if (faults++ == 0)
                            audioFindings.add(format("block %ld, frame %d: input %.9g gave %.9g", blocks, k, in, out));
                    }
                }
            }
            ++blocks;
        }
        if (faults > 1) audioFindings.add(format("%ld samples in all were not finite or too loud", faults));
    });

    std::thread userInterface([&] {
        while (running.load(std::memory_order_relaxed)) {
            for (int i = 0; i < numParams; ++i) {
                const float value = plugin->getParameter(i);
                if (!(value >= 0.0f && value <= 1.0f))
                    interfaceFindings.add(
                        format("parameter %d read %g from the interface thread", i, static_cast<double>(value)));
                for (vst::Int32 opcode : {vst::effGetParamDisplay, vst::effGetParamName, vst::effGetParamLabel}) {
                    TextBuffer text;
                    plugin->dispatch(opcode, i, 0, text.data());
                    if (const std::string fault =
                            text.audit(opcode == vst::effGetParamName ? kParameterNameChars : kParameterTextChars);
                        !fault.empty())
                        interfaceFindings.add(format("parameter %d, opcode %d: %s", i, opcode, fault.c_str()));
                }
            }
            TextBuffer name;
            plugin->dispatch(vst::effGetProgramName, 0, 0, name.data());
            // The editor reads the meter on idle; hosts send idle whether or not it is open.
            plugin->dispatch(vst::effEditIdle);
            plugin->dispatch(vst::effIdle);
        }
    });

    std::this_thread::sleep_for(kDuration);
    running.store(false);
    automation.join();
    audio.join();
    userInterface.join();
    for (const Findings* findings : {&automationFindings, &audioFindings, &interfaceFindings})
        for (const std::string& message : findings->messages()) context.fail(message);
}

void checkRealtimeSafety(CheckContext& context) {
    auto plugin = makeRunningInstance(context, 44100.0);
    if (!plugin) return;
    std::string coverage;
    if (!watch::prepare(reinterpret_cast<void*>(plugin->effect()->dispatcher), coverage))
        return context.fail("nothing can be watched: " + coverage);

    enum Slot { kSingle, kDouble, kSetParameter, kSetParameterElsewhere, kSlotCount };
    static_assert(kSlotCount <= watch::kSlots);
    const char* slotNames[] = {"processReplacing", "processDoubleReplacing", "setParameter on the audio thread",
                               "setParameter on the automation thread"};

    std::mt19937_64 random = context.random();
    const Stereo signal = programme(random, 44100.0, 44100);
    const int numParams = plugin->effect()->numParams;
    std::string unconfined;

    // A thread of its own for the watched calls: the seccomp filter stays
    // with it and ends with it.
    std::thread audio([&, seed = random()] {
        AudioBuffers buffers(signal);
        std::mt19937_64 values(seed);
        std::vector<float> automation(4096);
        for (float& value : automation) value = static_cast<float>(values() % 1000) / 999.0f;
        if (watch::confineThisThread(unconfined)) unconfined.clear();
        std::size_t nextValue = 0;
        for (int round = 0; round < 6; ++round) {
            const ModeChoice& mode = kModes[round % 3];
            watch::beginWatch(kSetParameter);
            plugin->setParameter(kProcessParameter, mode.value);
            for (int i = 0; i < numParams; ++i)
                if (i != kProcessParameter) plugin->setParameter(i, automation[nextValue++ % automation.size()]);
            watch::endWatch();
            for (int block = 0; block < 24; ++block) {
                buffers.next();
                watch::beginWatch(kSingle);
                buffers.processSingle(*plugin);
                watch::endWatch();
                buffers.next();
                watch::beginWatch(kDouble);
                buffers.processDouble(*plugin);
                watch::endWatch();
                // Automation between blocks, as hosts send it.
                watch::beginWatch(kSetParameter);
                plugin->setParameter(static_cast<int>(block % numParams) == kProcessParameter ? 1 : block % numParams,
                                     automation[nextValue++ % automation.size()]);
                watch::endWatch();
            }
        }
    });
    audio.join();

    std::thread automation([&] {
        for (int i = 0; i < 200; ++i) {
            const int index = i % numParams;
            const float value = static_cast<float>(i % 17) / 16.0f;
            watch::beginWatch(kSetParameterElsewhere);
            plugin->setParameter(index, value);
            watch::endWatch();
        }
    });
    automation.join();

    for (int slot = 0; slot < kSlotCount; ++slot) {
        const watch::Tally tally = watch::tally(slot);
        if (tally.allocations == 0 && tally.locks == 0 && tally.systemCalls == 0) continue;
        std::string what;
        auto add = [&what](long count, const char* kind) {
            if (count) what += format("%s%ld %s", what.empty() ? "" : ", ", count, kind);
        };
        add(tally.allocations, "allocator calls");
        add(tally.locks, "locks");
        add(tally.systemCalls, "system calls");
        if (!tally.firstSystemCall.empty()) what += " (the first: " + tally.firstSystemCall + ")";
        context.fail(format("%s made %s", slotNames[slot], what.c_str()));
    }
    context.note("watched: " + coverage);
    if (!unconfined.empty()) context.note(unconfined);
}

}  // namespace validate
