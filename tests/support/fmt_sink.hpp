// A recording text sink for the formatting tests: keeps the text, counts
// the calls, and can be told to fail at a given write_str or write_char call.
#pragma once

#include <string>

#include <core/fmt.hpp>

namespace fmt_test {

struct Sink {
    std::string text;
    int str_calls = 0;
    int char_calls = 0;
    int fail_at = -1;  // fail the call with this index (write_str and write_char counted together)

    bool write_str(core::Str s) {
        if (str_calls + char_calls == fail_at) return true;
        str_calls++;
        text.append(s.c_ptr(), s.len);
        return false;
    }
    bool write_char(u32 c) {
        if (str_calls + char_calls == fail_at) return true;
        char_calls++;
        u8 b[4];
        usize n = core::fmt::encode_utf8_raw(c, b);
        text.append(reinterpret_cast<const char*>(b), n);
        return false;
    }
};

inline bool write(Sink& s, core::fmt::Arguments a) {
    return core::fmt::write(&s, &core::fmt::write_vtable<Sink>, a);
}

inline std::string render(core::fmt::Arguments a) {
    Sink s;
    if (write(s, a)) return "<error>";
    return s.text;
}

// Runs a formatting function under the given options.
inline std::string run(core::fmt::FormatFn fn, const void* value, core::fmt::FormattingOptions o) {
    Sink s;
    core::fmt::Formatter f{&s, &core::fmt::write_vtable<Sink>, o};
    if (fn(value, f)) return "<error>";
    return s.text;
}

}  // namespace fmt_test
