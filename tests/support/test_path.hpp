// A test's path text as a library path, borrowing the string's bytes (the
// string must outlive it).
#pragma once

#include <vesk/path.hpp>

#include <string>

namespace kelm_test {

inline ::vesk::path::Path P(const std::string& s) {
    return ::vesk::path::Path::new_({reinterpret_cast<const u8*>(s.data()), s.size()});
}

}  // namespace kelm_test
