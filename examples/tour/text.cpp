// Text: Unicode 17.0 properties, escapes, case mapping, search and trimming.
#include <alloc/str.hpp>
#include <core/bstr.hpp>
#include <core/char.hpp>
#include <core/fmt/builder.hpp>
#include <core/str.hpp>
#include <core/str/iter.hpp>
#include <core/str/pattern.hpp>
#include <core/unicode/printable.hpp>
#include <vesk/io/stdio.hpp>

using core::fmt::format_args;
using vesk::io::stdio::_print;

void tour_text() {
    // Debug escapes follow the current tables: a new emoji stays as it is,
    // a combining mark at the start and a control character are escaped.
    core::Str shown("\xF0\x9F\xA9\xB5 \xCC\x81 tab\t");
    _print(format_args<"{:?} printable(U+1FA75)={} printable(U+00AD)={}\n">(
        shown, core::unicode::printable::is_printable(0x1FA75), core::unicode::printable::is_printable(0xAD)));
    core::str::iter::EscapeDebug esc = core::str::escape_debug(core::Str("\xCC\x81\xCC\x81"));
    _print(format_args<"escape_debug of two combining marks: {}\n">(esc));

    // Bytes that are not UTF-8: escaped in Debug, U+FFFD in Display.
    const u8 bytes[] = {'a', 0x00, 0xFF, '"', 'b'};
    core::bstr::ByteStr b{bytes, sizeof bytes};
    _print(format_args<"bytes: {:?} [{:*^8}]\n">(b, b));

    // Case mapping with the final-sigma rule and multi-character mappings.
    auto lower = alloc::str::to_lowercase(core::Str("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xC4\xB0"));  // ΟΔΟΣ İ
    auto upper = alloc::str::to_uppercase(core::Str("stra\xC3\x9F" "e \xEF\xAC\x83"));              // straße ﬃ
    _print(format_args<"lower: {}  upper: {}\n">(lower.as_str(), upper.as_str()));

    // Searching and trimming.
    core::Str hay("  the cat sat on the mat \xE3\x80\x80");
    core::Str trimmed = core::str::trim_matches(hay, core::char_::is_whitespace);
    auto searcher = core::str::pattern::StrSearcher::new_(trimmed, core::Str("at"));
    usize found = 0;
    for (auto m = searcher.next_match(); m.is_some(); m = searcher.next_match()) found++;
    auto split = core::str::iter::SplitInternal<char32_t>::of(trimmed, U' ', false);
    usize words = 0;
    while (split.next().is_some()) words++;
    _print(format_args<"trimmed {:?}: {} words, \"at\" found {} times\n">(trimmed, words, found));
}
