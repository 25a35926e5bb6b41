// The non-generic halves of `alloc::string::String`.
#include <alloc/string.hpp>

#include <alloc/borrow.hpp>
#include <alloc/raw_vec.hpp>
#include <core/fmt/builders.hpp>
#include <core/char/decode.hpp>
#include <core/str/converts.hpp>
#include <core/str/lossy.hpp>
#include <core/str.hpp>

namespace alloc::string {

using core::result::Err;
using core::result::Result;

namespace {

// The UTF-8 form of U+FFFD: 0xFFFD splits into the bit groups 1111, 111111 and 111101, which under
// the three-byte markers give EF, BF, BD.
constexpr u8 REPLACEMENT_BYTES[3] = {0xEF, 0xBF, 0xBD};
constexpr core::Str REPLACEMENT(REPLACEMENT_BYTES, 3);

// Appends every chunk of `bytes`: its valid text, then one U+FFFD when it
// has an invalid part.
void push_lossy_chunks(String& out, core::Slice<u8> bytes) {
    auto chunks = core::str::lossy::Utf8Chunks::of(bytes);
    for (auto c = chunks.next(); c.is_some(); c = chunks.next()) {
        out.push_str(c->valid);
        if (c->invalid.len != 0) out.push_str(REPLACEMENT);
    }
}

// Decodes units from `read` into `out`; strict mode stops at the first
// unpaired surrogate and returns false.
template <class Read>
bool decode_into(String& out, Read read, bool lossy) {
    // Declared outside the loop because every step receives the same slot: what one step leaves
    // there reaches the next.
    core::option::Option<u16> pending;
    for (auto d = core::char_::decode::decode_utf16_step(read, pending); d.is_some();
         d = core::char_::decode::decode_utf16_step(read, pending)) {
        if (d->is_err) {
            // The text decoded so far stays in `out`; the strict callers discard it and return the
            // error instead.
            if (!lossy) return false;
            out.push_str(REPLACEMENT);
        } else {
            out.push(d->value);
        }
    }
    return true;
}

// A reader of 16-bit units from bytes in the given byte order.
struct ByteUnits {
    const u8* p;
    const u8* end;  // an even number of bytes after p
    bool big;
    bool operator()(u16& u) {
        // The end test is an equality, so an odd byte count would step over `end` and read on.
        // Callers either reject odd input first or pass whole * 2 bytes.
        if (p == end) return false;
        // The bytes 0x20 0xAC read as 0x20AC in big-endian order and as 0xAC20 in little-endian
        // order.
        u = big ? static_cast<u16>((p[0] << 8) | p[1]) : static_cast<u16>(p[0] | (p[1] << 8));
        p += 2;
        return true;
    }
};

// Reads units in the host's byte order through a u16 pointer, so the source must be aligned for
// u16.
struct NativeUnits {
    const u16* p;
    const u16* end;
    bool operator()(u16& u) {
        if (p == end) return false;
        u = *p++;
        return true;
    }
};

// An infallible allocation of exactly n bytes for a new String.
String with_exact(usize n) {
    auto raw = ::alloc::raw_vec::RawVecInner::allocate_in(n, ::alloc::raw_vec::AllocInit::Uninitialized, {1, 1});
    // Length 0 keeps the UTF-8 invariant although the block is still uninitialized.
    return String::from_raw_parts(raw.ptr, 0, raw.cap);
}

}  // namespace

String String::from(core::Str s) { return String(Vec<u8>::to_vec({s.ptr, s.len})); }

String String::from(::alloc::borrow::Cow<core::Str>&& c) { return c.into_owned(); }

String String::from(::alloc::boxed::Box<u8[]>&& b) {
    usize len;
    // into_raw gives up the box's ownership, so the block has one owner again once the String
    // takes it.
    u8* p = b.into_raw(&len);
    return from_raw_parts(p, len, len);
}

Result<String, FromUtf8Error> String::from_utf8(Vec<u8> bytes) {
    auto r = core::str::converts::from_utf8(bytes.as_slice());
    // The vector moves into the error unchanged, so the valid prefix length in the error still
    // fits it; into_utf8_lossy relies on that.
    if (r.is_err()) return Err(FromUtf8Error{static_cast<Vec<u8>&&>(bytes), r.error()});
    return String(static_cast<Vec<u8>&&>(bytes));
}

::alloc::borrow::Cow<core::Str> String::from_utf8_lossy(core::Slice<u8> bytes) {
    using Cow = ::alloc::borrow::Cow<core::Str>;
    auto chunks = core::str::lossy::Utf8Chunks::of(bytes);
    auto first = chunks.next();
    if (first.is_none()) return Cow::borrowed(core::Str());
    // A first chunk without an invalid part is the whole input, so it can be borrowed; the result
    // then points into `bytes` and must not outlive them.
    if (first->invalid.len == 0) return Cow::borrowed(first->valid);
    // Only a starting size: one invalid byte turns into three. The two bytes 'a', 0xFF become 1 +
    // 3 = 4 bytes, and push_str grows the buffer.
    String s = String::with_capacity(bytes.len);
    s.push_str(first->valid);
    s.push_str(REPLACEMENT);
    // The iterator already stands behind the first chunk, so its source and length describe just
    // the bytes still to convert.
    push_lossy_chunks(s, {chunks.source, chunks.len});
    return Cow::owned(static_cast<String&&>(s));
}

String String::from_utf8_lossy_owned(Vec<u8> bytes) {
    auto cow = from_utf8_lossy(bytes.as_slice());
    // Borrowed means that nothing had to be replaced, so the vector itself becomes the String. The
    // borrowed text points into that vector and is not read after the move.
    if (cow.is_borrowed()) return String(static_cast<Vec<u8>&&>(bytes));
    return cow.into_owned();
}

String FromUtf8Error::into_utf8_lossy() {
    usize n = bytes.len();
    usize valid = error.valid_prefix_len;
    String s = String::with_capacity(n);
    s.push_str(core::Str(bytes.as_ptr(), valid));
    // The prefix was validated before and is copied as it is; scanning resumes at the first
    // invalid byte.
    push_lossy_chunks(s, {bytes.as_ptr() + valid, n - valid});
    // Must come after the last read of the old bytes, since the assignment releases their buffer.
    bytes = Vec<u8>();
    return s;
}

Result<String, FromUtf16Error> String::from_utf16(core::Slice<u16> units) {
    // One byte per unit is exact for ASCII only. A unit such as 0x20AC needs three bytes, so other
    // text may still grow the buffer.
    String s = with_exact(units.len);
    if (!decode_into(s, NativeUnits{units.ptr, units.ptr + units.len}, false)) return Err(FromUtf16Error{0});
    return s;
}

Result<String, FromUtf16Error> String::from_utf16be(core::Slice<u8> bytes) {
    if (bytes.len % 2 != 0) return Err(FromUtf16Error{1});
    String s;
    if (!decode_into(s, ByteUnits{bytes.ptr, bytes.ptr + bytes.len, true}, false)) return Err(FromUtf16Error{0});
    return s;
}

Result<String, FromUtf16Error> String::from_utf16le(core::Slice<u8> bytes) {
    if (bytes.len % 2 != 0) return Err(FromUtf16Error{1});
    if (bytes.len == 0) return String();
    // Reading the bytes as u16 needs an even address and a little-endian host; otherwise the units
    // are assembled byte by byte below.
    if ((reinterpret_cast<usize>(bytes.ptr) & 1) == 0 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        return from_utf16({reinterpret_cast<const u16*>(bytes.ptr), bytes.len / 2});
    String s;
    if (!decode_into(s, ByteUnits{bytes.ptr, bytes.ptr + bytes.len, false}, false)) return Err(FromUtf16Error{0});
    return s;
}

String String::from_utf16_lossy(core::Slice<u16> units) {
    String s;
    // The fewest characters the units can form, reached when they are surrogate pairs: 5 units
    // make at least 3 characters. Longer output grows the buffer.
    s.reserve((units.len + 1) / 2);
    decode_into(s, NativeUnits{units.ptr, units.ptr + units.len}, true);
    return s;
}

namespace {
String utf16_bytes_lossy(core::Slice<u8> bytes, bool big) {
    usize whole = bytes.len / 2;
    String s;
    s.reserve((whole + 1) / 2);
    // With 7 bytes, whole is 3, so 6 bytes are decoded and the last one becomes a single U+FFFD
    // below.
    decode_into(s, ByteUnits{bytes.ptr, bytes.ptr + whole * 2, big}, true);
    if (bytes.len % 2 != 0) s.push_str(REPLACEMENT);
    return s;
}
}  // namespace

String String::from_utf16be_lossy(core::Slice<u8> bytes) { return utf16_bytes_lossy(bytes, true); }

String String::from_utf16le_lossy(core::Slice<u8> bytes) {
    if ((reinterpret_cast<usize>(bytes.ptr) & 1) == 0 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        String s = from_utf16_lossy({reinterpret_cast<const u16*>(bytes.ptr), bytes.len / 2});
        // The division by 2 above dropped an odd last byte, so it is accounted for here.
        if (bytes.len % 2 != 0) s.push_str(REPLACEMENT);
        return s;
    }
    return utf16_bytes_lossy(bytes, false);
}

::alloc::boxed::Box<u8[]> String::into_boxed_str() { return into_bytes().into_boxed_slice(); }

String String::clone() const { return String(Vec<u8>::to_vec(vec_.as_slice())); }

void String::clone_from(const String& source) {
    // Clearing first would empty a String cloned from itself.
    if (&source == this) return;
    vec_.clear();
    push_str(source.as_str());
}

void String::extend_strs(core::Slice<core::Str> pieces) {
    usize total = 0;
    // The sum saturates: a wrapped total would reserve too little and the copies would run past
    // the buffer.
    for (usize i = 0; i < pieces.len; i++)
        if (__builtin_add_overflow(total, pieces[i].len, &total)) total = ~usize{0};
    vec_.reserve(total);
    // Taken after the reserve, which may move the buffer. For the same reason the pieces must not
    // point into this String.
    u8* dst = vec_.as_mut_ptr() + vec_.len();
    for (usize i = 0; i < pieces.len; i++) {
        // An empty piece may carry a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (pieces[i].len != 0) __builtin_memcpy(dst, pieces[i].ptr, pieces[i].len);
        dst += pieces[i].len;
    }
    vec_.set_len(vec_.len() + total);
}

Result<core::Unit, TryReserveError> String::try_reserve(usize additional) { return vec_.try_reserve(additional); }

Result<core::Unit, TryReserveError> String::try_reserve_exact(usize additional) {
    return vec_.try_reserve_exact(additional);
}

Drain String::drain(usize start, usize end, const core::panic::location::Location* loc) {
    core::Str s = as_str();
    // The range tests come first, so the boundary tests see only indices within the text.
    if (start > end || end > s.len || !core::str::is_char_boundary(s, start) || !core::str::is_char_boundary(s, end))
        core::str::slice_error_fail_rt(s, start, end, loc);
    // The text stays untouched until the Drain is destroyed. The Drain keeps a plain pointer to
    // this String, which must therefore stay in place and outlive it.
    return Drain(this, start, end, core::str::iter::Chars{s.ptr + start, s.ptr + end});
}

IntoChars String::into_chars() {
    usize len;
    // Ownership of the buffer passes to the IntoChars, which frees it by its capacity, not by the
    // text length.
    auto raw = into_bytes().into_raw_parts(&len);
    return IntoChars(raw.ptr, raw.cap, len);
}

Drain::~Drain() noexcept(false) {
    Vec<u8>& v = string->as_mut_vec();
    usize old = v.len();
    // If the String was changed meanwhile and the range no longer fits its length, nothing is
    // removed.
    if (!(start <= end && end <= old)) return;
    u8* p = v.as_mut_ptr();
    // Source and target may overlap, hence memmove. Draining [1, 3) from "abcdef" moves the 3
    // bytes "def" to index 1 and sets the length to 1 + 6 - 3 = 4, leaving "adef".
    if (end != old) __builtin_memmove(p + start, p + end, old - end);
    v.set_len(start + old - end);
}

void Drain::size_hint(usize* lower, core::option::Option<usize>* upper) const {
    // A character takes one to four bytes: 5 bytes left hold at least (5 + 3) / 4 = 2 and at most
    // 5 characters.
    usize n = static_cast<usize>(iter.end - iter.start);
    *lower = (n + 3) / 4;
    *upper = n;
}

// Removing 'b' from "abc" ends with idx 3 and del_bytes 1, so length 2. If the predicate unwinds
// at 'c', idx is still 2 and the length becomes 1: the character being examined and those after it
// are cut off.
retain::SetLenOnDrop::~SetLenOnDrop() noexcept(false) { s->as_mut_vec().set_len(idx - del_bytes); }

}  // namespace alloc::string

template void ::alloc::raw_vec::RawVec<::alloc::string::String>::grow_one();

using ::alloc::string::FromUtf16Error;
using ::alloc::string::FromUtf8Error;
using ::alloc::string::String;

// `value` is type-erased and must point to a String. The same formatter is handed on, so its
// options apply to the text.
bool core::fmt::Display<String>::fmt(const void* value, Formatter& f) {
    core::Str s = static_cast<const String*>(value)->as_str();
    return Display<core::Str>::fmt(&s, f);
}

bool core::fmt::Debug<String>::fmt(const void* value, Formatter& f) {
    core::Str s = static_cast<const String*>(value)->as_str();
    return Debug<core::Str>::fmt(&s, f);
}

bool core::fmt::Debug<::alloc::string::Drain>::fmt(const void* value, Formatter& f) {
    // Only the characters not yet yielded are shown, not the whole drained range.
    core::Str rest = static_cast<const ::alloc::string::Drain*>(value)->as_str();
    return f.debug_tuple("Drain").field(rest).finish();
}

bool core::fmt::Debug<::alloc::string::IntoChars>::fmt(const void* value, Formatter& f) {
    core::Str rest = static_cast<const ::alloc::string::IntoChars*>(value)->as_str();
    return f.debug_tuple("IntoChars").field(rest).finish();
}

bool core::fmt::Display<FromUtf8Error>::fmt(const void* value, Formatter& f) {
    return Display<core::str::error::Utf8Error>::fmt(&static_cast<const FromUtf8Error*>(value)->error, f);
}

bool core::fmt::Display<FromUtf16Error>::fmt(const void* value, Formatter& f) {
    auto* e = static_cast<const FromUtf16Error*>(value);
    // Any kind other than 0 gives the odd-length message.
    return f.pad(e->kind == 0 ? core::Str("invalid utf-16: lone surrogate found")
                              : core::Str("invalid utf-16: odd number of bytes"));
}

// The id depends on the type alone; the object pointer is ignored.
core::any::TypeId core::any::Any<::alloc::string::String>::type_id(const void*) { return TYPE_ID_STRING; }
