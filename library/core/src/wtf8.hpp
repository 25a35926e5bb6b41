// `core::wtf8::Wtf8`: UTF-8 extended to hold unpaired UTF-16 surrogates, so
// that any sequence of 16-bit units survives a round trip through bytes.
//
// Every character is UTF-8; a surrogate U+D800..U+DFFF is stored as its
// generalized three-byte form ED, 80 | (s >> 6 & 3F), 80 | (s & 3F), whose
// second byte is A0..BF. A surrogate pair of the 16-bit input is always one
// four-byte character; only unpaired surrogates take the three-byte form.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

// The owning and counted forms live in the heap layer; the operations below
// that make them are defined there (include <alloc/wtf8.hpp> to call them).
namespace alloc::borrow {
template <class B>
class Cow;
}  // namespace alloc::borrow
namespace alloc::wtf8 {
class Wtf8Buf;
}  // namespace alloc::wtf8
namespace alloc::rc {
template <class T>
class Rc;
}  // namespace alloc::rc
namespace alloc::sync {
template <class T>
class Arc;
}  // namespace alloc::sync

namespace core::wtf8 {

struct Wtf8CodePoints;
struct EncodeWide;

// Borrowed WTF-8 bytes (the reference itself).
struct Wtf8 {
    const u8* ptr;
    usize len;

    // Precondition: the bytes are well-formed WTF-8.
    static Wtf8 from_bytes_unchecked(core::Slice<u8> b) { return {b.ptr, b.len}; }
    core::Slice<u8> as_bytes() const { return {ptr, len}; }

    // Index of the first surrogate at or after `from` and its code unit in
    // `*unit`, or none.
    core::option::Option<usize> next_surrogate(usize from, u16* unit) const;

    Wtf8CodePoints code_points() const;
    EncodeWide encode_wide() const;

    // Borrowed when there is no surrogate; else a copy of the same length
    // with U+FFFD (also three bytes) in place of each surrogate.
    ::alloc::borrow::Cow<Str> to_string_lossy() const;
    // An exact-size copy (the empty slice allocates nothing).
    ::alloc::wtf8::Wtf8Buf to_owned() const;
    // Empties `target` and appends the bytes, reusing its block when it is
    // large enough.
    void clone_into(::alloc::wtf8::Wtf8Buf& target) const;
    // A counted block {strong 1, weak 1, bytes} of size len + 16 rounded up
    // to 8, alignment 8.
    ::alloc::rc::Rc<Wtf8> into_rc() const;
    ::alloc::sync::Arc<Wtf8> into_arc() const;
};
static_assert(sizeof(Wtf8) == 16);

// The code points (surrogates included) of the remaining bytes.
struct Wtf8CodePoints {
    const u8* ptr;
    const u8* end;

    bool next(u32* cp);
    Wtf8 as_wtf8() const { return {ptr, static_cast<usize>(end - ptr)}; }
};

// The 16-bit units of the remaining bytes; `extra` holds the low surrogate
// still owed after the high one of a supplementary character (0 when none).
struct EncodeWide {
    Wtf8CodePoints code_points;
    u16 extra;

    bool next(u16* unit);

    // One unit in the Debug list: a character as char Debug, a surrogate
    // as 0x and four upper-case hex digits.
    struct CodeUnit {
        u16 unit;
    };
};

inline Wtf8CodePoints Wtf8::code_points() const { return {ptr, ptr + len}; }
inline EncodeWide Wtf8::encode_wide() const { return {code_points(), 0}; }

}  // namespace core::wtf8

// Without surrogates: padded like text. With surrogates: run by run, each
// surrogate as U+FFFD, without padding.
KELM_FMT_FORM(core::fmt::Display, ::core::wtf8::Wtf8);
// Quoted; runs escaped as text Debug escapes them, each surrogate as
// \u{...} with lower-case hex digits.
KELM_FMT_FORM(core::fmt::Debug, ::core::wtf8::Wtf8);
// Wtf8CodePoints("...") in the one-field tuple shape.
KELM_FMT_FORM(core::fmt::Debug, ::core::wtf8::Wtf8CodePoints);
// EncodeWide([...]): characters as char Debug, surrogates as 0xXXXX.
KELM_FMT_FORM(core::fmt::Debug, ::core::wtf8::EncodeWide);
KELM_FMT_FORM(core::fmt::Debug, ::core::wtf8::EncodeWide::CodeUnit);
