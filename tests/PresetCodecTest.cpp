// The preset and bank formats, byte for byte, and what the readers refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "formats/vst2/CPresetSystemEffect.h"
#include "presets/PresetCodec.h"

namespace {

using presets::FileProblem;
using Bytes = std::vector<std::uint8_t>;

// Feeds programs from a store built with no host callback through the preset and bank encoders,
// then hands the bytes, intact or altered, to the decoders. A preset is a 5-byte identifier, a
// 24-byte name and 12 floats, 5 + 24 + 48 = 77 bytes; a bank is the identifier and 24 such 72-byte
// records, 1733 bytes. The offsets written out in the tests rest on that layout. The readers
// report through a problem code, so a test asserts that there is none before it reads names or
// values.
struct StoreWithoutHost : plugin::CPresetSystemEffect {
    StoreWithoutHost() : CPresetSystemEffect(nullptr) {}
    void processReplacing(float**, float**, vst::Int32) override {}
    void processDoubleReplacing(double**, double**, vst::Int32) override {}
    float getParameter(vst::Int32) override { return 0.0f; }
};

// Shifting the bit pattern instead of copying memory yields the file's little-endian order on a
// host of either byte order: 1.5f is 0x3FC00000 and is written as 00 00 C0 3F.
void putFloat(Bytes& bytes, std::size_t offset, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

TEST(PresetCodec, PresetOfProgramFiveByteForByte) {
    StoreWithoutHost store;
    const Bytes bytes = presets::encodePreset(store.program(5));
    ASSERT_EQ(bytes.size(), 77u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "VRDW!");
    const char name[24] = "CompressMed2";
    EXPECT_EQ(std::memcmp(bytes.data() + 5, name, 24), 0) << "the name, then zero bytes";
    // Value i starts at 29 + 4 * i, so value 2 takes bytes 37 to 40; 0.5f is 0x3F000000, lowest
    // byte first.
    const Bytes ratioBytes(bytes.begin() + 5 + 24 + 8, bytes.begin() + 5 + 24 + 12);
    EXPECT_EQ(ratioBytes, (Bytes{0x00, 0x00, 0x00, 0x3F})) << "index 2 holds 0.5, little-endian";
}

TEST(PresetCodec, BankAfterStartUp) {
    StoreWithoutHost store;
    const Bytes bytes = presets::encodeBank(&store.program(0));
    ASSERT_EQ(bytes.size(), 1733u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "VRDW7");
    // Record j starts at 5 + 72 * j, so name 11 starts at 797. The string is built from a range
    // and keeps the zero bytes, which is why the expected texts are padded to 24 characters.
    auto nameField = [&](int j) { return std::string(bytes.begin() + 5 + 72 * j, bytes.begin() + 5 + 72 * j + 24); };
    EXPECT_EQ(nameField(0), std::string("Current") + std::string(17, '\0'));
    EXPECT_EQ(nameField(11), std::string("Glue Things Together") + std::string(4, '\0'));
}

TEST(PresetCodec, RoundTrips) {
    StoreWithoutHost store;
    store.program(3).setName("exactly twenty-four char");  // fills the field, no terminator
    for (std::uint32_t i = 0; i < 12; ++i) store.program(3).setValue(i, static_cast<float>(i) / 11.0f);

    const Bytes preset = presets::encodePreset(store.program(3));
    const auto decoded = presets::decodePreset(preset.data(), preset.size());
    ASSERT_EQ(decoded.problem, FileProblem::none);
    // With all 24 bytes used the file holds no terminator, so the reader has to add one for this
    // comparison to stop.
    EXPECT_STREQ(decoded.program.name, "exactly twenty-four char");
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(decoded.program.values[i], store.program(3).getValue(i));

    const Bytes bank = presets::encodeBank(&store.program(0));
    const auto decodedBank = presets::decodeBank(bank.data(), bank.size());
    ASSERT_EQ(decodedBank.problem, FileProblem::none);
    ASSERT_EQ(decodedBank.programs.size(), 24u);
    for (int j = 0; j < 24; ++j) {
        EXPECT_STREQ(decodedBank.programs[j].name, store.program(j).name());
        for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(decodedBank.programs[j].values[i], store.program(j).getValue(i));
    }
}

TEST(PresetCodec, ReadersAcceptTheReversedIdentifierAndTheNamesOnlyLengths) {
    StoreWithoutHost store;
    Bytes preset = presets::encodePreset(store.program(7));
    // Four letters are reversed and the fifth byte stays '!', which still marks the file as a
    // preset.
    std::memcpy(preset.data(), "WDRV", 4);
    EXPECT_EQ(presets::decodePreset(preset.data(), preset.size()).problem, FileProblem::none);

    Bytes namesOnlyPreset(149, 0);
    std::memcpy(namesOnlyPreset.data(), "VRDW!Only a name", 16);
    const auto name = presets::decodePreset(namesOnlyPreset.data(), namesOnlyPreset.size());
    ASSERT_EQ(name.problem, FileProblem::none);
    EXPECT_FALSE(name.program.hasValues);
    EXPECT_STREQ(name.program.name, "Only a name");

    Bytes namesOnlyBank(4325, 0);
    std::memcpy(namesOnlyBank.data(), "VRDW7", 5);
    // Names follow each other every 24 bytes with no values between them. The last, j = 22, lands
    // at 533 and is 'W'.
    for (int j = 0; j < 23; ++j) namesOnlyBank[5 + 24 * j] = static_cast<std::uint8_t>('A' + j);
    const auto names = presets::decodeBank(namesOnlyBank.data(), namesOnlyBank.size());
    ASSERT_EQ(names.problem, FileProblem::none);
    ASSERT_EQ(names.programs.size(), 23u);
    EXPECT_STREQ(names.programs[22].name, "W");
    EXPECT_FALSE(names.programs[0].hasValues);
}

TEST(PresetCodec, ValuesAreClampedAndNonNumbersRefused) {
    StoreWithoutHost store;
    Bytes preset = presets::encodePreset(store.program(1));
    putFloat(preset, 29 + 4 * 4, 1.5f);
    putFloat(preset, 29 + 4 * 5, -3.0f);
    const auto clamped = presets::decodePreset(preset.data(), preset.size());
    ASSERT_EQ(clamped.problem, FileProblem::none);
    EXPECT_EQ(clamped.program.values[4], 1.0f);
    EXPECT_EQ(clamped.program.values[5], 0.0f);

    // Infinities could be clamped like 1.5, yet they are refused together with NaN.
    for (float poison : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()}) {
        Bytes damaged = presets::encodePreset(store.program(1));
        putFloat(damaged, 29 + 4 * 11, poison);
        EXPECT_EQ(presets::decodePreset(damaged.data(), damaged.size()).problem, FileProblem::damaged);
        Bytes bank = presets::encodeBank(&store.program(0));
        // Byte 1685 is the first value of program 23. The 23 good records before it are dropped
        // too: a bank is returned whole or not at all.
        putFloat(bank, 5 + 72 * 23 + 24, poison);  // the very last program
        const auto refused = presets::decodeBank(bank.data(), bank.size());
        EXPECT_EQ(refused.problem, FileProblem::damaged);
        EXPECT_TRUE(refused.programs.empty());
    }
}

TEST(PresetCodec, WrongAndShortFiles) {
    StoreWithoutHost store;
    const Bytes preset = presets::encodePreset(store.program(1));
    const Bytes bank = presets::encodeBank(&store.program(0));
    const auto withTail = [](Bytes bytes, std::size_t extra) {
        bytes.resize(bytes.size() + extra, 0);
        return bytes;
    };
    // Both readers get every row, which fixes the order of their checks: the identifier, then
    // preset or bank, then the length. A preset one byte short is therefore "not a bank" to the
    // bank reader but damaged to the preset reader. Input too short to hold the five identifier
    // bytes is damaged. Lengths 150 and 4326 lie one above the names-only lengths 149 and 4325.
    const struct {
        const char* what;
        Bytes bytes;
        FileProblem asPreset, asBank;
    } cases[] = {
        {"a preset", preset, FileProblem::none, FileProblem::notABank},
        {"a bank", bank, FileProblem::notAPreset, FileProblem::none},
        {"another file", Bytes{'R', 'I', 'F', 'F', 0x21, 0, 0, 0}, FileProblem::invalidIdentifier,
         FileProblem::invalidIdentifier},
        {"an empty file", Bytes{}, FileProblem::damaged, FileProblem::damaged},
        {"a bare identifier", Bytes{'V', 'R', 'D', 'W'}, FileProblem::damaged, FileProblem::damaged},
        {"a cut preset", Bytes(preset.begin(), preset.end() - 1), FileProblem::damaged, FileProblem::notABank},
        {"a cut bank", Bytes(bank.begin(), bank.begin() + 1000), FileProblem::notAPreset, FileProblem::damaged},
        {"a preset longer than any", withTail(preset, 150 - 77), FileProblem::damaged, FileProblem::notABank},
        {"a bank longer than any", withTail(bank, 4326 - 1733), FileProblem::notAPreset, FileProblem::damaged},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(presets::decodePreset(c.bytes.data(), c.bytes.size()).problem, c.asPreset) << c.what;
        EXPECT_EQ(presets::decodeBank(c.bytes.data(), c.bytes.size()).problem, c.asBank) << c.what;
    }
    EXPECT_STREQ(presets::messageFor(FileProblem::invalidIdentifier), "Error #01: Invalid preset file!");
    EXPECT_STREQ(presets::messageFor(FileProblem::notABank), "Not a bank file!");
    EXPECT_STREQ(presets::messageFor(FileProblem::notAPreset), "Error #02: Not a preset file!");
}

}  // namespace
