/*
 * Builds, converts, shares and prints WTF-8: UTF-8 in which a lone surrogate may also stand as a
 * three-byte sequence. A Wtf8Buf pairs its bytes with a flag saying whether surrogates are ruled
 * out, and its conversions to String search the bytes only when the flag is false. Borrowed text
 * has no flag, so its lossy conversion always searches. Counted copies keep two counts in front of
 * the text, and the last handle frees the block using the length it carries.
 */
#include <alloc/wtf8.hpp>

#include <alloc/borrow.hpp>
#include <core/fmt.hpp>

namespace alloc::wtf8 {

using ::alloc::string::String;
using ::alloc::vec::Vec;
using ::core::result::Err;

namespace {
KELM_INLINE bool is_surrogate(u16 u) { return u >= 0xD800 && u <= 0xDFFF; }
KELM_INLINE bool is_low_surrogate(u16 u) { return u >= 0xDC00 && u <= 0xDFFF; }
constexpr u8 REPLACEMENT[3] = {0xEF, 0xBF, 0xBD};
}  // namespace

Wtf8Buf Wtf8Buf::from_wide(core::Slice<u16> units) {
    // The flag starts true and drops at the first lone surrogate. The capacity is only a starting
    // guess, since one unit can need up to three bytes.
    Wtf8Buf b(Vec<u8>::with_capacity(units.len), true);
    for (usize i = 0; i < units.len;) {
        u16 u = units[i++];
        if (!is_surrogate(u)) {
            b.push_code_point_unchecked(u);
        } else if (u <= 0xDBFF && i < units.len && is_low_surrogate(units[i])) {
            // Each half carries ten bits above its base. For 0xD83D 0xDE00 this gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600, and i++ consumes the low half.
            b.push_code_point_unchecked(0x10000 + ((u - 0xD800u) << 10) + (units[i++] - 0xDC00u));
        } else {
            // A unit read ahead that is not a low surrogate stays for the
            // next round.
            b.push_code_point_unchecked(u);
            b.proven_utf8_ = false;
        }
    }
    return b;
}

Wtf8Buf Wtf8Buf::from_box(::alloc::boxed::Box<u8[]> box) {
    usize n;
    u8* p = box.into_raw(&n);
    // The boxed block is exactly n bytes, so n serves as both length and capacity.
    return Wtf8Buf(Vec<u8>::from_raw_parts(p, n, n), false);
}

void Wtf8Buf::push_code_point_unchecked(u32 cp) {
    u8 enc[4];
    usize n = core::fmt::encode_utf8_raw(cp, enc);
    bytes_.extend_from_slice({enc, n});
}

core::result::Result<String, Wtf8Buf> Wtf8Buf::into_string() {
    u16 unit;
    // The error case moves the whole buffer out, so the caller loses nothing. The search needs
    // somewhere to store the unit it finds, but only its presence matters here.
    if (!proven_utf8_ && as_slice().next_surrogate(0, &unit).is_some()) return Err(static_cast<Wtf8Buf&&>(*this));
    return String::from_utf8_unchecked(static_cast<Vec<u8>&&>(bytes_));
}

String Wtf8Buf::into_string_lossy() {
    if (!proven_utf8_) {
        // The pointer stays valid through the loop because U+FFFD also takes three bytes, so
        // nothing grows or moves. With "a", one surrogate and "b", the hit is at 1, bytes 1 to 3
        // are overwritten and the search resumes at 4.
        u8* p = bytes_.as_mut_ptr();
        u16 unit;
        for (auto at = as_slice().next_surrogate(0, &unit); at.is_some(); at = as_slice().next_surrogate(*at + 3, &unit))
            __builtin_memcpy(p + *at, REPLACEMENT, 3);
    }
    return String::from_utf8_unchecked(static_cast<Vec<u8>&&>(bytes_));
}

}  // namespace alloc::wtf8

