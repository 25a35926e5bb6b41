// A bounded cursor over little-endian DWARF data. A read past the end sets
// the error flag and yields zero; callers check `ok()` at their checkpoints,
// so that corrupt data can never make a read leave the bytes.
#pragma once

#include <core/primitive.hpp>

namespace vesk::backtrace_kelm::debuginfo {

using Bytes = core::Slice<u8>;

// The little-endian value of n bytes (n <= 8) at p; the caller checked the
// bounds.
inline u64 load_le(const u8* p, usize n) {
    u64 v = 0;
    for (usize i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

class Reader {
    const u8* p_;
    usize len_;
    usize pos_ = 0;
    bool error_ = false;

public:
    Reader() : p_(nullptr), len_(0) {}
    explicit Reader(Bytes b) : p_(b.ptr), len_(b.len) {}
    Reader(Bytes b, usize at) : p_(b.ptr), len_(b.len), pos_(at), error_(at > b.len) {
        if (error_) pos_ = b.len;
    }

    bool ok() const { return !error_; }
    void fail() {
        error_ = true;
        pos_ = len_;
    }
    usize pos() const { return pos_; }
    usize remaining() const { return len_ - pos_; }
    bool at_end() const { return pos_ == len_; }
    Bytes data() const { return {p_, len_}; }

    // The next n bytes as a slice; empty (and an error) past the end.
    Bytes take(u64 n) {
        if (n > remaining()) {
            fail();
            return {p_, 0};
        }
        Bytes b{p_ + pos_, usize(n)};
        pos_ += usize(n);
        return b;
    }
    void skip(u64 n) { take(n); }
    u64 fixed(usize n) {
        Bytes b = take(n);
        return load_le(b.ptr, b.len);
    }
    u8 u8_() { return u8(fixed(1)); }
    u16 u16_() { return u16(fixed(2)); }
    u32 u32_() { return u32(fixed(4)); }
    u64 u64_() { return fixed(8); }
    i8 i8_() { return i8(u8_()); }

    u64 uleb() {
        u64 v = 0;
        for (u32 shift = 0;; shift += 7) {
            if (at_end()) {
                fail();
                return 0;
            }
            u8 b = p_[pos_++];
            if (shift < 64) v |= u64(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
    }
    i64 sleb() {
        u64 v = 0;
        u32 shift = 0;
        u8 b;
        do {
            if (at_end()) {
                fail();
                return 0;
            }
            b = p_[pos_++];
            if (shift < 64) v |= u64(b & 0x7F) << shift;
            shift += 7;
        } while (b & 0x80);
        if (shift < 64 && (b & 0x40)) v |= ~u64(0) << shift;
        return i64(v);
    }
    // A NUL-terminated string, without its NUL.
    Bytes cstr() {
        for (usize i = pos_; i < len_; i++)
            if (p_[i] == 0) {
                Bytes b{p_ + pos_, i - pos_};
                pos_ = i + 1;
                return b;
            }
        fail();
        return {p_, 0};
    }
    // A section offset of the unit's format: 4 bytes, or 8 in 64-bit DWARF.
    u64 offset(bool dwarf64) { return dwarf64 ? u64_() : u32_(); }
    u64 address(u8 size) { return size == 8 ? u64_() : size == 4 ? u32_() : size == 2 ? u16_() : size == 1 ? u8_() : (fail(), 0); }

    // The initial length of a unit: sets *dwarf64 and returns the length.
    u64 initial_length(bool* dwarf64) {
        u64 len = u32_();
        *dwarf64 = len == 0xFFFFFFFF;
        if (*dwarf64) return u64_();
        if (len >= 0xFFFFFFF0) fail();
        return len;
    }
};

// The NUL-terminated string at `offset` of a string section.
inline Bytes string_at(Bytes section, u64 offset, bool* ok) {
    Reader r(section, usize(offset > section.len ? section.len + 1 : offset));
    Bytes s = r.cstr();
    *ok = r.ok();
    return s;
}

}  // namespace vesk::backtrace_kelm::debuginfo
