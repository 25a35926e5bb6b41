// A String as a substring pattern: the searcher over its text.
#pragma once

#include <alloc/string.hpp>
#include <core/str/pattern.hpp>

namespace alloc::string {

// `<&String as Pattern>::into_searcher`.
inline core::str::pattern::StrSearcher into_searcher(const String& needle, core::Str haystack) {
    return core::str::pattern::StrSearcher::new_(haystack, needle.as_str());
}

}  // namespace alloc::string
