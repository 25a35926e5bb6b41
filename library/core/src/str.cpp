/*
 * Turns bad slice ranges into panics that name the failed check, and carries out the escaping,
 * trimming, searching and sub-range operations on text. The panic path tests bounds, then order,
 * then character boundaries, since the later steps read bytes that the earlier ones prove to be in
 * range. The trimming and stripping functions copy nothing: each result is a pointer and length
 * into the caller's text.
 */
#include <core/str.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <core/slice.hpp>
#include <core/str/validations.hpp>

namespace core::str {

namespace {

// Decodes the character that starts at s[at]; `at` is a character start of
// valid text.
u32 decode_at(Str s, usize at) {
    u8 b = s.ptr[at];
    if (b < 0x80) return b;
    usize n = validations::UTF8_SEQUENCE_WIDTH[b];
    // The shift leaves just the payload bits of the lead byte. For E2 82 AC, n is 3 and the mask
    // 0x0F, so c goes 0x2, 0x82, 0x20AC.
    u32 c = b & (0x7F >> n);
    for (usize k = 1; k < n; k++) c = (c << 6) | (s.ptr[at + k] & 0x3F);
    return c;
}

// The panic for an index k inside a character: its Debug form and byte range.
[[noreturn]] void inside_char(Str s, usize k, bool is_start, const Location* loc) {
    // Widens k to the whole character [lo, hi) around it. In a text of one ASCII byte and a
    // three-byte character, k = 2 gives lo = 1 and hi = 4.
    usize lo = k;
    while (lo > 0 && validations::is_continuation(s.ptr[lo])) lo--;
    usize hi = k + 1;
    while (hi < s.len && validations::is_continuation(s.ptr[hi])) hi++;
    core::fmt::Char c = static_cast<core::fmt::Char>(decode_at(s, lo));
    if (is_start)
        core::panicking::panic_fmt(
            core::fmt::format_args<"start byte index {} is not a char boundary; it is inside {:?} (bytes {:?}..{:?} of string)">(
                k, c, lo, hi),
            loc);
    core::panicking::panic_fmt(
        core::fmt::format_args<"end byte index {} is not a char boundary; it is inside {:?} (bytes {:?}..{:?} of string)">(
            k, c, lo, hi),
        loc);
}

}  // namespace

SplitMut split_at_mut_unchecked(core::SliceMut<u8> s, usize index) {
    return {{s.ptr, index}, {s.ptr + index, s.len - index}};
}

void slice_error_fail(const u8* text, usize len, usize begin, usize end, const Location* loc) {
    slice_error_fail_rt(Str(text, len), begin, end, loc);
}

KELM_COLD void slice_error_fail_rt(Str s, usize begin, usize end, const Location* loc) {
    if (begin > s.len)
        core::panicking::panic_fmt(
            core::fmt::format_args<"start byte index {} is out of bounds for string of length {}">(begin, s.len), loc);
    if (end > s.len)
        core::panicking::panic_fmt(
            core::fmt::format_args<"end byte index {} is out of bounds for string of length {}">(end, s.len), loc);
    // Both indices are at most s.len from here on; the boundary tests below still exclude s.len
    // itself, where there is no byte to read.
    if (begin > end)
        core::panicking::panic_fmt(core::fmt::format_args<"byte range starts at {} but ends at {}">(begin, end), loc);
    if (begin > 0 && begin < s.len && validations::is_continuation(s.ptr[begin])) inside_char(s, begin, true, loc);
    if (end > 0 && end < s.len && validations::is_continuation(s.ptr[end])) inside_char(s, end, false, loc);
    core::panicking::panic_fmt(
        core::fmt::format_args<"end byte index {} is out of bounds for string of length {}">(end, s.len), loc);
}

KELM_COLD void slice_error_fail_ct(Str, usize, usize, const Location* loc) {
    core::panicking::panic("failed to slice string", loc);
}

}  // namespace core::str

