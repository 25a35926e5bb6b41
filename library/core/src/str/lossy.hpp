// `core::str::lossy::Utf8Chunks`: possibly invalid bytes as runs of valid
// text, each followed by at most one invalid sequence of 1 to 3 bytes.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::str::lossy {

// Either part may be empty, never both.
struct Utf8Chunk {
    Str valid;
    core::Slice<u8> invalid;
};

struct Utf8Chunks {
    // The bytes not yet returned.
    const u8* source;
    usize len;

    static Utf8Chunks of(core::Slice<u8> bytes) { return {bytes.ptr, bytes.len}; }
    core::option::Option<Utf8Chunk> next();
};
static_assert(sizeof(Utf8Chunks) == 16);

// Bytes shown as quoted, escaped text: valid runs with the text escapes,
// each invalid byte as \xHH (upper-case).
struct Debug {
    core::Slice<u8> bytes;
};

}  // namespace core::str::lossy

template <>
struct core::fmt::Debug<::core::str::lossy::Debug> {
    static bool fmt(const void* value, Formatter& f);
};
// Utf8Chunks { source: "..." } with the remaining bytes in the quoted form.
template <>
struct core::fmt::Debug<::core::str::lossy::Utf8Chunks> {
    static bool fmt(const void* value, Formatter& f);
};
