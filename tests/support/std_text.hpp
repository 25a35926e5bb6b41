// The library's text as a std::string, so that tests compare with literals
// and gtest prints a failure readably.
#pragma once

#include <string>

#include <alloc/fmt/format.hpp>
#include <alloc/string.hpp>
#include <core/fmt/builder.hpp>

namespace kelm_test {

inline std::string std_string(core::Str s) { return std::string(s.c_ptr(), s.len); }
inline std::string std_string(const alloc::string::String& s) { return std_string(s.as_str()); }

// The text of a format request, through the library's own formatting.
template <core::fmt::builder::Literal S, class... A>
std::string format(const A&... args) {
    return std_string(alloc::fmt::format::format_inner(core::fmt::format_args<S>(args...)));
}

}  // namespace kelm_test
