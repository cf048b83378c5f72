// Text in the settings store: a memory's name keeps its characters, also those
// beyond ASCII and beyond the Windows code page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/Registry.h"

namespace {

// Stores names as UTF-8 bytes with a closing zero, next to a binary value, and reads both back
// from the system's registry after each write. The rounds share one key, so each must overwrite
// the values of the round before.
std::vector<std::uint8_t> terminated(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

TEST(SettingsText, UnicodeNamesComeBackAsTheyWereStored) {
    const char* key = "SOFTWARE\\Orvo-sound\\ORVWD1-test\\Text";
    os::Registry& registry = os::systemRegistry();
    // Clears what an interrupted run may have left under the key.
    registry.removeKey(key);
    // Characters of one to four UTF-8 bytes, and an empty name, stored as the closing zero alone.
    const std::string names[] = {"Kick", "\xCE\xA9mega Bus", "\xE9\x9F\xB3\xE6\xA5\xBD \xF0\x9F\xA5\x81", ""};
    for (const std::string& name : names) {
        ASSERT_EQ(registry.setValues(key, {{"name", os::ValueType::string, terminated(name)},
                                           {"param  0", os::ValueType::binary, {0, 0, 0x80, 0x3F}}}),
                  0)
            << name;
        std::vector<os::RegistryValue> values;
        ASSERT_EQ(registry.getValues(key, values), 0) << name;
        const os::RegistryValue* stored = os::findValue(values, "name");
        ASSERT_NE(stored, nullptr) << name;
        EXPECT_EQ(stored->type, os::ValueType::string);
        EXPECT_EQ(stored->data, terminated(name)) << name;
        const os::RegistryValue* binary = os::findValue(values, "param  0");
        ASSERT_NE(binary, nullptr);
        // The data begins with zeros, so treating it as text would cut it short.
        EXPECT_EQ(binary->data, (std::vector<std::uint8_t>{0, 0, 0x80, 0x3F}));
    }
    registry.removeKey(key);
}

}  // namespace
