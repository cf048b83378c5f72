// Where the plug-in keeps its settings in the system's settings store.
#pragma once

namespace presets {

constexpr const char* kSettingsRoot = "SOFTWARE\\Orvo-sound\\ORVWD1";
constexpr const char* kMemoAKey = "SOFTWARE\\Orvo-sound\\ORVWD1\\MemoA";
constexpr const char* kMemoBKey = "SOFTWARE\\Orvo-sound\\ORVWD1\\MemoB";
constexpr const char* kPreferencesKey = "SOFTWARE\\Orvo-sound\\ORVWD1\\Preferences";

}  // namespace presets
