// The Debug form of text over the valid UTF-8 prefix of the input: it is
// quoted, valid UTF-8, has no bare quote or backslash inside, and reading
// its escapes back gives the text again. The quoted form of arbitrary bytes
// (invalid ones as \xHH) reads back to the bytes and agrees with the text's
// form on valid input.
#include <cstdlib>
#include <string>

#include <core/fmt.hpp>
#include <core/fmt/builder.hpp>
#include <core/str/converts.hpp>
#include <core/str/lossy.hpp>

#include "fmt_sink.hpp"

namespace {

void put_utf8(std::string& out, u32 c) {
    u8 b[4];
    usize n = core::fmt::encode_utf8_raw(c, b);
    out.append(reinterpret_cast<const char*>(b), n);
}

// The text the quoted form stands for; aborts on anything malformed.
u32 hex_digit(char h) { return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : 99; }

std::string unescape(const std::string& q, bool bytes = false) {
    if (q.size() < 2 || q.front() != '"' || q.back() != '"') abort();
    std::string out;
    for (usize i = 1; i + 1 < q.size(); i++) {
        char c = q[i];
        if (c == '"') abort();
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i + 1 >= q.size()) abort();
        switch (q[i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '0': out += '\0'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case 'x': {
                // Upper-case, and only for the bytes of invalid sequences.
                if (!bytes || i + 3 >= q.size()) abort();
                char h = q[++i], l = q[++i];
                auto up = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
                if (!up(h) || !up(l)) abort();
                auto v = [](char c) { return static_cast<u32>(c <= '9' ? c - '0' : c - 'A' + 10); };
                out += static_cast<char>(v(h) * 16 + v(l));
                break;
            }
            case 'u': {
                if (q[++i] != '{') abort();
                u32 v = 0;
                usize digits = 0;
                while (i + 1 < q.size() && q[++i] != '}') {
                    u32 d = hex_digit(q[i]);
                    if (d == 99 || ++digits > 6) abort();
                    v = v * 16 + d;
                }
                if (q[i] != '}' || digits == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) abort();
                put_utf8(out, v);
                break;
            }
            default: abort();
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, usize size) {
    auto r = core::str::converts::from_utf8(core::Slice<u8>{data, size});
    usize len = r.is_ok() ? size : r.error().valid_up_to();
    core::Str text(data, len);
    std::string quoted = fmt_test::render(core::fmt::format_args<"{:?}">(text));
    if (core::str::converts::from_utf8(core::Slice<u8>{reinterpret_cast<const u8*>(quoted.data()), quoted.size()})
            .is_err())
        abort();
    if (unescape(quoted) != std::string(reinterpret_cast<const char*>(data), len)) abort();

    std::string lossy = fmt_test::render(core::fmt::format_args<"{:?}">(core::str::lossy::Debug{{data, size}}));
    if (unescape(lossy, true) != std::string(reinterpret_cast<const char*>(data), size)) abort();
    if (len == size && lossy != quoted) abort();
    return 0;
}
