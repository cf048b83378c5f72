// How the entry point is made visible to hosts. Older hosts look for "main",
// newer ones for "VSTPluginMain"; the build exports the one function under
// both names (a linker alias), and nothing else.
#pragma once

#include "platform/vst/VstInterface.h"

#if defined(_WIN32)
#define VST_EXPORT __declspec(dllexport)
#else
#define VST_EXPORT __attribute__((visibility("default")))
#endif