namespace core::wtf8 {

using ::alloc::wtf8::Wtf8Buf;

namespace {
// A fresh counted block {1, 1, bytes}; the layout check panics for lengths
// that cannot be laid out.
u8* counted_copy(Wtf8 s) {
    ::core::alloc::layout::Layout l = ::alloc::sync::arcinner_layout_for_value_layout(1, s.len);
    u8* b = ::alloc::sync::detail::new_block(l);
    // The text starts at offset 16, after two 8-byte counts, where as_wtf8 looks for it. Empty
    // text skips the copy, so its pointer is never read.
    if (s.len != 0) __builtin_memcpy(b + 16, s.ptr, s.len);
    return b;
}
}  // namespace

::alloc::borrow::Cow<Str> Wtf8::to_string_lossy() const {
    u16 unit;
    core::option::Option<usize> at = next_surrogate(0, &unit);
    // Without surrogates the bytes are already valid UTF-8, so they are borrowed and nothing is
    // copied.
    if (at.is_none()) return ::alloc::borrow::Cow<Str>::borrowed(Str(ptr, len));
    ::alloc::string::String out = ::alloc::string::String::with_capacity(len);
    usize pos = 0;
    while (at.is_some()) {
        // pos marks the first byte not yet copied. Two surrogates in a row make this piece empty,
        // which is harmless.
        out.push_str(Str(ptr + pos, *at - pos));
        out.push(0xFFFD);
        pos = *at + 3;
        at = next_surrogate(pos, &unit);
    }
    out.push_str(Str(ptr + pos, len - pos));
    return ::alloc::borrow::Cow<Str>::owned(static_cast<::alloc::string::String&&>(out));
}

// A borrowed Wtf8 cannot say whether it was proven, so the copy starts unproven and into_string
// will search it.
Wtf8Buf Wtf8::to_owned() const { return Wtf8Buf(::alloc::vec::Vec<u8>::to_vec(as_bytes()), false); }

void Wtf8::clone_into(Wtf8Buf& target) const {
    // The old flag described the old bytes and must not outlive them: a stale true would let
    // into_string skip its search.
    target.proven_utf8_ = false;
    target.bytes_.clear();
    target.bytes_.extend_from_slice(as_bytes());
}

::alloc::rc::Rc<Wtf8> Wtf8::into_rc() const { return ::alloc::rc::Rc<Wtf8>(counted_copy(*this), len); }
::alloc::sync::Arc<Wtf8> Wtf8::into_arc() const { return ::alloc::sync::Arc<Wtf8>(counted_copy(*this), len); }

}  // namespace core::wtf8

namespace alloc::rc {
Rc<::core::wtf8::Wtf8>::~Rc() {
    if (block_ == nullptr) return;
    auto* counts = reinterpret_cast<usize*>(block_);
    // The strong handles jointly own one weak count, so it is lowered only when the last strong
    // one goes. Counts {2, 1} become {1, 1} and the block stays; {1, 1} become {0, 0} and it is
    // freed.
    if (--counts[0] != 0 || --counts[1] != 0) return;
    ::core::alloc::layout::Layout l = ::alloc::sync::detail::block_layout_rule(1, len_);
    __kelmc::__kelm_dealloc(block_, l.size, l.align);
}
}  // namespace alloc::rc

namespace alloc::sync {
Arc<::core::wtf8::Wtf8>::~Arc() {
    // Release/acquire on the strong count as for every Arc (sync.hpp), then
    // the joint weak reference.
    if (block_ == nullptr || !detail::count_dec(reinterpret_cast<usize*>(block_))) return;
    detail::weak_release(block_, detail::block_layout_rule(1, len_));
}
}  // namespace alloc::sync

bool core::fmt::Display<::alloc::wtf8::Wtf8Buf>::fmt(const void* value, Formatter& f) {
    const auto* b = static_cast<const ::alloc::wtf8::Wtf8Buf*>(value);
    ::core::wtf8::Wtf8 s = b->as_slice();
    // The flag is what permits the Str view; an unproven buffer takes the other path even if it
    // holds no surrogate.
    if (b->proven_utf8()) {
        Str text(s.ptr, s.len);
        return Display<Str>::fmt(&text, f);
    }
    return Display<::core::wtf8::Wtf8>::fmt(&s, f);
}
