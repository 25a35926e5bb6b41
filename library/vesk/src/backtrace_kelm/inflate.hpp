// The zlib inflater of the symbolizer: compressed debug sections are
// inflated in one call into a buffer of their announced size.
#pragma once

#include <core/primitive.hpp>

namespace vesk::backtrace_kelm::inflate {

// Inflates `in` as exactly one zlib stream (a header without a preset
// dictionary, deflate blocks, the Adler-32 of the output) into `out`, used
// as the whole output. True exactly when the stream is complete and
// correct, every input byte is consumed and `out` is filled exactly; on
// false the contents of `out` are unspecified. Never reads or writes
// outside the two slices, whatever the input holds.
bool zlib_exact(const u8* in, usize in_len, u8* out, usize out_len);

// Adler-32 of `len` bytes continuing from `adler` (1 for a fresh sum).
u32 adler32(u32 adler, const u8* p, usize len);

}  // namespace vesk::backtrace_kelm::inflate
