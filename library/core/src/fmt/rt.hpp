// Binary records of a format request, shared with compiled code.
//
// This header fixes layouts only; the walker, the padding routines and the
// format-string builder live beside it.
#pragma once

#include <core/primitive.hpp>

namespace core::num::imp::fmt {
struct Formatted;
}
namespace core::panicking {
struct DebugObject;
}

namespace core::fmt {

struct Formatter;
namespace builders {
struct DebugStruct;
struct DebugTuple;
struct DebugList;
struct DebugSet;
struct DebugMap;
}  // namespace builders

// A formatting function: (value pointer, formatter) -> one-bit result,
// true meaning `core::fmt::Error`.
using FormatFn = bool (*)(const void* value, Formatter& f);

// One element of the argument array. A CountArgument is the same two words
// with `value` null and the count in the low 16 bits of the second word.
struct FormatArgument {
    const void* value;
    FormatFn formatter;
};
static_assert(sizeof(FormatArgument) == 16);

// A format request: template pointer and argument-array pointer; an odd
// second word is the no-placeholder form ((text length << 1) | 1) with the
// first word pointing at the text.
struct Arguments {
    const u8* template_;
    usize args;  // const FormatArgument*, or (len << 1) | 1
};
static_assert(sizeof(Arguments) == 16);

// The no-placeholder form of a request: the text pointer and
// (length << 1) | 1.
KELM_INLINE Arguments static_text(const u8* text, usize len) { return Arguments{text, (len << 1) | 1}; }
template <usize N>
KELM_INLINE Arguments static_text(const char (&lit)[N]) {
    return static_text(reinterpret_cast<const u8*>(lit), N - 1);
}

inline constexpr u32 OPT_FILL_MASK = 0x001FFFFF;
inline constexpr u32 OPT_PLUS = 0x00200000;
inline constexpr u32 OPT_MINUS = 0x00400000;
inline constexpr u32 OPT_ALTERNATE = 0x00800000;
inline constexpr u32 OPT_ZERO_PAD = 0x01000000;
inline constexpr u32 OPT_DEBUG_LOWER_HEX = 0x02000000;
inline constexpr u32 OPT_DEBUG_UPPER_HEX = 0x04000000;
inline constexpr u32 OPT_HAS_WIDTH = 0x08000000;
inline constexpr u32 OPT_HAS_PRECISION = 0x10000000;
inline constexpr u32 OPT_ALIGN_MASK = 0x60000000;
inline constexpr u32 OPT_ALIGN_SHIFT = 29;
inline constexpr u32 DEFAULT_OPTIONS = 0x60000020;

enum class PadAlign : u8 { Left = 0, Right = 1, Center = 2, Unset = 3 };

struct FormattingOptions {
    u32 option_bits;
    u16 width;
    u16 precision;

    // The fill character (low 21 bits of option_bits).
    KELM_EXPORTED_INLINE u32 get_fill() const { return option_bits & OPT_FILL_MASK; }
};
static_assert(sizeof(FormattingOptions) == 8);

// `core::fmt::Write` dispatch table: [destructor, size, alignment,
// write_str, write_char, write_fmt].
struct WriteVTable {
    void (*drop)(void*);
    usize size;
    usize align;
    bool (*write_str)(void* self, Str text);
    bool (*write_char)(void* self, u32 c);
    bool (*write_fmt)(void* self, Arguments args);
};
static_assert(sizeof(WriteVTable) == 48);

// The sink as an interface object, then the options of one placeholder.
struct Formatter {
    void* sink;
    const WriteVTable* sink_vtable;
    FormattingOptions options;

    // Operations (library/core/src/fmt/mod.cpp, builders.cpp). Each returns
    // true for `core::fmt::Error`.
    // Straight to the sink, options not applied; inline, as every form
    // ends in them.
    KELM_EXPORTED_INLINE bool write_str(Str text) { return sink_vtable->write_str(sink, text); }
    KELM_EXPORTED_INLINE bool write_char(u32 c) { return sink_vtable->write_char(sink, c); }
    bool write_fmt(Arguments args);
    KELM_EXPORTED_INLINE u32 fill() const { return options.option_bits & OPT_FILL_MASK; }
    bool alternate() const { return (options.option_bits & OPT_ALTERNATE) != 0; }

    // Text with precision truncation, width, fill and alignment.
    bool pad(Str text);
    // An integer whose digits are rendered; prefix shown under '#'.
    bool pad_integral(bool is_nonnegative, Str prefix, Str digits);
    // A number handed over as sign plus parts.
    bool pad_formatted_parts(const ::core::num::imp::fmt::Formatted& formatted);

    builders::DebugStruct debug_struct(Str name);
    builders::DebugTuple debug_tuple(Str name);
    builders::DebugList debug_list();
    builders::DebugSet debug_set();
    builders::DebugMap debug_map();

    // One-call forms with the output of the matching builder sequence.
    using DebugObject = ::core::panicking::DebugObject;
    bool debug_struct_field1_finish(Str name, Str n1, DebugObject v1);
    bool debug_struct_field2_finish(Str name, Str n1, DebugObject v1, Str n2, DebugObject v2);
    bool debug_struct_field3_finish(Str name, Str n1, DebugObject v1, Str n2, DebugObject v2, Str n3,
                                    DebugObject v3);
    bool debug_struct_field4_finish(Str name, Str n1, DebugObject v1, Str n2, DebugObject v2, Str n3,
                                    DebugObject v3, Str n4, DebugObject v4);
    bool debug_struct_field5_finish(Str name, Str n1, DebugObject v1, Str n2, DebugObject v2, Str n3,
                                    DebugObject v3, Str n4, DebugObject v4, Str n5, DebugObject v5);
    // Panics (equality assertion) when the slices differ in length.
    bool debug_struct_fields_finish(Str name, Slice<Str> names, Slice<DebugObject> values);
    bool debug_tuple_field1_finish(Str name, DebugObject v1);
    bool debug_tuple_field2_finish(Str name, DebugObject v1, DebugObject v2);
    bool debug_tuple_field3_finish(Str name, DebugObject v1, DebugObject v2, DebugObject v3);
    bool debug_tuple_field4_finish(Str name, DebugObject v1, DebugObject v2, DebugObject v3, DebugObject v4);
    bool debug_tuple_field5_finish(Str name, DebugObject v1, DebugObject v2, DebugObject v3, DebugObject v4,
                                   DebugObject v5);
    bool debug_tuple_fields_finish(Str name, Slice<DebugObject> values);
};
static_assert(sizeof(Formatter) == 24);

}  // namespace core::fmt
