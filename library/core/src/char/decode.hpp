// `core::char_::decode::DecodeUtf16`: characters from UTF-16 units, with
// unpaired surrogates reported as errors.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::char_::decode {

// One decoded step: a character, or an unpaired surrogate.
struct Decoded {
    bool is_err;
    u32 value;  // the character, or the unpaired surrogate's unit
};

// The decoding rule over any unit source: `read(u16&)` yields the next unit
// and returns false at the end; `pending` holds a unit read after a lead
// surrogate that was not a trail (it starts the next character).
template <class Read>
KELM_INLINE core::option::Option<Decoded> decode_utf16_step(Read& read, core::option::Option<u16>& pending) {
    u16 u;
    if (pending.is_some()) {
        u = *pending;
        pending.reset();
    } else if (!read(u)) {
        return core::option::None;
    }
    if (u < 0xD800 || u > 0xDFFF) return Decoded{false, u};
    u16 t;
    if (u >= 0xDC00 || !read(t)) return Decoded{true, u};
    if (t < 0xDC00 || t > 0xDFFF) {
        pending = t;
        return Decoded{true, u};
    }
    return Decoded{false, 0x10000 + ((static_cast<u32>(u & 0x3FF) << 10) | (t & 0x3FF))};
}

// The iterator over native 16-bit units.
struct DecodeUtf16 {
    const u16* ptr;
    const u16* end;
    core::option::Option<u16> buf;

    static DecodeUtf16 of(core::Slice<u16> units) { return {units.ptr, units.ptr + units.len, core::option::None}; }

    core::option::Option<Decoded> next() {
        auto read = [this](u16& u) {
            if (ptr == end) return false;
            u = *ptr++;
            return true;
        };
        return decode_utf16_step(read, buf);
    }
    // Lower bound on the characters left: ceil(units / 2).
    usize size_hint_lower() const {
        usize n = static_cast<usize>(end - ptr) + (buf.is_some() ? 1 : 0);
        return (n + 1) / 2;
    }
};

// The unpaired surrogate a strict UTF-16 decoding stopped at.
struct DecodeUtf16Error {
    u16 code;
    u16 unpaired_surrogate() const { return code; }
};

}  // namespace core::char_::decode

// "unpaired surrogate found: {:x}", unpadded.
KELM_FMT_FORM(core::fmt::Display, ::core::char_::decode::DecodeUtf16Error);
