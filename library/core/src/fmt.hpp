// The write loop, the Write dispatch-table template and the pointer form.
//
// Any sink type S with `bool write_str(Str)` (and optionally
// `bool write_char(u32)`) becomes a `core::fmt::Write` interface object
// through `core::fmt::write_vtable<S>`:
//
//     MySink s;
//     core::fmt::write(&s, &core::fmt::write_vtable<MySink>, request);
#pragma once

#include <concepts>
#include <type_traits>

#include <core/fmt/rt.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::fmt {

// Walks the request into the sink; true = `core::fmt::Error`.
bool write(void* sink, const WriteVTable* vtable, Arguments args);

// Prints an address ("0x" and lower-case digits; '#' zero-pads to 18).
bool pointer_fmt_inner(usize address, Formatter& f);

// UTF-8 encoding of a scalar value into 4 bytes; returns the length.
KELM_INLINE usize encode_utf8_raw(u32 c, u8* out) {
    if (c < 0x80) {
        out[0] = static_cast<u8>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<u8>(0xC0 | (c >> 6));
        out[1] = static_cast<u8>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<u8>(0xE0 | (c >> 12));
        out[1] = static_cast<u8>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<u8>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<u8>(0xF0 | (c >> 18));
    out[1] = static_cast<u8>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<u8>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<u8>(0x80 | (c & 0x3F));
    return 4;
}

template <class S>
concept HasWriteChar = requires(S& s, u32 c) {
    { s.write_char(c) } -> std::same_as<bool>;
};

// The operations of `core::fmt::Write` for a sink type S.
template <class S>
struct WriteFor {
    static bool write_str(void* self, Str s) { return static_cast<S*>(self)->write_str(s); }
    static bool write_char(void* self, u32 c) {
        if constexpr (HasWriteChar<S>) {
            return static_cast<S*>(self)->write_char(c);
        } else {
            u8 buf[4];
            usize n = encode_utf8_raw(c, buf);
            return static_cast<S*>(self)->write_str(Str(buf, n));
        }
    }
    static bool write_fmt(void* self, Arguments a);
    static void drop(void* self) { static_cast<S*>(self)->~S(); }
    static constexpr WriteVTable VTABLE{std::is_trivially_destructible_v<S> ? nullptr : &drop, sizeof(S),
                                        alignof(S), &write_str, &write_char, &write_fmt};
};

template <class S>
bool WriteFor<S>::write_fmt(void* self, Arguments a) {
    return ::core::fmt::write(self, &VTABLE, a);
}

template <class S>
inline constexpr const WriteVTable& write_vtable = WriteFor<S>::VTABLE;

}  // namespace core::fmt
