// The formatting traits as class templates, one specialisation per type.
//
// A form `<T as core::fmt::Display>::fmt` is the static member function
// `core::fmt::Display<T>::fmt`, of shape (const void* value, Formatter&) ->
// bool (true = `core::fmt::Error`). The format-string builder
// (<core/fmt/builder.hpp>) picks the function by placeholder kind and by the
// argument's type with cv and reference removed.
//
// Adding a form for your own type (for example in your header):
//
//     template <> struct core::fmt::Display<my::Thing> {
//         static bool fmt(const void* value, core::fmt::Formatter& f);
//     };
//
// and define it out of line in your .cpp (so the symbol is exported under
// its trait name). The value pointer points at a `my::Thing`. Only declare
// the traits the type really has: a placeholder of a missing kind is then a
// compile-time error ("incomplete type").
#pragma once

#include <core/fmt/rt.hpp>
#include <core/primitive.hpp>

namespace core::fmt {

template <class T> struct Display;
template <class T> struct Debug;
template <class T> struct LowerHex;
template <class T> struct UpperHex;
template <class T> struct Octal;
template <class T> struct Binary;
template <class T> struct LowerExp;
template <class T> struct UpperExp;

// `core::fmt::Error`: the one-bit formatting failure as a value.
struct Error {};

// The character type of the forms: a Unicode scalar value.
using Char = char32_t;

#define KELM_FMT_FORM(Trait, T)                        \
    template <>                                        \
    struct Trait<T> {                                  \
        static bool fmt(const void* value, Formatter& f); \
    }

#define KELM_FMT_INTEGER_FORMS(T)  \
    KELM_FMT_FORM(Display, T);     \
    KELM_FMT_FORM(Debug, T);       \
    KELM_FMT_FORM(LowerHex, T);    \
    KELM_FMT_FORM(UpperHex, T);    \
    KELM_FMT_FORM(Octal, T);       \
    KELM_FMT_FORM(Binary, T);      \
    KELM_FMT_FORM(LowerExp, T);    \
    KELM_FMT_FORM(UpperExp, T)

// usize and isize are the same C++ types as u64 and i64 here.
KELM_FMT_INTEGER_FORMS(u8);
KELM_FMT_INTEGER_FORMS(i8);
KELM_FMT_INTEGER_FORMS(u16);
KELM_FMT_INTEGER_FORMS(i16);
KELM_FMT_INTEGER_FORMS(u32);
KELM_FMT_INTEGER_FORMS(i32);
KELM_FMT_INTEGER_FORMS(u64);
KELM_FMT_INTEGER_FORMS(i64);
KELM_FMT_INTEGER_FORMS(u128);
KELM_FMT_INTEGER_FORMS(i128);

// Reference forms (`&u32`, `&&str`, ...): the value pointer points at a
// pointer to the referenced value, whose own form they forward to.
#define KELM_FMT_REF_FORM(Trait, T) KELM_FMT_FORM(Trait, const T*)
KELM_FMT_REF_FORM(Display, u32);
KELM_FMT_REF_FORM(Display, u64);
KELM_FMT_REF_FORM(LowerHex, u16);
KELM_FMT_REF_FORM(LowerHex, u32);
KELM_FMT_REF_FORM(Debug, u8);
KELM_FMT_REF_FORM(Debug, u16);
KELM_FMT_REF_FORM(Debug, i16);
KELM_FMT_REF_FORM(Debug, u32);
KELM_FMT_REF_FORM(Debug, i32);
KELM_FMT_REF_FORM(Debug, u64);
KELM_FMT_REF_FORM(Debug, i64);
KELM_FMT_REF_FORM(Debug, Str);
KELM_FMT_REF_FORM(Debug, Unit);
KELM_FMT_REF_FORM(Debug, Slice<u8>);
#undef KELM_FMT_REF_FORM
// `&[u8; 4]` and `&mut [u8]` print like the byte slice.
KELM_FMT_FORM(Debug, const u8 (*)[4]);
KELM_FMT_FORM(Debug, SliceMut<u8>);

KELM_FMT_FORM(Display, Str);
KELM_FMT_FORM(Debug, Str);
KELM_FMT_FORM(Display, Char);
KELM_FMT_FORM(Debug, Char);
KELM_FMT_FORM(Display, bool);
KELM_FMT_FORM(Debug, bool);
KELM_FMT_FORM(Debug, Unit);
KELM_FMT_FORM(Debug, Slice<u8>);  // one u8 Debug entry per byte
KELM_FMT_FORM(Display, Arguments);
KELM_FMT_FORM(Debug, Arguments);
KELM_FMT_FORM(Display, Error);
KELM_FMT_FORM(Debug, Error);

#undef KELM_FMT_INTEGER_FORMS

// `long long` types are distinct C++ types of the same 64-bit widths.
template <template <class> class Trait, class To>
struct FormAlias {
    static bool fmt(const void* value, Formatter& f) { return Trait<To>::fmt(value, f); }
};
#define KELM_FMT_ALIAS(Trait, From, To) \
    template <>                         \
    struct Trait<From> : FormAlias<Trait, To> {}
#define KELM_FMT_ALIAS_ALL(From, To)   \
    KELM_FMT_ALIAS(Display, From, To);  \
    KELM_FMT_ALIAS(Debug, From, To);    \
    KELM_FMT_ALIAS(LowerHex, From, To); \
    KELM_FMT_ALIAS(UpperHex, From, To); \
    KELM_FMT_ALIAS(Octal, From, To);    \
    KELM_FMT_ALIAS(Binary, From, To);   \
    KELM_FMT_ALIAS(LowerExp, From, To); \
    KELM_FMT_ALIAS(UpperExp, From, To)
KELM_FMT_ALIAS_ALL(long long, i64);
KELM_FMT_ALIAS_ALL(unsigned long long, u64);
#undef KELM_FMT_ALIAS_ALL
#undef KELM_FMT_ALIAS

// A string literal passed as an argument shows as text (without its NUL).
template <usize N>
struct Display<char[N]> {
    static bool fmt(const void* value, Formatter& f) {
        Str s(static_cast<const char*>(value), N - 1);
        return Display<Str>::fmt(&s, f);
    }
};
template <usize N>
struct Debug<char[N]> {
    static bool fmt(const void* value, Formatter& f) {
        Str s(static_cast<const char*>(value), N - 1);
        return Debug<Str>::fmt(&s, f);
    }
};

// Byte arrays print like byte slices.
template <usize N>
struct Debug<u8[N]> {
    static bool fmt(const void* value, Formatter& f) {
        Slice<u8> s{static_cast<const u8*>(value), N};
        return Debug<Slice<u8>>::fmt(&s, f);
    }
};
// The 8-byte array's form is also exported.
template <>
bool Debug<u8[8]>::fmt(const void* value, Formatter& f);

}  // namespace core::fmt
