// Scalar names and the borrowed-slice records every layer passes by value.
//
// A text (`&str`) and a slice (`&[T]`) are two words: pointer, then length.
// Both are passed in two registers on ppc64le ELFv2 and x86_64 alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using u128 = unsigned __int128;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using i128 = __int128;
using usize = std::size_t;
using isize = std::ptrdiff_t;
using f32 = float;
using f64 = double;
// IEEE binary16 held as its bit pattern (1 sign, 5 exponent, 10 significand
// bits); the library converts it in software. A distinct type, so that its
// forms do not collide with those of u16.
struct f16 {
    u16 bits;
};
static_assert(sizeof(f16) == 2 && alignof(f16) == 2);

}  // namespace core

// Every library namespace sees the scalar names; nothing is declared at
// global scope, so a program may have its own `u64` and still include us.
#define KELM_SCALAR_NAMES_ \
    using ::core::u8; using ::core::u16; using ::core::u32; using ::core::u64; using ::core::u128; \
    using ::core::i8; using ::core::i16; using ::core::i32; using ::core::i64; using ::core::i128; \
    using ::core::usize; using ::core::isize; using ::core::f32; using ::core::f64; using ::core::f16;
namespace alloc { KELM_SCALAR_NAMES_ }
namespace vesk { KELM_SCALAR_NAMES_ }
namespace __kelmc { KELM_SCALAR_NAMES_ }
namespace panic_unwind { KELM_SCALAR_NAMES_ }
namespace vesk_detect { KELM_SCALAR_NAMES_ }
#undef KELM_SCALAR_NAMES_

static_assert(sizeof(core::usize) == 8 && sizeof(void*) == 8, "64-bit targets only");

namespace core {

// The unit value `()`.
struct Unit {};

// Borrowed UTF-8 text. Not NUL-terminated; `ptr` is never null (an empty
// text points at its literal or at the dangling address 1).
struct Str {
    const u8* ptr;
    usize len;

    Str() : ptr(reinterpret_cast<const u8*>(1)), len(0) {}
    constexpr Str(const u8* p, usize n) : ptr(p), len(n) {}
    Str(const char* p, usize n) : ptr(reinterpret_cast<const u8*>(p)), len(n) {}
    template <usize N>
    Str(const char (&lit)[N]) : ptr(reinterpret_cast<const u8*>(lit)), len(N - 1) {}

    const char* c_ptr() const { return reinterpret_cast<const char*>(ptr); }
    bool operator==(const Str& o) const {
        if (len != o.len) return false;
        for (usize i = 0; i < len; i++)
            if (ptr[i] != o.ptr[i]) return false;
        return true;
    }
};
static_assert(sizeof(Str) == 16);

// Borrowed slice `&[T]`.
template <class T>
struct Slice {
    const T* ptr;
    usize len;
    const T& operator[](usize i) const { return ptr[i]; }
};

// Mutable borrowed slice `&mut [T]`.
template <class T>
struct SliceMut {
    T* ptr;
    usize len;
    T& operator[](usize i) const { return ptr[i]; }
};

}  // namespace core

#define KELM_COLD __attribute__((cold, noinline))
#define KELM_NOINLINE __attribute__((noinline))
#define KELM_INLINE inline __attribute__((always_inline))
// An inline function that is also an exported item: callers inline it, and
// the library keeps one out-of-line copy that compiled code can bind to
// (named once with KELM_EMIT in the module's .cpp).
#define KELM_EXPORTED_INLINE __attribute__((visibility("default")))
#define KELM_EMIT_CAT(a, b) a##b
#define KELM_EMIT_NAME(line) KELM_EMIT_CAT(kelm_emit_, line)
#define KELM_EMIT(fn) [[gnu::used]] constexpr auto KELM_EMIT_NAME(__LINE__) = (fn)
