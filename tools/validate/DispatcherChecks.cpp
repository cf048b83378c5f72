// The dispatcher as a careless host reaches it: every opcode with odd
// arguments, out-of-range indices, unknown capabilities; and the texts and
// programs a host shows its user.
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#if !defined(_WIN32)
#include <locale.h>
#endif

#include "tools/validate/Check.h"
#include "tools/validate/Rig.h"

namespace validate {

namespace {

using vst::Int32;
using vst::IntPtr;

// What the pointer argument of an opcode is, as the interface defines it.
enum class Pointer {
    // The sweep still varies index, value and opt for such an opcode; only the pointer stays null.
    unused,           // passed as null
    textOut,          // the plug-in writes a text of at most `limit` characters
    textIn,           // the host passes a text
    recordOut,        // the plug-in fills a record, and leaves it alone when it answers 0
    recordIn,         // the host passes a record the plug-in must only read
    pointerOut,       // the plug-in stores a pointer (ERect**, void** of a chunk)
    arrangements,     // value and ptr are speaker arrangement records
    arrangementsOut,  // value and ptr receive pointers to speaker arrangements
    vendor,           // anything: the meaning belongs to a vendor
};

// What the value argument may be: any number, or a count that must stay
// within the record passed along.
enum class Value { anything, count, pointer };

// One row of the sweep. pointer decides what callOnce passes and what it inspects afterwards,
// value decides which numbers are tried, and limit goes to the text audit, so it matters for
// textOut rows alone.
struct OpcodeUse {
    Int32 opcode;
    const char* name;
    Pointer pointer;
    std::size_t limit = 0;  // characters, for textOut
    Value value = Value::anything;
};

// A row is a promise about the memory an opcode may touch: listed with the wrong kind, the plug-in
// would get null or a record where it expects a text buffer. Rows marked Value::count are tried
// with 0 and 1 only, so that the plug-in is not told of more records than the area behind ptr can
// hold.
const OpcodeUse kOpcodes[] = {
    {vst::effOpen, "effOpen", Pointer::unused},
    // effClose (1) ends the instance: it comes last, once.
    {vst::effSetProgram, "effSetProgram", Pointer::unused},
    {vst::effGetProgram, "effGetProgram", Pointer::unused},
    {vst::effSetProgramName, "effSetProgramName", Pointer::textIn},
    {vst::effGetProgramName, "effGetProgramName", Pointer::textOut, kProgramNameChars},
    {vst::effGetParamLabel, "effGetParamLabel", Pointer::textOut, kParameterTextChars},
    {vst::effGetParamDisplay, "effGetParamDisplay", Pointer::textOut, kParameterTextChars},
    {vst::effGetParamName, "effGetParamName", Pointer::textOut, kParameterNameChars},
    {vst::effGetVu, "effGetVu", Pointer::unused},
    {vst::effSetSampleRate, "effSetSampleRate", Pointer::unused},
    {vst::effSetBlockSize, "effSetBlockSize", Pointer::unused},
    {vst::effMainsChanged, "effMainsChanged", Pointer::unused},
    {vst::effEditGetRect, "effEditGetRect", Pointer::pointerOut},
    // effEditOpen wants a window of the host's; null is the only odd value it can take.
    {vst::effEditOpen, "effEditOpen", Pointer::unused},
    {vst::effEditClose, "effEditClose", Pointer::unused},
    {vst::effEditDraw, "effEditDraw", Pointer::recordIn},
    {vst::effEditMouse, "effEditMouse", Pointer::unused},
    {vst::effEditKey, "effEditKey", Pointer::unused},
    {vst::effEditIdle, "effEditIdle", Pointer::unused},
    {vst::effEditTop, "effEditTop", Pointer::unused},
    {vst::effEditSleep, "effEditSleep", Pointer::unused},
    {vst::effIdentify, "effIdentify", Pointer::unused},
    {vst::effGetChunk, "effGetChunk", Pointer::pointerOut},
    {vst::effSetChunk, "effSetChunk", Pointer::recordIn, 0, Value::count},
    {vst::effProcessEvents, "effProcessEvents", Pointer::recordIn},
    {vst::effCanBeAutomated, "effCanBeAutomated", Pointer::unused},
    {vst::effString2Parameter, "effString2Parameter", Pointer::textIn},
    {vst::effGetNumProgramCategories, "effGetNumProgramCategories", Pointer::unused},
    {vst::effGetProgramNameIndexed, "effGetProgramNameIndexed", Pointer::textOut, kProgramNameChars},
    {vst::effCopyProgram, "effCopyProgram", Pointer::unused},
    {vst::effConnectInput, "effConnectInput", Pointer::unused},
    {vst::effConnectOutput, "effConnectOutput", Pointer::unused},
    {vst::effGetInputProperties, "effGetInputProperties", Pointer::recordOut},
    {vst::effGetOutputProperties, "effGetOutputProperties", Pointer::recordOut},
    {vst::effGetPlugCategory, "effGetPlugCategory", Pointer::unused},
    {vst::effGetCurrentPosition, "effGetCurrentPosition", Pointer::unused},
    {vst::effGetDestinationBuffer, "effGetDestinationBuffer", Pointer::unused},
    {vst::effOfflineNotify, "effOfflineNotify", Pointer::recordIn, 0, Value::count},
    {vst::effOfflinePrepare, "effOfflinePrepare", Pointer::recordIn, 0, Value::count},
    {vst::effOfflineRun, "effOfflineRun", Pointer::recordIn, 0, Value::count},
    {vst::effProcessVarIo, "effProcessVarIo", Pointer::recordIn},
    {vst::effSetSpeakerArrangement, "effSetSpeakerArrangement", Pointer::arrangements, 0, Value::pointer},
    {vst::effSetBlockSizeAndSampleRate, "effSetBlockSizeAndSampleRate", Pointer::unused},
    {vst::effSetBypass, "effSetBypass", Pointer::unused},
    {vst::effGetEffectName, "effGetEffectName", Pointer::textOut, kEffectNameChars},
    {vst::effGetErrorText, "effGetErrorText", Pointer::textOut, 256},
    {vst::effGetVendorString, "effGetVendorString", Pointer::textOut, kVendorTextChars},
    {vst::effGetProductString, "effGetProductString", Pointer::textOut, kVendorTextChars},
    {vst::effGetVendorVersion, "effGetVendorVersion", Pointer::unused},
    {vst::effVendorSpecific, "effVendorSpecific", Pointer::vendor},
    {vst::effCanDo, "effCanDo", Pointer::textIn},
    {vst::effGetTailSize, "effGetTailSize", Pointer::unused},
    {vst::effIdle, "effIdle", Pointer::unused},
    {vst::effGetIcon, "effGetIcon", Pointer::unused},
    {vst::effSetViewPosition, "effSetViewPosition", Pointer::unused},
    {vst::effGetParameterProperties, "effGetParameterProperties", Pointer::recordOut},
    {vst::effKeysRequired, "effKeysRequired", Pointer::unused},
    {vst::effGetVstVersion, "effGetVstVersion", Pointer::unused},
    {vst::effEditKeyDown, "effEditKeyDown", Pointer::unused},
    {vst::effEditKeyUp, "effEditKeyUp", Pointer::unused},
    {vst::effSetEditKnob, "effSetEditKnob", Pointer::unused},
    {vst::effGetMidiProgramName, "effGetMidiProgramName", Pointer::recordOut},
    {vst::effGetCurrentMidiProgram, "effGetCurrentMidiProgram", Pointer::recordOut},
    {vst::effGetMidiProgramCategory, "effGetMidiProgramCategory", Pointer::recordOut},
    {vst::effHasMidiProgramsChanged, "effHasMidiProgramsChanged", Pointer::unused},
    {vst::effGetMidiKeyName, "effGetMidiKeyName", Pointer::recordOut},
    {vst::effBeginSetProgram, "effBeginSetProgram", Pointer::unused},
    {vst::effEndSetProgram, "effEndSetProgram", Pointer::unused},
    {vst::effGetSpeakerArrangement, "effGetSpeakerArrangement", Pointer::arrangementsOut, 0, Value::pointer},
    {vst::effShellGetNextPlugin, "effShellGetNextPlugin", Pointer::textOut, kVendorTextChars},
    {vst::effStartProcess, "effStartProcess", Pointer::unused},
    {vst::effStopProcess, "effStopProcess", Pointer::unused},
    {vst::effSetTotalSampleToProcess, "effSetTotalSampleToProcess", Pointer::unused},
    {vst::effSetPanLaw, "effSetPanLaw", Pointer::unused},
    {vst::effBeginLoadBank, "effBeginLoadBank", Pointer::recordIn},
    {vst::effBeginLoadProgram, "effBeginLoadProgram", Pointer::recordIn},
    {vst::effSetProcessPrecision, "effSetProcessPrecision", Pointer::unused},
    {vst::effGetNumMidiInputChannels, "effGetNumMidiInputChannels", Pointer::unused},
    {vst::effGetNumMidiOutputChannels, "effGetNumMidiOutputChannels", Pointer::unused},
    {80, "opcode 80", Pointer::unused},
};

// Valid indices stand among the bad ones, so ordinary calls are mixed into the storm. The two
// limits of Int32 overflow when a plug-in adds to or multiplies an index before it tests the
// range.
constexpr Int32 kOddIndices[] = {
    -1, 0, 1, 11, 12, 24, 1000, std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::max()};
// 1 << 30 still fits where IntPtr has 32 bits.
constexpr IntPtr kOddValues[] = {-1, 0, 1, 12, 24, IntPtr{1} << 30};
constexpr IntPtr kCounts[] = {0, 1};
// NaN fails every comparison, so a range test written as "below the minimum or above the maximum"
// lets it through.
const float kOddFloats[] = {
    0.0f, -1.0f, 0.5f, 44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
// Opcodes no host sends and every plug-in answers with 0.
constexpr Int32 kUnknownOpcodes[] = {
    -1, 81, 82, 100, 1000, std::numeric_limits<Int32>::max(), std::numeric_limits<Int32>::min()};

/** A record-sized area far larger than any record, zero as hosts give it. */
struct Scratch {
    // The alignment lets the plug-in treat the bytes as a record with pointers or doubles in it.
    alignas(16) unsigned char bytes[4096];
    Scratch() { clear(); }
    void clear() { std::memset(bytes, 0, sizeof bytes); }
    // A write shows as a byte that is no longer zero, so the area has to be clear before the call;
    // callOnce and the sweep use a fresh Scratch for each call.
    bool zero() const {
        for (unsigned char b : bytes)
            if (b) return false;
        return true;
    }
};

// Identity answers a host reads once and trusts afterwards.
struct Identity {
    std::string effectName, vendor, product;
    IntPtr vendorVersion, category, vstVersion;
    vst::AEffect record;
    // Of the copied record only these six numbers count. Its other fields may change during a
    // session without making it another plug-in.
    bool operator==(const Identity& other) const {
        return effectName == other.effectName && vendor == other.vendor && product == other.product &&
               vendorVersion == other.vendorVersion && category == other.category && vstVersion == other.vstVersion &&
               record.numInputs == other.record.numInputs && record.numOutputs == other.record.numOutputs &&
               record.numParams == other.record.numParams && record.numPrograms == other.record.numPrograms &&
               record.uniqueID == other.record.uniqueID && record.flags == other.record.flags;
    }
};

// The record is copied, not pointed to, so an Identity taken earlier keeps the old numbers when
// the plug-in changes its AEffect later.
Identity identityOf(host::HostedPlugin& plugin) {
    return {plugin.text(vst::effGetEffectName),
            plugin.text(vst::effGetVendorString),
            plugin.text(vst::effGetProductString),
            plugin.dispatch(vst::effGetVendorVersion),
            plugin.dispatch(vst::effGetPlugCategory),
            plugin.dispatch(vst::effGetVstVersion),
            *plugin.effect()};
}

// The one place where a finding about an opcode is recorded once, however often it recurs.
class OpcodeFindings {
public:
    explicit OpcodeFindings(CheckContext& context) : context(context) {}
    void add(const OpcodeUse& use, Int32 index, IntPtr value, float opt, const std::string& what) {
        // insert reports whether the opcode was new to the set. An opcode that fails in all 324
        // calls of the sweep thus gives one finding, with the arguments of its first failure, and
        // leaves room among the twelve messages that are kept.
        if (!reported.insert(use.opcode).second) return;
        context.fail(format("%s (index %d, value %lld, opt %g): %s", use.name, index, static_cast<long long>(value),
                            static_cast<double>(opt), what.c_str()));
    }

private:
    CheckContext& context;
    std::set<Int32> reported;
};

// Makes one call and judges it by the kind of pointer in the row. The first switch prepares the
// argument, the second inspects what came back. The buffers are local, so nothing one call wrote
// can be blamed on the next.
void callOnce(host::HostedPlugin& plugin, const OpcodeUse& use, Int32 index, IntPtr value, float opt,
              OpcodeFindings& findings) {
    TextBuffer text;
    Scratch record;
    std::string textIn = "an odd text for the plug-in to read, longer than any of its names";
    void* pointerTarget = nullptr;
    vst::VstSpeakerArrangement* arrangementIn = nullptr;
    vst::VstSpeakerArrangement* arrangementOut = nullptr;
    vst::VstSpeakerArrangement inputs{}, outputs{};

    void* ptr = nullptr;
    switch (use.pointer) {
        case Pointer::unused: break;
        case Pointer::textOut: ptr = text.data(); break;
        case Pointer::textIn: ptr = textIn.data(); break;
        // These three kinds get the same zeroed area and differ only after the call: recordOut may
        // be filled if the answer is not 0, recordIn must stay zero, and vendor is not inspected.
        case Pointer::recordOut:
        case Pointer::recordIn:
        case Pointer::vendor: ptr = record.bytes; break;
        case Pointer::pointerOut: ptr = &pointerTarget; break;
        case Pointer::arrangements:
            // value has to carry an address here, so the odd numbers move into the records as
            // channel counts. Index 24 with value -1 gives an input arrangement of 24 channels and
            // an output arrangement of -1.
            inputs.numChannels = static_cast<Int32>(index);
            outputs.numChannels = static_cast<Int32>(value);
            value = reinterpret_cast<IntPtr>(&inputs);
            ptr = &outputs;
            break;
        case Pointer::arrangementsOut:
            // Both targets start as null, so a pointer stored by the plug-in can be seen after the
            // call.
            value = reinterpret_cast<IntPtr>(&arrangementIn);
            ptr = &arrangementOut;
            break;
    }
    // For effSetChunk the count is a number of bytes: 1 becomes 4096, the whole area, and 0 stays
    // 0. The other count opcodes get the 0 or 1 as it is.
    if (use.value == Value::count && use.pointer == Pointer::recordIn && use.opcode == vst::effSetChunk)
        value = value ? static_cast<IntPtr>(sizeof record.bytes) : 0;

    const IntPtr answer = plugin.dispatch(use.opcode, index, value, ptr, opt);

    // The kinds that fall to default have nothing to inspect; for them the call has passed when it
    // returns.
    switch (use.pointer) {
        case Pointer::textOut:
            // The text is audited whatever the answer was, since a host may show the buffer
            // without looking at the answer.
            if (const std::string fault = text.audit(use.limit); !fault.empty())
                findings.add(use, index, value, opt, fault);
            break;
        case Pointer::recordOut:
            // An answer of 0 means "not supported", and a host then takes its record to be as it
            // left it. With another answer the contents are accepted without a closer look.
            if (answer == 0 && !record.zero())
                findings.add(use, index, value, opt, "answered 0 but wrote into the record");
            break;
        case Pointer::recordIn:
            if (!record.zero()) findings.add(use, index, value, opt, "wrote into the record the host passed in");
            break;
        case Pointer::pointerOut:
            // A stored pointer is fine together with an answer other than 0, as when effGetChunk
            // returns the size of its data.
            if (answer == 0 && pointerTarget) findings.add(use, index, value, opt, "answered 0 but stored a pointer");
            break;
        case Pointer::arrangementsOut:
            if (answer == 0 && (arrangementIn || arrangementOut))
                findings.add(use, index, value, opt, "answered 0 but stored an arrangement");
            break;
        default: break;
    }
}

}  // namespace

// Sends the odd calls first and then uses the same instance as a normal host would. A crash or a
// hang ends the check's process, so the code here looks only for wrong answers and lasting damage.
// The identity is read before the first odd call to have something to compare with at the end.
void checkDispatcherSweep(CheckContext& context) {
    auto plugin = makeRunningInstance(context, 44100.0);
    if (!plugin) return;
    const Identity before = identityOf(*plugin);
    OpcodeFindings findings(context);

    for (const OpcodeUse& use : kOpcodes) {
        for (Int32 index : kOddIndices) {
            // The arrays differ in length and decay to plain pointers here, so the length has to
            // be chosen by the same condition. Rows marked Value::pointer also run through
            // kOddValues, though callOnce then puts an address in the place of the number.
            const auto* values = use.value == Value::count ? kCounts : kOddValues;
            const std::size_t valueCount = use.value == Value::count ? std::size(kCounts) : std::size(kOddValues);
            // 9 indices, 6 values and 6 floats make 324 calls for an opcode; with the 2 counts it
            // is 108.
            for (std::size_t v = 0; v < valueCount; ++v)
                for (float opt : kOddFloats) callOnce(*plugin, use, index, values[v], opt, findings);
        }
        // Null wherever the plug-in might have to write or read: the
        // interface lets a host leave out what it has no use for.
        if (use.pointer != Pointer::unused && use.pointer != Pointer::arrangements &&
            use.pointer != Pointer::arrangementsOut) {
            // The answers are dropped: these calls pass when the plug-in returns from them.
            // Arrangement rows are left out, and rows of kind unused have had null all along.
            for (Int32 index : {0, 1, -1}) plugin->dispatch(use.opcode, index, 0, nullptr, 0.0f);
        }
    }
    // An unknown opcode must do nothing at all: answer 0 and leave the area behind ptr as it was,
    // even though it is offered a valid one.
    for (Int32 opcode : kUnknownOpcodes) {
        for (Int32 index : kOddIndices) {
            for (IntPtr value : kOddValues) {
                Scratch record;
                const IntPtr answer = plugin->dispatch(opcode, index, value, record.bytes, 1.0f);
                if (answer != 0 || !record.zero()) {
                    context.fail(format("the unknown opcode %d answered %lld%s", opcode, static_cast<long long>(answer),
                                        record.zero() ? "" : " and wrote into the record"));
                    // Leaves the loop over the values only, so an opcode that misbehaves is
                    // reported once for each index, at most 9 times.
                    break;
                }
            }
        }
    }

    // The storm over, a host goes on as usual: the plug-in must still be
    // what it said it was and play.
    plugin->suspend();
    // The sweep has sent odd rates, block sizes and mains changes, so the instance's state is
    // unknown. Rate and block size are set between suspend and resume, as a host does before it
    // plays.
    plugin->setSampleRate(48000.0f);
    plugin->setBlockSize(512);
    plugin->resume();
    for (int i = 0; i < plugin->effect()->numParams; ++i) {
        const float value = plugin->getParameter(i);
        // Written as "not inside" so that NaN is reported too; a test for below 0 or above 1 would
        // be false for it.
        if (!(value >= 0.0f && value <= 1.0f))
            context.fail(format("after the sweep, parameter %d reads %g, outside 0..1", i, static_cast<double>(value)));
    }
    // The sweep is not allowed to change names, versions, channel and parameter counts, the ID or
    // the flags, because a host does not ask for them again.
    const Identity after = identityOf(*plugin);
    if (!(after == before)) context.fail("after the sweep, the plug-in's identity answers or record have changed");

    std::mt19937_64 random = context.random();
    const Stereo input = programme(random, 48000.0, 48000);
    // Renders the same input in each mode and in both sample widths on the one swept instance, so
    // damage that shows in a single path is still heard.
    for (const ModeChoice& mode : kModes) {
        plugin->setParameter(kProcessParameter, mode.value);
        for (Width width : {Width::single, Width::dual}) {
            RenderSettings settings;
            settings.width = width;
            const std::string where = std::string("after the sweep, ") + mode.name;
            auditAudio(render(*plugin, input, settings, context.findings, where), context.findings, where);
        }
    }
}

// Three things are asked of a call with a bad index: a neutral answer, no change to values or
// program, and no change to the sound. For the last, a second instance made in the same way gets
// none of the calls and serves as the reference.
void checkOddIndices(CheckContext& context) {
    constexpr Int32 kBadIndices[] = {
        -1, 12, 24, 100, 1000, std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::max()};
    auto plugin = makeRunningInstance(context, 44100.0);
    auto twin = makeRunningInstance(context, 44100.0);
    if (!plugin || !twin) return;
    const int numParams = plugin->effect()->numParams;
    const int numPrograms = plugin->effect()->numPrograms;

    // The values before the bad calls; they are compared twice, after the parameter calls and
    // after the program calls.
    std::vector<float> values(static_cast<std::size_t>(numParams));
    for (int i = 0; i < numParams; ++i) values[static_cast<std::size_t>(i)] = plugin->getParameter(i);

    for (Int32 index : kBadIndices) {
        // An index that the plug-in does have is not a bad one. With 12 parameters 12 is tested as
        // the first past the end, with 13 it is skipped.
        if (numParams > 0 && index >= 0 && index < numParams) continue;
        const float read = plugin->getParameter(index);
        if (read != 0.0f) context.fail(format("getParameter(%d) answers %g, not 0", index, static_cast<double>(read)));
        // A plug-in that clamps or wraps the index would store 0.7 in a real parameter, which the
        // comparison after this loop brings to light.
        plugin->setParameter(index, 0.7f);
        for (Int32 opcode : {vst::effGetParamName, vst::effGetParamLabel, vst::effGetParamDisplay}) {
            // A single space passes as empty as well.
            const std::string text = plugin->text(opcode, index);
            if (!text.empty() && text != " ")
                context.fail(format("opcode %d for parameter %d answers \"%s\", not an empty text", opcode, index,
                                    text.c_str()));
        }
    }
    // Compared exactly, since a value nobody set has no reason to differ even by rounding.
    for (int i = 0; i < numParams; ++i)
        if (plugin->getParameter(i) != values[static_cast<std::size_t>(i)])
            context.fail(format("setting parameters outside 0..%d changed parameter %d", numParams - 1, i));

    // Programs: the host sees numPrograms of them; any other number is ignored.
    const IntPtr programBefore = plugin->dispatch(vst::effGetProgram);
    // numPrograms itself is added because it is the first number past the end, where an off-by-one
    // test would fail. It need not be among the fixed numbers.
    std::vector<Int32> programIndices(std::begin(kBadIndices), std::end(kBadIndices));
    programIndices.push_back(numPrograms);
    for (Int32 index : programIndices) {
        if (index >= 0 && index < numPrograms) continue;
        // effSetProgram takes the program in value, whereas effGetProgramNameIndexed below takes
        // it in index and uses value for the category.
        plugin->dispatch(vst::effSetProgram, 0, index);
        if (plugin->dispatch(vst::effGetProgram) != programBefore)
            context.fail(format("effSetProgram with the program %d, which does not exist, changed the program", index));
        for (IntPtr category : {IntPtr{-1}, IntPtr{0}, IntPtr{1}}) {
            TextBuffer name;
            const IntPtr answer = plugin->dispatch(vst::effGetProgramNameIndexed, index, category, name.data());
            // A refusal has two halves, the answer 0 and an untouched buffer. If both are broken,
            // the message names the answer.
            if (answer != 0 || name.touched())
                context.fail(format("effGetProgramNameIndexed for the program %d, which does not exist, %s", index,
                                    answer != 0 ? "answers it" : "wrote into the buffer"));
        }
    }
    for (int i = 0; i < numParams; ++i)
        if (plugin->getParameter(i) != values[static_cast<std::size_t>(i)])
            context.fail(format("selecting programs that do not exist changed parameter %d", i));

    // Pins: indices below 0 or far beyond the declared ones are refused.
    for (Int32 opcode : {vst::effGetInputProperties, vst::effGetOutputProperties}) {
        // A plug-in with fewer than 13 pins on a side has none of these, so both an answer and a
        // changed byte in the record are faults.
        for (Int32 index : {-1, 12, 24, 1000, std::numeric_limits<Int32>::min()}) {
            vst::VstPinProperties pin;
            std::memset(&pin, 0, sizeof pin);
            const IntPtr answer = plugin->dispatch(opcode, index, 0, &pin);
            const vst::VstPinProperties untouched{};
            if (answer != 0 || std::memcmp(&pin, &untouched, sizeof pin) != 0)
                context.fail(
                    format("%s for the pin %d %s",
                           opcode == vst::effGetInputProperties ? "effGetInputProperties" : "effGetOutputProperties",
                           index, answer != 0 ? "answers it" : "wrote into the record"));
        }
    }

    // Capabilities nobody has, or that only look like one: "don't know" (0) or "no" (-1).
    std::string huge(10000, 'x');
    // Many of these are near misses: a capital letter, a missing last letter, a space before or
    // after. They catch comparisons that ignore case, stop at a prefix or trim the text. The text
    // of 10000 characters catches a copy into a buffer of fixed size.
    const std::string unknown[] = {"",
                                   "Offline",
                                   "offlin",
                                   "2in2out ",
                                   " 2in2out",
                                   "2in1out",
                                   "8in8out",
                                   "bypass",
                                   "receiveVstEvents",
                                   "receiveVstMidiEvent",
                                   "sendVstEvents",
                                   "midiProgramNames",
                                   "hasCockosExtensions",
                                   "\xff\xfe\x80",
                                   huge};
    for (const std::string& capability : unknown) {
        // The plug-in gets a pointer it could write through, so it is given a copy, which is
        // compared with the original afterwards.
        std::string argument = capability;
        const IntPtr answer = plugin->dispatch(vst::effCanDo, 0, 0, argument.data());
        // The precision in %.40s keeps the text of 10000 characters from filling the whole message
        // and pushing the answer out.
        if (answer != 0 && answer != -1)
            context.fail(format("canDo(\"%.40s\") answers %lld", capability.c_str(), static_cast<long long>(answer)));
        if (argument != capability) context.fail("canDo changed the text the host passed");
    }

    // None of it may reach the sound: the twin heard none of these calls.
    std::mt19937_64 random = context.random();
    const Stereo input = programme(random, 44100.0, 44100);
    RenderSettings settings;
    // Both instances get the same input and settings, so a difference can come only from the calls
    // above. firstDifference gives a negative number when there is none.
    const Rendered heard = render(*plugin, input, settings, context.findings, "after odd indices");
    const Rendered reference = render(*twin, input, settings, context.findings, "twin");
    if (const long frame = firstDifference(heard.output, reference.output); frame >= 0)
        context.fail(
            format("after calls with odd indices the sound differs from an untouched instance at frame %ld", frame));
}

// Reads the names by index first and uses them as the reference for the steps that follow: the
// current program, selecting each program in turn, and renaming. The renames come last because
// they make the collected names out of date.
void checkProgramList(CheckContext& context) {
    auto plugin = makeRunningInstance(context, 44100.0);
    if (!plugin) return;
    const int numPrograms = plugin->effect()->numPrograms;
    const int numParams = plugin->effect()->numParams;
    // Stops here because the later steps need a current program and a name for it.
    if (numPrograms < 1) return context.fail(format("numPrograms is %d: a host needs at least one", numPrograms));

    std::vector<std::string> names;
    for (int i = 0; i < numPrograms; ++i) {
        // Both categories must give a proper name, but only the one for category 0 is stored. That
        // keeps one entry for each program, so names[i] belongs to program i.
        for (IntPtr category : {IntPtr{-1}, IntPtr{0}}) {
            TextBuffer name;
            const IntPtr answer = plugin->dispatch(vst::effGetProgramNameIndexed, i, category, name.data());
            if (answer != 1)
                context.fail(
                    format("program %d has no name by index (category %lld)", i, static_cast<long long>(category)));
            if (const std::string fault = name.audit(kProgramNameChars); !fault.empty())
                context.fail(format("the name of program %d: %s", i, fault.c_str()));
            if (category == 0) names.push_back(name.text());
        }
    }

    const IntPtr current = plugin->dispatch(vst::effGetProgram);
    // Checked before current is used as an index into names below.
    if (current < 0 || current >= numPrograms)
        return context.fail(
            format("effGetProgram answers %lld of %d programs", static_cast<long long>(current), numPrograms));
    if (plugin->text(vst::effGetProgramName) != names[static_cast<std::size_t>(current)])
        context.fail("the current program's name differs from its name by index");

    // Selecting the program that is already selected keeps the sound as it is.
    std::vector<float> values;
    // A plug-in that loads a program anew whenever it is selected would throw away the user's
    // changes; values read before and after show that. The begin and end calls enclose the change
    // as a host sends them.
    for (int i = 0; i < numParams; ++i) values.push_back(plugin->getParameter(i));
    plugin->dispatch(vst::effBeginSetProgram);
    plugin->dispatch(vst::effSetProgram, 0, current);
    plugin->dispatch(vst::effEndSetProgram);
    for (int i = 0; i < numParams; ++i)
        if (plugin->getParameter(i) != values[static_cast<std::size_t>(i)])
            context.fail(format("selecting the current program again changed parameter %d", i));

    // Ends with the last program selected, which is the one the renames below apply to.
    for (int i = 0; i < numPrograms; ++i) {
        plugin->dispatch(vst::effSetProgram, 0, i);
        if (plugin->dispatch(vst::effGetProgram) != i)
            context.fail(format("after effSetProgram(%d) effGetProgram answers %lld", i,
                                static_cast<long long>(plugin->dispatch(vst::effGetProgram))));
        if (plugin->text(vst::effGetProgramName) != names[static_cast<std::size_t>(i)])
            context.fail(format("after effSetProgram(%d) the program's name is not its name by index", i));
    }

    // Renaming, as a host does when the user types a name.
    struct Rename {
        std::string given, expected;
    };
    // The long name has 40 characters and must come back cut to its first 24, not refused. An
    // empty name must be taken as it is and not replaced by a default.
    const Rename renames[] = {
        {"Validator", "Validator"}, {"A name of forty characters, far too long", "A name of forty characte"}, {"", ""}};
    for (const Rename& rename : renames) {
        std::string argument = rename.given;
        plugin->dispatch(vst::effSetProgramName, 0, 0, argument.data());
        TextBuffer name;
        plugin->dispatch(vst::effGetProgramName, 0, 0, name.data());
        if (const std::string fault = name.audit(kProgramNameChars); !fault.empty())
            context.fail("after a rename, the program name: " + fault);
        else if (name.text() != rename.expected)
            context.fail(
                format("renamed to \"%s\", the program is called \"%s\"", rename.given.c_str(), name.text().c_str()));
        TextBuffer indexed;
        // The program's number is asked for again, so the name by index is that of the program
        // just renamed.
        plugin->dispatch(vst::effGetProgramNameIndexed, static_cast<Int32>(plugin->dispatch(vst::effGetProgram)), 0,
                         indexed.data());
        // Compared with the name the plug-in gave, not with the expected one, so a wrong rename
        // that both calls agree on is reported once.
        if (indexed.text() != name.text())
            context.fail("after a rename, the name by index differs from the program's name");
    }
}

// Goes through the texts a host shows: identity, pin labels, and the name, label and display of
// each parameter over its range. Parameters are also read back here, because a display can be
// right only for a value that was really stored.
void checkTexts(CheckContext& context) {
    auto plugin = makeRunningInstance(context, 44100.0);
    if (!plugin) return;

    struct Query {
        Int32 opcode;
        const char* name;
        std::size_t limit;
    };
    for (const Query& q : {Query{vst::effGetEffectName, "effect name", kEffectNameChars},
                           Query{vst::effGetVendorString, "vendor", kVendorTextChars},
                           Query{vst::effGetProductString, "product", kVendorTextChars}}) {
        TextBuffer text;
        const IntPtr answer = plugin->dispatch(q.opcode, 0, 0, text.data());
        // The length and the ending are audited only once there is a text; an empty name is
        // reported as not given.
        if (answer != 1 || !text.touched() || text.text().empty())
            context.fail(format("the %s is not given", q.name));
        else if (const std::string fault = text.audit(q.limit); !fault.empty())
            context.fail(format("the %s: %s", q.name, fault.c_str()));
    }

    const vst::AEffect* effect = plugin->effect();
    for (Int32 opcode : {vst::effGetInputProperties, vst::effGetOutputProperties}) {
        const int pins = opcode == vst::effGetInputProperties ? effect->numInputs : effect->numOutputs;
        for (int i = 0; i < pins; ++i) {
            vst::VstPinProperties pin{};
            // Filled with a byte other than zero, so that a missing terminator shows. In a zeroed
            // field the rest of the array would end the text by chance. A label left untouched
            // fails in the same way.
            std::memset(pin.label, 0xA5, sizeof pin.label);
            std::memset(pin.shortLabel, 0xA5, sizeof pin.shortLabel);
            // A pin may decline to describe itself; its labels are then not looked at.
            if (plugin->dispatch(opcode, i, 0, &pin) == 0) continue;
            if (strnlen(pin.label, sizeof pin.label) == sizeof pin.label)
                context.fail(format("the label of pin %d is not terminated within its 64 bytes", i));
            // The short label may be left out: if its first byte is still the filler, the plug-in
            // did not write it, and there is nothing to check.
            if (static_cast<unsigned char>(pin.shortLabel[0]) != 0xA5 &&
                strnlen(pin.shortLabel, sizeof pin.shortLabel) == sizeof pin.shortLabel)
                context.fail(format("the short label of pin %d is not terminated within its 8 bytes", i));
        }
    }

    // Every parameter over its range: a grid, the boundaries, and values between.
    std::mt19937_64 random = context.random();
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // 201 grid points, 8 chosen values and 100 random ones: each parameter is set to 309 values.
    std::vector<float> probes;
    for (int k = 0; k <= 200; ++k) probes.push_back(static_cast<float>(k) / 200.0f);
    // nextafter gives the last float below 0.25, 0.75 and 1, where a switch or a rounded display
    // may fall on the wrong side. The last two are so small that they may be printed with an
    // exponent or a long row of digits.
    for (float v : {1.0f / 12.0f, 0.25f, 0.75f, std::nextafter(0.25f, 0.0f), std::nextafter(0.75f, 0.0f),
                    std::nextafter(1.0f, 0.0f), std::numeric_limits<float>::denorm_min(), 1e-30f})
        probes.push_back(v);
    // The generator comes from the check's seed, so a run with the same seed tries the same
    // values.
    for (int k = 0; k < 100; ++k) probes.push_back(unit(random));

    for (int i = 0; i < effect->numParams; ++i) {
        // emplace does not replace an entry that exists, so the first value that fails is the one
        // reported. Otherwise a single bad label could bring 309 findings and crowd out the other
        // parameters.
        std::map<std::string, std::string> faults;  // one finding per parameter and kind of text
        for (float v : probes) {
            plugin->setParameter(i, v);
            const float read = plugin->getParameter(i);
            // Allows a little rounding on the way in and out; the step between floats just below 1
            // is about 0.00000006, well within it.
            if (std::fabs(read - v) > 1e-6f)
                faults.emplace("value", format("set to %.9g, parameter %d reads %.9g", static_cast<double>(v), i,
                                               static_cast<double>(read)));
            struct Text {
                Int32 opcode;
                const char* what;
                std::size_t limit;
            };
            std::string displays[2];
            // The texts are asked for twice without touching the parameter in between. A display
            // that differs the second time depends on something other than the value.
            for (int twice = 0; twice < 2; ++twice) {
                for (const Text& t : {Text{vst::effGetParamName, "name", kParameterNameChars},
                                      Text{vst::effGetParamLabel, "label", kParameterTextChars},
                                      Text{vst::effGetParamDisplay, "display", kParameterTextChars}}) {
                    TextBuffer text;
                    plugin->dispatch(t.opcode, i, 0, text.data());
                    if (const std::string fault = text.audit(t.limit); !fault.empty())
                        faults.emplace(t.what, format("the %s of parameter %d at %.9g: %s", t.what, i,
                                                      static_cast<double>(v), fault.c_str()));
                    else if (!text.touched())
                        faults.emplace(t.what, format("parameter %d has no %s", i, t.what));
                    if (t.opcode == vst::effGetParamDisplay) displays[twice] = text.text();
                }
            }
            if (displays[0] != displays[1])
                faults.emplace("stable", format("parameter %d at %.9g shows \"%s\", then \"%s\"", i,
                                                static_cast<double>(v), displays[0].c_str(), displays[1].c_str()));
        }
        // The map is sorted by kind, so the order is display, label, name, stable, value,
        // whichever came first.
        for (const auto& [kind, message] : faults) context.fail(message);
    }
}

namespace {

// The locale as a C program sees it: the global one, and on POSIX the
// calling thread's own, which uselocale may have set.
struct LocaleState {
    std::string global;
#if !defined(_WIN32)
    // On POSIX a thread's own locale overrides the global one, and setlocale does not show it. A
    // plug-in that calls uselocale and does not put the old one back is seen only here.
    locale_t thread = nullptr;
#endif
    bool operator==(const LocaleState& other) const {
#if !defined(_WIN32)
        // The handles are compared as such: another locale object counts as a change even if it
        // has the same name.
        if (thread != other.thread) return false;
#endif
        return global == other.global;
    }
};

LocaleState currentLocale() {
    LocaleState state;
    // With null, setlocale only reports the current setting.
    const char* name = std::setlocale(LC_ALL, nullptr);
    // Copied into a string, because a later call of setlocale may overwrite the text behind the
    // pointer.
    state.global = name ? name : "";
#if !defined(_WIN32)
    // A null locale asks uselocale for the current one without changing it.
    state.thread = uselocale(static_cast<locale_t>(nullptr));
#endif
    return state;
}

// A locale whose decimal point is a comma, where the machine has one; the C
// locale with UTF-8 otherwise, which still differs from the plain "C".
const char* chooseLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                             "German_Germany.1252", "German", "C.UTF-8", "C.utf8", "English_United States.1252"}) {
        // A successful call has already switched the whole process, so the caller finds the
        // returned locale in force. If no name is known to the machine, the locale stays as it
        // was.
        if (std::setlocale(LC_ALL, name)) return name;
    }
    return nullptr;
}

