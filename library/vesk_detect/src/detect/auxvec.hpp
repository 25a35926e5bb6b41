// The kernel's hardware-capability words: from getauxval, or from the
// auxiliary-vector file when getauxval gives 0 for both.
#pragma once

#include <core/primitive.hpp>

namespace vesk_detect::detect::auxvec {

using ::core::u64;
using ::core::usize;

inline constexpr u64 AT_HWCAP_KEY = 16;
inline constexpr u64 AT_HWCAP2_KEY = 26;

struct AuxVec {
    u64 hwcap;
    u64 hwcap2;
};

AuxVec auxv(unsigned long (*getauxval_fn)(unsigned long), const char* auxv_path);

// Walks (key, value) word pairs of an auxiliary vector read as bytes; a
// trailing partial word reads as zero bytes. Both words are 0 when key 16
// is missing.
AuxVec parse_auxv(const u8* bytes, usize len);

}  // namespace vesk_detect::detect::auxvec
