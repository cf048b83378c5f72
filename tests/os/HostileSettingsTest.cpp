// A host's plug-in scan creates an instance of every plug-in, and each of our
// instances reads the meter preferences: whatever stands where that file
// should be, creation must come back at once, with the defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/os/Registry.h"
#include "presets/SettingsKeys.h"
#include "tests/os/TempFolder.h"
#include "tools/host/HostedPlugin.h"

namespace {

namespace fs = std::filesystem;

// Puts a FIFO, a link to an endless device, a folder and a huge file in turn where the preferences
// belong, and creates a plug-in instance over each through the host loader. The instance must come
// up with its 12 parameters. What is not a regular file must keep its type, while the huge file
// must give way to a small one holding four values. The library is opened once and outlives the
// instances made from it.
TEST(HostileSettings, InstancesAreCreatedWhateverStandsInPlaceOfThePreferences) {
    host::LoadedLibrary library;
    ASSERT_TRUE(library.open(WARMDIAL_PLUGIN_PATH)) << library.error();
    const fs::path root = testfolder::uniqueTempFolder("hostile");
    const struct {
        const char* what;
        bool replacedByDefaults;  // false: left exactly as it was
    } cases[] = {{"fifo", false}, {"link to /dev/zero", false}, {"folder", false}, {"100 MB file", true}};
    for (const auto& c : cases) {
        // The pointer difference is the case's index, 0 to 3, so each case has a settings folder
        // of its own.
        const fs::path config = root / std::to_string(&c - cases);
        const fs::path file = config / "Orvo-sound" / "ORVWD1" / "Preferences";
        fs::create_directories(file.parent_path());
        const std::string what = c.what;
        if (what == "fifo") {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        }
        if (what == "link to /dev/zero") {
            ASSERT_EQ(symlink("/dev/zero", file.c_str()), 0);
        }
        if (what == "folder") fs::create_directories(file);
        if (what == "100 MB file") {
            std::FILE* huge = std::fopen(file.c_str(), "wb");
            ASSERT_NE(huge, nullptr);
            ASSERT_EQ(ftruncate(fileno(huge), 100 * 1000 * 1000), 0);
            std::fclose(huge);
        }
        // symlink_status does not follow links, so the second case records a link and not the
        // device behind it.
        const fs::file_status before = fs::symlink_status(file);
        // Must be set before the instance is created, or it would look in the previous folder.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);

        std::string error;
        auto plugin = host::HostedPlugin::create(library, {}, &error);
        ASSERT_TRUE(plugin) << c.what << ": " << error;
        EXPECT_EQ(plugin->effect()->numParams, 12) << c.what;
        // The instance is destroyed first, so the checks also cover anything its destruction does
        // to the file.
        plugin.reset();

        std::vector<os::RegistryValue> values;
        if (c.replacedByDefaults) {
            EXPECT_EQ(os::systemRegistry().getValues(presets::kPreferencesKey, values), 0) << c.what;
            EXPECT_EQ(values.size(), 4u) << c.what;
            EXPECT_LT(fs::file_size(file), 1000u) << c.what;
        } else {
            EXPECT_EQ(fs::symlink_status(file).type(), before.type()) << c.what << " is left alone";
        }
    }
    fs::remove_all(root);
}

}  // namespace
