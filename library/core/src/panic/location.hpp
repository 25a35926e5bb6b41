// `core::panic::location::Location`: the constant source position passed by
// pointer to every panicking call.
#pragma once

#include <compare>
#include <source_location>

#include <core/cmp.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::panic::location {

struct Location {
    Str file;
    u32 line;
    u32 col;

    // File bytes compared lexicographically (byte values, then the shorter
    // first), then line, then col; every pair is ordered, so the result is
    // always present.
    ::core::option::Option<::core::cmp::Ordering> partial_cmp(const Location& other) const;
};
static_assert(sizeof(Location) == 24 && alignof(Location) == 8);
static_assert(__builtin_offsetof(Location, line) == 16 && __builtin_offsetof(Location, col) == 20);

inline std::strong_ordering operator<=>(const Location& a, const Location& b) {
    return static_cast<i8>(*a.partial_cmp(b)) <=> 0;
}
inline bool operator==(const Location& a, const Location& b) { return *a.partial_cmp(b) == ::core::cmp::Ordering::Equal; }

}  // namespace core::panic::location

// Display "{file}:{line}:{col}", written as a fresh request into the sink
// (the enclosing placeholder's width and fill do not apply). Debug: the
// struct form `Location { file: "..", line: .., column: .. }`.
KELM_FMT_FORM(core::fmt::Display, ::core::panic::location::Location);
KELM_FMT_FORM(core::fmt::Debug, ::core::panic::location::Location);

namespace core::panic::location::detail {
template <usize N>
struct FileName {
    u8 bytes[N];
};
template <usize N>
consteval FileName<N> file_name(const char (&s)[N]) {
    FileName<N> f{};
    for (usize i = 0; i < N; i++) f.bytes[i] = static_cast<u8>(s[i]);
    return f;
}
}  // namespace core::panic::location::detail

// A pointer to a constant Location record for the place where the macro
// stands, as compiled code emits one per panicking call site.
#define KELM_HERE()                                                                      \
    ([]() -> const ::core::panic::location::Location* {                                  \
        static constexpr auto kelm_file_ = ::core::panic::location::detail::file_name(__FILE__); \
        static constexpr ::core::panic::location::Location kelm_loc_{                    \
            ::core::Str(kelm_file_.bytes, sizeof(kelm_file_.bytes) - 1), __LINE__,       \
            ::std::source_location::current().column()};                                                         \
        return &kelm_loc_;                                                               \
    }())
