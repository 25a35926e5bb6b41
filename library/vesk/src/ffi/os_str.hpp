// `vesk::ffi::os_str::OsString` and `OsStr`: the owned and borrowed strings
// of the operating system (file names, paths, environment variables,
// arguments). On this platform any bytes, with no encoding guarantee; only
// the operations below look at UTF-8 validity or character boundaries.
#pragma once

#include <alloc/boxed.hpp>
#include <alloc/vec.hpp>
#include <core/fmt.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/option/debug.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <core/str/error.hpp>
#include <vesk/sys/os_str/bytes.hpp>

namespace vesk::ffi::os_str {

class OsString;
struct Display;
struct SplitAt;

// Borrowed: the reference itself (pointer and length travel together).
struct OsStr {
    ::vesk::sys::os_str::bytes::Slice inner;

    static OsStr new_(core::Slice<u8> bytes) { return OsStr{{bytes}}; }
    static OsStr new_(core::Str text) { return OsStr{{{text.ptr, text.len}}}; }
    core::Slice<u8> as_encoded_bytes() const { return inner.inner; }
    usize len() const { return inner.inner.len; }
    bool is_empty() const { return inner.inner.len == 0; }

    // The bytes before and from `index`; panics with "byte index {} is not
    // an OsStr boundary" where the index may not split the string (inside
    // a character, between two invalid non-ASCII bytes, past the end).
    SplitAt split_at(usize index, const core::panic::location::Location* loc) const;
    core::option::Option<SplitAt> split_at_checked(usize index) const;

    // Fresh strings of exactly the same length with only ASCII letters
    // changed.
    OsString to_ascii_lowercase() const;
    OsString to_ascii_uppercase() const;

    // The bytes as text when they are valid UTF-8.
    core::result::Result<core::Str, core::str::error::Utf8Error> to_str() const;

    // The lossy, padded Display form.
    Display display() const;
};
static_assert(sizeof(OsStr) == 16);

struct SplitAt {
    OsStr first;
    OsStr second;
};

class OsString {
    ::vesk::sys::os_str::bytes::Buf inner_;

public:
    OsString() = default;
    static OsString from_vec(::alloc::vec::Vec<u8> v) {
        OsString s;
        s.inner_.inner = static_cast<::alloc::vec::Vec<u8>&&>(v);
        return s;
    }
    ::alloc::vec::Vec<u8> into_vec() { return static_cast<::alloc::vec::Vec<u8>&&>(inner_.inner); }
    const ::vesk::sys::os_str::bytes::Buf& as_inner() const { return inner_; }

    OsStr as_os_str() const { return OsStr{{inner_.inner.as_slice()}}; }
    usize len() const { return inner_.inner.len(); }
    usize capacity() const { return inner_.inner.capacity(); }
    void push(OsStr s) { inner_.inner.extend_from_slice(s.as_encoded_bytes()); }

    // The bytes in an exactly sized block (released, pointer 1, when empty).
    ::alloc::boxed::Box<OsStr> into_boxed_os_str();

    // Text sink: appends the text's bytes with amortised growth; never fails.
    bool write_str(core::Str s);
    bool write_fmt(core::fmt::Arguments a) {
        return core::fmt::write(this, &core::fmt::write_vtable<OsString>, a);
    }
};
static_assert(sizeof(OsString) == 24);

// What display() returns: the string shown lossily.
struct Display {
    OsStr inner;
};

}  // namespace vesk::ffi::os_str

// `Box<OsStr>`: the pointer and length of an exactly sized block.
template <>
class alloc::boxed::Box<::vesk::ffi::os_str::OsStr> {
    Box<u8[]> bytes_;

public:
    explicit Box(Box<u8[]>&& b) : bytes_(static_cast<Box<u8[]>&&>(b)) {}
    ::vesk::ffi::os_str::OsStr as_os_str() const { return ::vesk::ffi::os_str::OsStr::new_(bytes_.as_slice()); }
    usize len() const { return bytes_.len(); }
};

// The Display form of the platform bytes (lossy, padded).
KELM_FMT_FORM(core::fmt::Display, ::vesk::ffi::os_str::Display);
// The Debug form of the platform bytes (quoted, invalid bytes as \xHH).
KELM_FMT_FORM(core::fmt::Debug, ::vesk::ffi::os_str::Display);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::ffi::os_str::OsStr);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::ffi::os_str::OsString);
KELM_FMT_FORM(core::fmt::Debug, const ::vesk::ffi::os_str::OsStr*);
KELM_FMT_FORM(core::fmt::Debug, const ::vesk::ffi::os_str::OsString*);
KELM_FMT_FORM(core::fmt::Debug, const ::vesk::ffi::os_str::OsString* const*);

namespace core::fmt {
// Some(...) or None for a borrowed OS string behind one or two references.
extern template struct Debug<::core::option::Option<::vesk::ffi::os_str::OsStr>>;
extern template struct Debug<::core::option::Option<const ::vesk::ffi::os_str::OsStr*>>;
}  // namespace core::fmt
