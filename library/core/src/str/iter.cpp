/*
 * Implements counting, splitting and formatting for the text iterators. Splitting keeps the
 * unsplit remainder in [start, end), which next shrinks from the front and next_back from the back
 * until finished is set. The formatters walk a copy of the iterator, so printing consumes nothing,
 * and their bool is true on failure.
 */
#include <core/str/iter.hpp>

#include <core/fmt/builders.hpp>
#include <core/str/count.hpp>

namespace core::str::iter {

usize Chars::count() {
    usize len = static_cast<usize>(end - start);
    usize n = len < 32 ? count::char_count_general_case({start, len}) : count::do_count_chars(Str(start, len));
    // Counting uses up the iterator, as stepping through it would.
    start = end;
    return n;
}

namespace {
Str piece(Str h, usize a, usize b) { return Str(h.ptr + a, b - a); }
}  // namespace

core::option::Option<Str> SplitInternal<char32_t>::next() {
    if (finished) return core::option::None;
    Str h = searcher.haystack;
    if (auto m = searcher.next_match(); m.is_some()) {
        Str p = piece(h, start, m->start);
        start = m->end;
        return p;
    }
    finished = true;
    // The remainder after the last match is the final piece; an empty one is dropped unless the
    // flag asks for it.
    if (!keep_trailing_empty && start == end) return core::option::None;
    return piece(h, start, end);
}

core::option::Option<Str> SplitInternal<char32_t>::next_back() {
    if (finished) return core::option::None;
    Str h = searcher.haystack;
    if (!keep_trailing_empty) {
        // Set before the recursive call so that this block runs once. The call fetches the last
        // piece, and an empty one is discarded in favour of the piece before it: "a,b," split at
        // commas gives "b" first. If the discarded piece was the only one, finished is already
        // set.
        keep_trailing_empty = true;
        auto p = next_back();
        if (p.is_some() && p->len != 0) return p;
        if (finished) return core::option::None;
    }
    if (auto m = searcher.next_match_back(); m.is_some()) {
        Str p = piece(h, m->end, end);
        // The remainder now ends before the separator, so neither direction can return this piece
        // again.
        end = m->start;
        return p;
    }
    finished = true;
    return piece(h, start, end);
}

}  // namespace core::str::iter

bool core::fmt::Debug<::core::str::iter::Chars>::fmt(const void* value, Formatter& f) {
    ::core::str::iter::Chars it = *static_cast<const ::core::str::iter::Chars*>(value);
    if (f.write_str("Chars(")) return true;
    auto list = f.debug_list();
    u32 c;
    while (it.next(&c)) {
        Char ch = static_cast<Char>(c);
        list.entry(ch);
    }
    // Entries are added without checking for errors; the list reports a failed write here.
    if (list.finish()) return true;
    return f.write_str(")");
}

namespace {
// Writes the escaped characters one at a time, stopping at the first failed write.
template <class It>
bool display_escapes(const void* value, core::fmt::Formatter& f) {
    It it = *static_cast<const It*>(value);
    core::u32 c;
    while (it.next(&c))
        if (f.write_char(c)) return true;
    return false;
}
}  // namespace

bool core::fmt::Display<::core::str::iter::EscapeDebug>::fmt(const void* value, Formatter& f) {
    return display_escapes<::core::str::iter::EscapeDebug>(value, f);
}
bool core::fmt::Display<::core::str::iter::EscapeDefault>::fmt(const void* value, Formatter& f) {
    return display_escapes<::core::str::iter::EscapeDefault>(value, f);
}
bool core::fmt::Display<::core::str::iter::EscapeUnicode>::fmt(const void* value, Formatter& f) {
    return display_escapes<::core::str::iter::EscapeUnicode>(value, f);
}

bool core::fmt::Debug<::core::str::iter::EncodeUtf16>::fmt(const void*, Formatter& f) {
    // The iterator's state is left out of the output, and a failure of the first write skips the
    // second.
    return f.write_str("EncodeUtf16") || f.write_str(" { .. }");
}
