// `alloc::wtf8::Wtf8Buf`: owned, growable WTF-8, and the counted forms of
// borrowed WTF-8.
#pragma once

#include <alloc/boxed.hpp>
#include <alloc/rc.hpp>
#include <alloc/string.hpp>
#include <alloc/sync.hpp>
#include <alloc/vec.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <core/wtf8.hpp>

namespace alloc::wtf8 {

using ::core::wtf8::Wtf8;

class Wtf8Buf {
    ::alloc::vec::Vec<u8> bytes_;
    // True only when the bytes are known to hold no surrogate; false means
    // this has not been established.
    bool proven_utf8_;

    Wtf8Buf(::alloc::vec::Vec<u8>&& b, bool proven) : bytes_(static_cast<::alloc::vec::Vec<u8>&&>(b)), proven_utf8_(proven) {}
    friend struct ::core::wtf8::Wtf8;

public:
    Wtf8Buf() : proven_utf8_(true) {}

    // Joins surrogate pairs into four-byte characters and stores every
    // other surrogate in the three-byte form. Capacity starts at the unit
    // count (no allocation for none).
    static Wtf8Buf from_wide(core::Slice<u16> units);
    // Takes over a boxed slice (pointer and length) of WTF-8 bytes:
    // capacity = length, not proven UTF-8.
    static Wtf8Buf from_box(::alloc::boxed::Box<u8[]> b);

    // Appends the 1- to 4-byte generalized UTF-8 form of any code point,
    // surrogates included, without joining it to a preceding high
    // surrogate and without touching the flag: the caller keeps both right.
    void push_code_point_unchecked(u32 cp);

    // The bytes as a String when they hold no surrogate; otherwise the
    // buffer comes back unchanged.
    core::result::Result<::alloc::string::String, Wtf8Buf> into_string();
    // Each surrogate's three bytes overwritten by U+FFFD in place: same
    // length, same block.
    ::alloc::string::String into_string_lossy();

    Wtf8 as_slice() const { return Wtf8{bytes_.as_ptr(), bytes_.len()}; }
    bool proven_utf8() const { return proven_utf8_; }
    usize len() const { return bytes_.len(); }
    usize capacity() const { return bytes_.capacity(); }
};
static_assert(sizeof(Wtf8Buf) == 32);

}  // namespace alloc::wtf8

// A counted block {strong, weak, bytes} holding WTF-8: the block pointer
// and the byte count. The Rc counts are plain, the Arc counts atomic.
template <>
class alloc::rc::Rc<::core::wtf8::Wtf8> {
    u8* block_;
    usize len_;
    Rc(u8* b, usize n) : block_(b), len_(n) {}
    friend struct ::core::wtf8::Wtf8;

public:
    Rc(const Rc& o) : block_(o.block_), len_(o.len_) { detail::count_inc(reinterpret_cast<usize*>(block_)); }
    Rc(Rc&& o) : block_(o.block_), len_(o.len_) { o.block_ = nullptr; }
    Rc& operator=(const Rc&) = delete;
    ~Rc();
    ::core::wtf8::Wtf8 as_wtf8() const { return {block_ + 16, len_}; }
    usize strong_count() const { return reinterpret_cast<const usize*>(block_)[0]; }
    usize weak_count() const { return reinterpret_cast<const usize*>(block_)[1]; }
    const void* block() const { return block_; }
};

template <>
class alloc::sync::Arc<::core::wtf8::Wtf8> {
    u8* block_;
    usize len_;
    Arc(u8* b, usize n) : block_(b), len_(n) {}
    friend struct ::core::wtf8::Wtf8;

public:
    Arc(const Arc& o) : block_(o.block_), len_(o.len_) { detail::count_inc(reinterpret_cast<usize*>(block_)); }
    Arc(Arc&& o) : block_(o.block_), len_(o.len_) { o.block_ = nullptr; }
    Arc& operator=(const Arc&) = delete;
    ~Arc();
    ::core::wtf8::Wtf8 as_wtf8() const { return {block_ + 16, len_}; }
    usize strong_count() const { return __atomic_load_n(reinterpret_cast<usize*>(block_), __ATOMIC_ACQUIRE); }
    const void* block() const { return block_; }
};

// Proven UTF-8: the text Display (padded). Otherwise the WTF-8 Display.
KELM_FMT_FORM(core::fmt::Display, ::alloc::wtf8::Wtf8Buf);