namespace core::str {

iter::EscapeDebug escape_debug(Str s) {
    iter::EscapeDebug e{};
    e.chars = iter::Chars::of(s);
    u32 c;
    // The first character is taken out of chars here and its escape parked in front, because it
    // alone is escaped with these flags. An empty text leaves front in its initial state.
    if (e.chars.next(&c)) e.front = core::char_::escape_debug_ext(c, core::char_::ESCAPE_ALL);
    return e;
}

iter::EscapeDefault escape_default(Str s) { return {{{}, iter::Chars::of(s), {}}}; }
iter::EscapeUnicode escape_unicode(Str s) { return {{{}, iter::Chars::of(s), {}}}; }

Str trim_matches(Str s, bool (*pred)(u32)) {
    iter::Chars it = iter::Chars::of(s);
    const u8* first = it.start;
    u32 c;
    for (;;) {
        // Saved before next() moves on, so first still points at the character that fails the
        // predicate.
        first = it.start;
        if (!it.next(&c)) return Str(s.ptr, 0);
        if (!pred(c)) break;
    }
    // Back from the end over matching characters; `first` does not match.
    const u8* last = s.ptr + s.len;
    // No test against the start is needed: the character at first has already failed pred, so the
    // walk stops there at the latest. This relies on pred answering the same for the same
    // character.
    for (;;) {
        const u8* p = last - 1;
        while ((*p & 0xC0) == 0x80) p--;
        iter::Chars one{p, last};
        one.next(&c);
        if (!pred(c)) break;
        last = p;
    }
    return Str(first, static_cast<usize>(last - first));
}

Str trim_start_matches(Str s, Str prefix) {
    // The searcher reports adjacent matches one by one, and the first stretch that is no match
    // marks where the kept text begins. With "ababc" and "ab", the matches end at 2 and 4, and "c"
    // is returned.
    auto searcher = pattern::StrSearcher::new_(s, prefix);
    for (;;) {
        pattern::SearchOutcome o = searcher.next();
        if (o.kind == pattern::SearchOutcome::Match) continue;
        if (o.kind == pattern::SearchOutcome::Reject) return Str(s.ptr + o.start, s.len - o.start);
        // The searcher ran out without a reject, so repetitions cover the whole text and the empty
        // text at its end remains.
        return Str(s.ptr + s.len, 0);
    }
}

Str trim_end_matches(Str s, Str suffix) {
    auto searcher = pattern::StrSearcher::new_(s, suffix);
    for (;;) {
        pattern::SearchOutcome o = searcher.next_back();
        if (o.kind == pattern::SearchOutcome::Match) continue;
        // Searching from the back, the end of the first rejected stretch is where the kept text
        // stops: "cabab" without "ab" keeps [0, 1).
        if (o.kind == pattern::SearchOutcome::Reject) return Str(s.ptr, o.end);
        return Str(s.ptr, 0);
    }
}

core::option::Option<usize> rfind(Str s, Str needle) {
    auto m = pattern::StrSearcher::new_(s, needle).next_match_back();
    if (m.is_none()) return core::option::None;
    return m->start;
}

core::option::Option<Str> strip_suffix(Str s, Str suffix) {
    // Comparing bytes is enough: suffix is itself valid text and begins with a lead byte, so the
    // cut falls on a character boundary.
    if (!core::slice::ends_with({s.ptr, s.len}, {suffix.ptr, suffix.len})) return core::option::None;
    return Str(s.ptr, s.len - suffix.len);
}

core::option::Option<core::ops::range::Range<usize>> substr_range(Str s, Str sub) {
    // Unsigned subtraction wraps when sub lies before s, giving a huge offset that the next test
    // rejects. With s at address 1000 and length 10, a sub at 1004 of length 3 gives 4..7.
    usize offset = reinterpret_cast<usize>(sub.ptr) - reinterpret_cast<usize>(s.ptr);
    // Testing offset first keeps s.len - offset from wrapping, and comparing against that
    // difference avoids an overflowing offset + sub.len.
    if (offset <= s.len && sub.len <= s.len - offset) return core::ops::range::Range<usize>{offset, offset + sub.len};
    return core::option::None;
}

}  // namespace core::str
