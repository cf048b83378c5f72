// Where there is no registry: the settings store's files themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/os/Registry.h"
#include "tests/os/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Runs the file-backed settings store in a temporary folder and inspects the files it writes.
// XDG_CONFIG_HOME is redirected before the store is used and restored afterwards, so the user's
// own settings stay untouched. A key loses its SOFTWARE part and becomes a file path; 0 means
// success, and a damaged file yields an error and no values.
struct SettingsFiles : ::testing::Test {
    fs::path folder = testfolder::uniqueTempFolder("settings-files");
    std::string previous;
    void SetUp() override {
        // Copied before setenv, which may invalidate the pointer getenv returned. If previous
        // stays empty, TearDown unsets the variable.
        if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) previous = xdg;
        fs::remove_all(folder);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    void TearDown() override {
        if (previous.empty()) unsetenv("XDG_CONFIG_HOME");
        else setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
        fs::remove_all(folder);
    }
};

TEST_F(SettingsFiles, OneFilePerKeyUnderTheConfigurationFolder) {
    os::Registry& registry = os::systemRegistry();
    ASSERT_EQ(registry.setValues("SOFTWARE\\Orvo-sound\\ORVWD1\\MemoA",
                                 {{"param  0", os::ValueType::binary, {0, 0, 0x80, 0x3F}}}),
              0);
    EXPECT_TRUE(fs::is_regular_file(folder / "Orvo-sound" / "ORVWD1" / "MemoA"));
    ASSERT_EQ(registry.setValues("SOFTWARE\\Orvo-sound\\ORVWD1\\MemoA", {{"name", os::ValueType::string, {'A', 0}}}), 0);
    std::vector<os::RegistryValue> values;
    ASSERT_EQ(registry.getValues("SOFTWARE\\Orvo-sound\\ORVWD1\\MemoA", values), 0);
    EXPECT_EQ(values.size(), 2u) << "a later write keeps the values it does not name";

    EXPECT_NE(registry.setValues("SOFTWARE\\..\\..\\escape", {}), 0) << "a key never leads out of the folder";
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escape"));
}

TEST_F(SettingsFiles, ADamagedFileHoldsNoValues) {
    os::Registry& registry = os::systemRegistry();
    ASSERT_EQ(registry.setValues("SOFTWARE\\Orvo-sound\\ORVWD1\\MemoB",
                                 {{"param  1", os::ValueType::binary, {1, 2, 3, 4}}}),
              0);
    const fs::path file = folder / "Orvo-sound" / "ORVWD1" / "MemoB";
    const auto size = fs::file_size(file);
    // Even one byte cut from the end must be noticed. Each resize shortens the same file further.
    for (const auto length : {size - 1, size / 2, decltype(size){3}}) {
        fs::resize_file(file, length);
        std::vector<os::RegistryValue> values;
        EXPECT_NE(registry.getValues("SOFTWARE\\Orvo-sound\\ORVWD1\\MemoB", values), 0) << length;
        EXPECT_TRUE(values.empty()) << length;
    }
    // Header and closing line are right here, so the refusal comes from 0g, which is not a
    // hexadecimal byte.
    std::ofstream(file) << "orvo-settings 1\nbinary\tparam  1\t0g\nend\n";
    std::vector<os::RegistryValue> values;
    EXPECT_NE(registry.getValues("SOFTWARE\\Orvo-sound\\ORVWD1\\MemoB", values), 0);
}

}  // namespace
