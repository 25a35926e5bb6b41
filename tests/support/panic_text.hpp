// The message of the panic that a callable raises, caught in-process.
#pragma once

#include <string>

#include "catch_unwind.hpp"
#include "std_text.hpp"

namespace text_test {

template <class F>
std::string panic_text(F&& f) {
    auto r = kelm_test::catch_unwind([&] { f(); });
    if (r.is_ok()) return "<no panic>";
    core::Str s = kelm_test::payload_text(r.error());
    return kelm_test::std_string(s);
}

}  // namespace text_test
