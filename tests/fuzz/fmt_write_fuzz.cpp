// The format write loop over valid templates: the input picks a template,
// the values, a width and a precision; integers are checked against
// snprintf and every result against the sink's recorded text. A sink that
// fails at a chosen call must stop the request with an error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <core/fmt.hpp>
#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

namespace {

struct Input {
    const u8* p;
    usize n;
    u64 take(usize bytes) {
        u64 v = 0;
        for (usize i = 0; i < bytes && n > 0; i++, p++, n--) v = (v << 8) | *p;
        return v;
    }
};

std::string printf_of(const char* spec, int width, long long v) {
    char buf[256];
    int n = snprintf(buf, sizeof buf, spec, width, v);
    return std::string(buf, static_cast<usize>(n));
}

std::string printf_unsigned(const char* spec, int width, unsigned long long v) {
    char buf[256];
    int n = snprintf(buf, sizeof buf, spec, width, v);
    return std::string(buf, static_cast<usize>(n));
}

void expect(core::fmt::Arguments a, const std::string& want) {
    if (fmt_test::render(a) != want) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, usize size) {
    Input in{data, size};
    u8 pick = static_cast<u8>(in.take(1));
    usize width = in.take(1) % 48;
    usize precision = in.take(1) % 24;
    i64 s = static_cast<i64>(in.take(8));
    u64 u = in.take(8);
    int fail_at = static_cast<int>(in.take(1) % 7);
    // The rest is the text argument, cut to its ASCII prefix so that byte
    // and character counts agree with printf's.
    usize text_len = 0;
    while (text_len < in.n && in.p[text_len] > 0 && in.p[text_len] < 0x80) text_len++;
    core::Str text(in.p, text_len);
    std::string t(reinterpret_cast<const char*>(in.p), text_len);
    int w = static_cast<int>(width);

    switch (pick % 8) {
        case 0: expect(core::fmt::format_args<"{:>1$}">(s, width), printf_of("%*lld", w, s)); break;
        case 1: expect(core::fmt::format_args<"{:<1$}|">(s, width), printf_of("%-*lld", w, s) + "|"); break;
        case 2: expect(core::fmt::format_args<"{:+01$}">(s, width), printf_of("%+0*lld", w, s)); break;
        case 3: expect(core::fmt::format_args<"{:>1$x}">(u, width), printf_unsigned("%*llx", w, u)); break;
        case 4: expect(core::fmt::format_args<"{:01$o}">(u, width), printf_unsigned("%0*llo", w, u)); break;
        case 5: {
            char buf[512];
            int n = snprintf(buf, sizeof buf, "[%*.*s]", w, static_cast<int>(precision), t.c_str());
            expect(core::fmt::format_args<"[{:>1$.2$}]">(text, width, precision), std::string(buf, n));
            break;
        }
        case 6: {
            // Centred: the odd pad goes after the value.
            std::string v = std::to_string(s);
            usize pad = width > v.size() ? width - v.size() : 0;
            expect(core::fmt::format_args<"{:*^1$}">(s, width), std::string(pad / 2, '*') + v + std::string(pad - pad / 2, '*'));
            break;
        }
        default: {
            // Many pieces; the sink fails at a chosen call.
            fmt_test::Sink sink;
            sink.fail_at = fail_at;
            auto a = core::fmt::format_args<"{0}:{2:#x}:{3:>1$}:{0:?}:{2}">(text, width, u, s);
            bool failed = fmt_test::write(sink, a);
            if (!failed) abort();  // the request makes at least 7 calls
            break;
        }
    }
    return 0;
}
