// The CPU-feature cache that compiled code reads directly: three 64-bit
// words; word k holds features 63k .. 63k + 62 in bits 0..62, and bit 63 is
// set once the word is filled. All three are 0 before detection.
//
// A reader loads the word of its feature; when bit 63 is clear it calls
// detect_and_initialize, then tests the feature's bit. Several threads may
// detect at once: each computes and stores the same words, so no lock is
// needed, and a reader that sees the filled marker sees the whole word.
#pragma once

#include <atomic>

#include <core/primitive.hpp>

namespace vesk_detect::detect::cache {

using ::core::u64;

inline constexpr u64 FILLED = u64{1} << 63;

extern std::atomic<u64> CACHE[3];

// Computes the features from the kernel's hardware-capability words,
// stores the cache and returns the feature bits (without the marker).
u64 detect_and_initialize();

// The same, with the capability source given: `getauxval` stands for the C
// library's and `auxv_path` for "/proc/self/auxv" (read when both words
// are 0).
u64 detect_and_initialize_with(unsigned long (*getauxval)(unsigned long), const char* auxv_path);

}  // namespace vesk_detect::detect::cache