// Five displays for each parameter in a fixed order: entry 5 * i + j is parameter i at the j-th
// value. Two lists from the same plug-in can therefore be compared entry by entry. It leaves every
// parameter at 1.
std::vector<std::string> allDisplays(host::HostedPlugin& plugin) {
    std::vector<std::string> texts;
    for (int i = 0; i < plugin.effect()->numParams; ++i) {
        for (float v : {0.0f, 0.37f, 0.5f, 0.8125f, 1.0f}) {
            plugin.setParameter(i, v);
            texts.push_back(plugin.text(vst::effGetParamDisplay, i));
        }
    }
    return texts;
}

}  // namespace

// Takes the displays once under "C", switches to another locale, and then follows a second
// instance from creation to closing. After each phase the locale must be what it was, and the
// displays must read as they did under "C".
void checkLocale(CheckContext& context) {
    std::vector<std::string> inC;
    {
        // Set outright, so the reference texts do not depend on what ran before. The inner block
        // closes this instance before the locale is switched.
        std::setlocale(LC_ALL, "C");
        auto plugin = makeRunningInstance(context, 44100.0);
        if (!plugin) return;
        inC = allDisplays(*plugin);
    }

    const char* chosen = chooseLocale();
    // Without another locale the check still notices a plug-in that changes the setting, but the
    // displays are then compared under the same locale.
    if (!chosen) chosen = "C";
    // Taken after the switch and before the plug-in is created, so it is the state each phase has
    // to leave behind.
    const LocaleState expected = currentLocale();
    auto compare = [&](const char* phase) {
        if (!(currentLocale() == expected)) {
            context.fail(format("%s changed the locale from \"%s\" to \"%s\"", phase, expected.global.c_str(),
                                currentLocale().global.c_str()));
            // Puts the global locale back, so that a change to it is charged to the phase that
            // made it and not to those after it.
            std::setlocale(LC_ALL, chosen);
        }
    };

    auto plugin = makeInstance(context);
    // Asked before the null test, so a creation that fails is still judged for what it did to the
    // locale.
    compare("creating an instance");
    if (!plugin) return;
    plugin->setSampleRate(48000.0f);
    plugin->resume();
    compare("resume");
    const std::vector<std::string> here = allDisplays(*plugin);
    compare("the parameter texts");
    // Stops at the first difference, since a comma in place of a point would show in many displays
    // at once.
    for (std::size_t k = 0; k < here.size() && k < inC.size(); ++k)
        if (here[k] != inC[k]) {
            context.fail(format("in the locale %s a display reads \"%s\", in C \"%s\"", chosen, here[k].c_str(),
                                inC[k].c_str()));
            break;
        }
    // The texts themselves are not used; the calls are made to see whether they disturb the
    // locale.
    for (Int32 opcode :
         {vst::effGetEffectName, vst::effGetVendorString, vst::effGetProductString, vst::effGetProgramName})
        plugin->text(opcode);
    compare("the identity texts");
    std::mt19937_64 random = context.random();
    const Stereo input = programme(random, 48000.0, 9600);
    // Only the locale is compared after this, not the sound, though render is given the findings
    // and may add to them.
    for (Width width : {Width::single, Width::dual}) {
        RenderSettings settings;
        settings.width = width;
        render(*plugin, input, settings, context.findings, "locale");
    }
    compare("processing");
    plugin->suspend();
    // Destroys the instance now and not at the end of the function, so that closing it comes
    // before the last comparison.
    plugin.reset();
    compare("closing the instance");
}

}  // namespace validate
