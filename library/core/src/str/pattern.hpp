// `core::str::pattern`: searching a text for a character or a substring.
// Every index is a byte index on a character boundary of the haystack.
#pragma once

#include <core/ops/range.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::str::pattern {

using Span = core::ops::range::Range<usize>;

// One step of a search: an occurrence, a stretch where none starts, or the end.
struct SearchOutcome {
    enum Kind : u8 { Match, Reject, Done } kind;
    usize start;
    usize end;
};

// Searches by the needle's last UTF-8 byte and compares the whole encoding
// only at candidates.
struct CharSearcher {
    Str haystack;
    usize front;  // where the forward search resumes
    usize back;   // where the backward search resumes
    u32 needle;
    u8 encoded_len;
    u8 encoded[4];

    static CharSearcher new_(Str haystack, u32 needle);
    core::option::Option<Span> next_match();
    core::option::Option<Span> next_match_back();
};

// Two-Way string matching (Crochemore and Perrin): linear time, constant
// space. `memory` is the prefix already known to match (short periods) or
// all ones for a needle with a long period.
struct TwoWaySearcher {
    usize critical_pos;
    usize critical_pos_back;
    usize period;
    u64 byte_set;
    usize position;
    usize end;
    usize memory;
    usize memory_back;
};

struct EmptyNeedle {
    usize position;
    usize end;
    bool match_fw;
    bool match_bw;
    bool finished;
};

struct StrSearcher {
    Str haystack;
    Str needle;
    bool is_empty_needle;
    union {
        EmptyNeedle empty;
        TwoWaySearcher two_way;
    };

    static StrSearcher new_(Str haystack, Str needle);
    SearchOutcome next();
    // The next occurrence, without stopping at rejected stretches.
    core::option::Option<Span> next_match();
    // The same from the end. The backward state (`end`, `memory_back`) is
    // separate from the forward one: a search runs in one direction only.
    SearchOutcome next_back();
    core::option::Option<Span> next_match_back();
};

// `<&str as Pattern>::is_contained_in`.
bool is_contained_in(Str needle, Str haystack);

}  // namespace core::str::pattern
