// UTF-8 validation and lossy conversion over arbitrary bytes, against a
// small reference decoder (shortest forms only, no surrogates, at most
// U+10FFFF): the validator accepts exactly what the reference accepts and
// stops where it stops; the chunks cover the input in order, valid runs
// validate, each invalid part is what the reference rejects; the lossy
// string is the valid runs with one U+FFFD per invalid part.
#include <cstdlib>
#include <string>

#include <alloc/borrow.hpp>
#include <alloc/string.hpp>
#include <core/str/converts.hpp>
#include <core/str/lossy.hpp>

namespace {

// Length of the valid sequence at p, or 0 when it is invalid or cut short.
usize reference_sequence(const u8* p, usize n) {
    u8 b = p[0];
    if (b < 0x80) return 1;
    usize len;
    u32 c, min;
    if (b >= 0xC2 && b <= 0xDF) len = 2, c = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, c = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, c = b & 0x07, min = 0x10000;
    else return 0;
    if (n < len) return 0;
    for (usize i = 1; i < len; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return len;
}

usize reference_valid_prefix(const u8* p, usize n) {
    usize i = 0;
    while (i < n) {
        usize k = reference_sequence(p + i, n - i);
        if (k == 0) break;
        i += k;
    }
    return i;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, usize size) {
    core::Slice<u8> bytes{data, size};
    usize prefix = reference_valid_prefix(data, size);
    auto r = core::str::converts::from_utf8(bytes);
    if (r.is_ok() != (prefix == size)) abort();
    if (r.is_ok() && (r.value().ptr != data || r.value().len != size)) abort();
    if (r.is_err()) {
        const auto& e = r.error();
        if (e.valid_up_to() != prefix) abort();
        // No invalid length: only the end of the input is missing.
        if (e.invalid_len.is_none() && reference_valid_prefix(data + prefix, size - prefix) != 0) abort();
        if (e.invalid_len.is_some() && (*e.invalid_len < 1 || *e.invalid_len > 3)) abort();
    }

    // The chunks and the lossy string.
    std::string expect;
    usize at = 0;
    auto chunks = core::str::lossy::Utf8Chunks::of(bytes);
    for (auto c = chunks.next(); c.is_some(); c = chunks.next()) {
        const core::Str valid = c->valid;
        const core::Slice<u8> bad = c->invalid;
        if (valid.len == 0 && bad.len == 0) abort();
        if (valid.ptr != data + at || reference_valid_prefix(valid.ptr, valid.len) != valid.len) abort();
        at += valid.len;
        if (bad.len != 0) {
            if (bad.ptr != data + at || bad.len > 3 || reference_sequence(bad.ptr, size - at) != 0) abort();
            at += bad.len;
        }
        expect.append(reinterpret_cast<const char*>(valid.ptr), valid.len);
        if (bad.len != 0) expect.append("\xEF\xBF\xBD");
    }
    if (at != size) abort();
    auto lossy = alloc::string::String::from_utf8_lossy(bytes);
    core::Str got = lossy.as_str();
    if (std::string(reinterpret_cast<const char*>(got.ptr), got.len) != expect) abort();
    return 0;
}
