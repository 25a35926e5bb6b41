// `alloc::string::String`: owned, growable UTF-8 text {capacity, pointer,
// length}, the byte vector with the invariant that bytes [0, length) are
// valid UTF-8. The empty String owns nothing and points at address 1.
#pragma once

#include <alloc/boxed.hpp>
#include <alloc/collections/try_reserve_error.hpp>
#include <alloc/vec.hpp>
#include <core/any.hpp>
#include <core/fmt.hpp>
#include <core/fmt/copy.hpp>
#include <core/fmt/traits.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <core/str/error.hpp>
#include <core/str/iter.hpp>

namespace alloc::borrow {
template <class B>
class Cow;
}

namespace alloc::string {

using ::alloc::collections::TryReserveError;
using ::alloc::vec::Vec;

class String;
struct FromUtf8Error;
struct FromUtf16Error;
struct Drain;
struct IntoChars;

class String {
    Vec<u8> vec_;

public:
    String() = default;
    String(String&&) = default;
    String& operator=(String&&) = default;
    String(const String&) = delete;
    String& operator=(const String&) = delete;

    static String with_capacity(usize n) { return String(Vec<u8>::with_capacity(n)); }
    // Exact-size copy of the text (capacity 0 when empty).
    static String from(core::Str s);
    // An Owned value moves out unchanged; a Borrowed one is copied exactly.
    static String from(::alloc::borrow::Cow<core::Str>&& c);
    // Takes the boxed text over (capacity = length); nothing is copied.
    static String from(::alloc::boxed::Box<u8[]>&& b);
    // Precondition: the bytes are valid UTF-8.
    static String from_utf8_unchecked(Vec<u8> bytes) { return String(static_cast<Vec<u8>&&>(bytes)); }
    // Valid bytes become the String without copying; otherwise the vector
    // comes back inside the error.
    static core::result::Result<String, FromUtf8Error> from_utf8(Vec<u8> bytes);
    // Takes over a block of `cap` bytes whose first `len` are valid UTF-8.
    static String from_raw_parts(u8* ptr, usize len, usize cap) {
        return String(Vec<u8>::from_raw_parts(ptr, len, cap));
    }

    // Lossy conversions: each maximal invalid sequence becomes one U+FFFD.
    // Valid input comes back Borrowed, without allocating.
    static ::alloc::borrow::Cow<core::Str> from_utf8_lossy(core::Slice<u8> bytes);
    static String from_utf8_lossy_owned(Vec<u8> bytes);

    // UTF-16: strict forms fail at the first unpaired surrogate (or an odd
    // byte count); lossy forms put one U+FFFD in its place.
    static core::result::Result<String, FromUtf16Error> from_utf16(core::Slice<u16> units);
    static core::result::Result<String, FromUtf16Error> from_utf16be(core::Slice<u8> bytes);
    static core::result::Result<String, FromUtf16Error> from_utf16le(core::Slice<u8> bytes);
    static String from_utf16_lossy(core::Slice<u16> units);
    static String from_utf16be_lossy(core::Slice<u8> bytes);
    static String from_utf16le_lossy(core::Slice<u8> bytes);

    // Capacity exactly the length (0 when empty).
    String clone() const;
    // Reuses this buffer when it is large enough.
    void clone_from(const String& source);

    usize len() const { return vec_.len(); }
    bool is_empty() const { return vec_.len() == 0; }
    usize capacity() const { return vec_.capacity(); }
    const u8* as_ptr() const { return vec_.as_ptr(); }
    core::Str as_str() const { return {vec_.as_ptr(), vec_.len()}; }
    core::Slice<u8> as_bytes() const { return vec_.as_slice(); }
    // Precondition: whatever the caller writes keeps the text valid UTF-8.
    Vec<u8>& as_mut_vec() { return vec_; }
    Vec<u8> into_bytes() { return static_cast<Vec<u8>&&>(vec_); }
    // The text as boxed text (pointer, length): the buffer shrinks to the
    // length (released, pointer 1, when empty).
    ::alloc::boxed::Box<u8[]> into_boxed_str();
    bool operator==(core::Str s) const { return as_str() == s; }

    // Precondition: `s` does not point into this String (growth may move it).
    // A short text that fits (the usual sink piece) is copied inline
    // without a call; growth and long copies go out of line.
    void push_str(core::Str s) {
        usize len = vec_.len();
        if (s.len <= core::fmt::copy::SHORT_COPY_MAX && s.len <= vec_.capacity() - len) {
            core::fmt::copy::copy_short(vec_.as_mut_ptr() + len, s.ptr, s.len);
            vec_.set_len(len + s.len);
            return;
        }
        push_str_reserving(s);
    }
    // Appends the UTF-8 encoding of a scalar value.
    void push(u32 c) {
        if (c < 0x80) {
            vec_.push(static_cast<u8>(c));
            return;
        }
        u8 buf[4];
        usize n = core::fmt::encode_utf8_raw(c, buf);
        push_str(core::Str(buf, n));
    }
    // Appends several texts with one reservation.
    void extend_strs(core::Slice<core::Str> pieces);

    void clear() { vec_.clear(); }
    // Precondition: new_len is on a character boundary.
    void truncate(usize new_len) { vec_.truncate(new_len); }

    void reserve(usize additional) { vec_.reserve(additional); }
    void reserve_exact(usize additional) { vec_.reserve_exact(additional); }
    core::result::Result<core::Unit, TryReserveError> try_reserve(usize additional);
    core::result::Result<core::Unit, TryReserveError> try_reserve_exact(usize additional);

