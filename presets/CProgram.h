// One program: a name and the twelve normalised parameter values.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace presets {

constexpr int kNumParameters = 12;
constexpr int kNumPrograms = 24;  // the working program and the list; a bank holds them all
constexpr int kProgramNameBytes = 25;  // 24 characters and the terminator
constexpr int kMaxProgramNameLength = kProgramNameBytes - 1;

/** Limits a normalised value to 0..1; anything that is not a number counts as 0. */
inline float clampNormalised(float value) {
    if (!(value >= 0.0f)) return 0.0f;  // also catches NaN
    if (value > 1.0f) return 1.0f;
    return value;
}

class CProgram {
public:
    CProgram();
    virtual ~CProgram() = default;

    /** Clears the whole name field, then keeps at most the first 24 characters. */
    virtual void setName(const char* text);
    /** Copies the name and its terminator into a buffer of at least 25 bytes. */
    virtual void getName(char* text) const;
    /** Ignores indices above 11; the value is limited to 0..1. [any thread] */
    virtual void setValue(std::uint32_t index, float value);
    /** The stored value, or -1 for an index above 11. [any thread] */
    virtual float getValue(std::uint32_t index) const;

    const char* name() const { return nameField.data(); }

private:
    std::array<char, kProgramNameBytes> nameField{};
    // A parameter may be recorded from the host's automation thread while the
    // user-interface thread reads the program, so each value is one atomic word.
    std::array<std::atomic<float>, kNumParameters> values;
    static_assert(std::atomic<float>::is_always_lock_free);
};

}  // namespace presets
