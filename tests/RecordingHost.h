// A host callback for tests that construct the effect object directly: it
// answers the version query and records every other call but the pin queries.
#pragma once

#include <vector>

#include "platform/vst/VstInterface.h"

namespace testhost {

struct Call {
    vst::Int32 opcode, index;
    float value;
    bool operator==(const Call&) const = default;
};

/** Where recordingHost writes; null records nothing. One recording at a time. */
inline std::vector<Call>* recordedCalls = nullptr;

inline vst::IntPtr VST_CALL recordingHost(vst::AEffect*, vst::Int32 opcode, vst::Int32 index, vst::IntPtr, void*,
                                          float opt) {
    if (opcode == vst::audioMasterVersion) return 2400;
    if (recordedCalls && opcode != vst::audioMasterPinConnected) recordedCalls->push_back({opcode, index, opt});
    return 0;
}

}  // namespace testhost
