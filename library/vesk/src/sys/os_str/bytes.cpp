#include <vesk/sys/os_str/bytes.hpp>

#include <core/str/converts.hpp>
#include <core/str/lossy.hpp>

namespace vesk::sys::os_str::bytes {

namespace {
bool is_utf8(const u8* p, usize n) { return core::str::converts::from_utf8({p, n}).is_ok(); }
}  // namespace

bool Slice::try_check_public_boundary_::slow_path(core::Slice<u8> bytes, usize index) {
    const u8* p = bytes.ptr;
    const usize n = bytes.len;
    if (index > n) return false;
    // A complete character starts at the index.
    usize ahead = n - index < 4 ? n - index : 4;
    auto forward = core::str::converts::from_utf8({p + index, ahead});
    if (forward.is_ok() || forward.error().valid_prefix_len != 0) return true;
    if (index < 2) return false;
    // A complete multi-byte character ends at the index.
    usize most = index < 4 ? index : 4;
    for (usize k = 2; k <= most; k++)
        if (is_utf8(p + index - k, k)) return true;
    return false;
}

namespace {

using core::str::lossy::Utf8Chunks;

// The bytes as text with one U+FFFD per invalid sequence, one write each.
bool write_lossy(core::Slice<u8> bytes, core::fmt::Formatter& f) {
    Utf8Chunks chunks = Utf8Chunks::of(bytes);
    for (auto c = chunks.next(); c.is_some(); c = chunks.next()) {
        if (f.write_str(c->valid)) return true;
        if (c->invalid.len != 0 && f.write_str(core::Str("\xEF\xBF\xBD"))) return true;
    }
    return false;
}

usize chars_in(core::Str s) {
    usize n = 0;
    for (usize i = 0; i < s.len; i++) n += (s.ptr[i] & 0xC0) != 0x80;
    return n;
}

// Padded and cut like text, counting each invalid sequence as one
// character, without building the text.
bool display_bytes(core::Slice<u8> bytes, core::fmt::Formatter& f) {
    using namespace core::fmt;
    const FormattingOptions o = f.options;
    const bool has_width = (o.option_bits & OPT_HAS_WIDTH) && o.width != 0;
    const bool has_precision = (o.option_bits & OPT_HAS_PRECISION) != 0;
    if (!has_width && !has_precision) return write_lossy(bytes, f);

    usize count = 0, kept = bytes.len;
    Utf8Chunks chunks = Utf8Chunks::of(bytes);
    if (has_precision) {
        kept = 0;
        for (auto c = chunks.next(); c.is_some() && count < o.precision; c = chunks.next()) {
            usize i = 0;
            for (; i < c->valid.len && count < o.precision; i++) {
                // Step over the character starting at i.
                while (i + 1 < c->valid.len && (c->valid.ptr[i + 1] & 0xC0) == 0x80) i++;
                count++;
            }
            kept = static_cast<usize>(c->valid.ptr + i - bytes.ptr);
            if (count < o.precision && c->invalid.len != 0) {
                count++;
                kept = static_cast<usize>(c->invalid.ptr + c->invalid.len - bytes.ptr);
            }
        }
    } else {
        for (auto c = chunks.next(); c.is_some(); c = chunks.next())
            count += chars_in(c->valid) + (c->invalid.len != 0);
    }

    const usize width = has_width ? o.width : 0;
    const usize padding = width > count ? width - count : 0;
    const auto align = static_cast<PadAlign>((o.option_bits & OPT_ALIGN_MASK) >> OPT_ALIGN_SHIFT);
    const usize pre = align == PadAlign::Right ? padding : align == PadAlign::Center ? padding / 2 : 0;
    const u32 fill = f.fill();
    for (usize i = 0; i < pre; i++)
        if (f.write_char(fill)) return true;
    if (write_lossy({bytes.ptr, kept}, f)) return true;
    for (usize i = pre; i < padding; i++)
        if (f.write_char(fill)) return true;
    return false;
}

bool debug_bytes(core::Slice<u8> bytes, core::fmt::Formatter& f) {
    ::core::str::lossy::Debug shown{bytes};
    return core::fmt::Debug<::core::str::lossy::Debug>::fmt(&shown, f);
}

}  // namespace

}  // namespace vesk::sys::os_str::bytes

using ::vesk::sys::os_str::bytes::debug_bytes;
using ::vesk::sys::os_str::bytes::display_bytes;

bool core::fmt::Display<::vesk::sys::os_str::bytes::Buf>::fmt(const void* value, Formatter& f) {
    return display_bytes(static_cast<const ::vesk::sys::os_str::bytes::Buf*>(value)->inner.as_slice(), f);
}
bool core::fmt::Display<::vesk::sys::os_str::bytes::Slice>::fmt(const void* value, Formatter& f) {
    return display_bytes(static_cast<const ::vesk::sys::os_str::bytes::Slice*>(value)->inner, f);
}
bool core::fmt::Debug<::vesk::sys::os_str::bytes::Buf>::fmt(const void* value, Formatter& f) {
    return debug_bytes(static_cast<const ::vesk::sys::os_str::bytes::Buf*>(value)->inner.as_slice(), f);
}
bool core::fmt::Debug<::vesk::sys::os_str::bytes::Slice>::fmt(const void* value, Formatter& f) {
    return debug_bytes(static_cast<const ::vesk::sys::os_str::bytes::Slice*>(value)->inner, f);
}