    // Removes [start, end) when the Drain is dropped. Indices out of order,
    // out of range or inside a character panic as an invalid slice does.
    Drain drain(usize start, usize end, const core::panic::location::Location* loc);
    // Consumes the String into an iterator over its characters.
    IntoChars into_chars();

    // Keeps the characters for which keep(c) is true.
    template <class F>
    void retain(F&& keep);

    // Text sink operations; they never fail (false = success).
    bool write_str(core::Str s) {
        push_str(s);
        return false;
    }
    bool write_char(u32 c) {
        push(c);
        return false;
    }
    bool write_fmt(core::fmt::Arguments a) {
        return core::fmt::write(this, &core::fmt::write_vtable<String>, a);
    }

private:
    explicit String(Vec<u8>&& v) : vec_(static_cast<Vec<u8>&&>(v)) {}
    KELM_NOINLINE void push_str_reserving(core::Str s) {
        vec_.reserve(s.len);
        if (s.len != 0) __builtin_memcpy(vec_.as_mut_ptr() + vec_.len(), s.ptr, s.len);
        vec_.set_len(vec_.len() + s.len);
    }
};
static_assert(sizeof(String) == 24);

// The bytes that failed validation, returned unchanged, and why.
struct FromUtf8Error {
    Vec<u8> bytes;
    core::str::error::Utf8Error error;

    // The bytes with one U+FFFD per invalid sequence; the vector is released.
    String into_utf8_lossy();
};

struct FromUtf16Error {
    u8 kind;  // 0 a lone surrogate, 1 an odd byte count
};

// The drained range [start, end) of `string` and the characters of it not
// yet yielded. Dropping it removes the whole range.
struct Drain {
    String* string;
    usize start;
    usize end;
    core::str::iter::Chars iter;

    Drain(String* s, usize a, usize b, core::str::iter::Chars it) : string(s), start(a), end(b), iter(it) {}
    Drain(const Drain&) = delete;
    ~Drain() noexcept(false);

    core::Str as_str() const { return iter.as_str(); }
    core::Slice<u8> as_ref() const { return {iter.start, static_cast<usize>(iter.end - iter.start)}; }
    bool next(u32* c) { return iter.next(c); }
    // With n bytes left: at least ceil(n / 4), at most n characters.
    void size_hint(usize* lower, core::option::Option<usize>* upper) const;
};

// The consuming iterator: the byte buffer {buf, cap} it owns and the not yet
// yielded bytes [ptr, end).
struct IntoChars {
    u8* buf;
    const u8* ptr;
    usize cap;
    const u8* end;

    IntoChars(u8* b, usize cap_, usize len) : buf(b), ptr(b), cap(cap_), end(b + len) {}
    IntoChars(IntoChars&& o) : buf(o.buf), ptr(o.ptr), cap(o.cap), end(o.end) { o.cap = 0; }
    IntoChars(const IntoChars&) = delete;
    ~IntoChars() noexcept(false) {
        if (cap != 0) __kelmc::__kelm_dealloc(buf, cap, 1);
    }

    core::Str as_str() const { return core::Str(ptr, static_cast<usize>(end - ptr)); }
    bool next(u32* c) {
        core::str::iter::Chars it{ptr, end};
        bool more = it.next(c);
        ptr = it.start;
        return more;
    }
};

namespace retain {
// Sets the String's length to examined - deleted when a retain pass ends,
// also when the predicate unwinds.
struct SetLenOnDrop {
    String* s;
    usize idx;
    usize del_bytes;
    ~SetLenOnDrop() noexcept(false);
};
}  // namespace retain

template <class F>
void String::retain(F&& keep) {
    usize len = vec_.len();
    retain::SetLenOnDrop guard{this, 0, 0};
    u8* p = vec_.as_mut_ptr();
    while (guard.idx < len) {
        core::str::iter::Chars it{p + guard.idx, p + len};
        u32 c;
        it.next(&c);
        usize n = static_cast<usize>(it.start - (p + guard.idx));
        if (!keep(c)) {
            guard.del_bytes += n;
        } else if (guard.del_bytes > 0) {
            __builtin_memmove(p + guard.idx - guard.del_bytes, p + guard.idx, n);
        }
        guard.idx += n;
    }
}

}  // namespace alloc::string

// The owned String's fixed payload identity (TYPE_ID_STRING).
template <>
struct core::any::Any<::alloc::string::String> {
    static TypeId type_id(const void* self);
};

namespace alloc::raw_vec {
template <>
struct TriviallyRelocatable<::alloc::string::String> : std::true_type {};
}  // namespace alloc::raw_vec

// The Display (padded) and Debug (quoted) forms of the text.
template <>
struct core::fmt::Display<::alloc::string::String> {
    static bool fmt(const void* value, Formatter& f);
};
template <>
struct core::fmt::Debug<::alloc::string::String> {
    static bool fmt(const void* value, Formatter& f);
};
// Drain("rest") and IntoChars("rest"): a tuple with the remaining text in
// its quoted form.
template <>
struct core::fmt::Debug<::alloc::string::Drain> {
    static bool fmt(const void* value, Formatter& f);
};
template <>
struct core::fmt::Debug<::alloc::string::IntoChars> {
    static bool fmt(const void* value, Formatter& f);
};
// The Display form of the contained Utf8Error.
template <>
struct core::fmt::Display<::alloc::string::FromUtf8Error> {
    static bool fmt(const void* value, Formatter& f);
};
// "invalid utf-16: lone surrogate found" / "invalid utf-16: odd number of
// bytes", padded.
template <>
struct core::fmt::Display<::alloc::string::FromUtf16Error> {
    static bool fmt(const void* value, Formatter& f);
};
