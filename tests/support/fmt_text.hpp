// A format request's text as a std::string, for comparing forms in tests.
#pragma once

#include <string>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>

namespace kelm_test {

template <::core::fmt::builder::Literal S, class... A>
std::string fmt(const A&... a) {
    auto s = ::alloc::fmt::format::format_inner(::core::fmt::format_args<S>(a...));
    return std::string(s.as_str().c_ptr(), s.len());
}

}  // namespace kelm_test
