#include <core/str/pattern.hpp>

#include <core/slice/memchr.hpp>

namespace core::str::pattern {

namespace {

bool same(const u8* a, const u8* b, usize n) { return __builtin_memcmp(a, b, n) == 0; }

// The first `c` in [p, p + n): spans under 16 bytes byte by byte, longer ones
// through the word loop.
core::option::Option<usize> find_byte(u8 c, const u8* p, usize n) {
    if (n < 16) {
        for (usize i = 0; i < n; i++)
            if (p[i] == c) return i;
        return core::option::None;
    }
    return core::slice::memchr::memchr_aligned(c, {p, n});
}

}  // namespace

CharSearcher CharSearcher::new_(Str haystack, u32 needle) {
    CharSearcher s{haystack, 0, haystack.len, needle, 0, {}};
    if (needle < 0x80) {
        s.encoded[0] = static_cast<u8>(needle);
        s.encoded_len = 1;
    } else if (needle < 0x800) {
        s.encoded[0] = static_cast<u8>(0xC0 | (needle >> 6));
        s.encoded[1] = static_cast<u8>(0x80 | (needle & 0x3F));
        s.encoded_len = 2;
    } else if (needle < 0x10000) {
        s.encoded[0] = static_cast<u8>(0xE0 | (needle >> 12));
        s.encoded[1] = static_cast<u8>(0x80 | ((needle >> 6) & 0x3F));
        s.encoded[2] = static_cast<u8>(0x80 | (needle & 0x3F));
        s.encoded_len = 3;
    } else {
        s.encoded[0] = static_cast<u8>(0xF0 | (needle >> 18));
        s.encoded[1] = static_cast<u8>(0x80 | ((needle >> 12) & 0x3F));
        s.encoded[2] = static_cast<u8>(0x80 | ((needle >> 6) & 0x3F));
        s.encoded[3] = static_cast<u8>(0x80 | (needle & 0x3F));
        s.encoded_len = 4;
    }
    return s;
}

core::option::Option<Span> CharSearcher::next_match() {
    u8 last = encoded[encoded_len - 1];
    while (front <= back && back <= haystack.len) {
        auto i = find_byte(last, haystack.ptr + front, back - front);
        if (i.is_none()) {
            front = back;
            return core::option::None;
        }
        front += *i + 1;
        if (front >= encoded_len && same(haystack.ptr + front - encoded_len, encoded, encoded_len))
            return Span{front - encoded_len, front};
    }
    return core::option::None;
}

core::option::Option<Span> CharSearcher::next_match_back() {
    u8 last = encoded[encoded_len - 1];
    while (front <= back && back <= haystack.len) {
        auto found = core::slice::memchr::memrchr(last, {haystack.ptr + front, back - front});
        if (found.is_none()) {
            back = front;
            return core::option::None;
        }
        usize i = front + *found;
        if (i + 1 >= encoded_len && same(haystack.ptr + i + 1 - encoded_len, encoded, encoded_len)) {
            back = i + 1 - encoded_len;
            return Span{back, i + 1};
        }
        back = i;
    }
    return core::option::None;
}

namespace {

struct Suffix {
    usize left;
    usize period;
};

// The maximal suffix of the needle under the natural byte order or the
// reversed one. Read from the end (for the backward critical position) the
// walk also ends once the period reaches the known period `stop_at`.
Suffix maximal_suffix(Str n, bool reversed, bool from_end = false, usize stop_at = 0) {
    auto at = [&](usize i) { return from_end ? n.ptr[n.len - 1 - i] : n.ptr[i]; };
    usize left = 0, right = 1, offset = 0, period = 1;
    while (right + offset < n.len) {
        u8 a = at(right + offset), b = at(left + offset);
        if (reversed ? a > b : a < b) {
            right += offset + 1;
            offset = 0;
            period = right - left;
        } else if (a == b) {
            if (offset + 1 == period) {
                right += offset + 1;
                offset = 0;
            } else {
                offset++;
            }
        } else {
            left = right;
            right++;
            offset = 0;
            period = 1;
        }
        if (from_end && period == stop_at) break;
    }
    return {left, period};
}

u64 byte_set_of(const u8* p, usize n) {
    u64 set = 0;
    for (usize i = 0; i < n; i++) set |= u64{1} << (p[i] & 63);
    return set;
}

constexpr usize LONG_PERIOD = ~usize{0};

// How common a byte is in ordinary text (higher: more common); the search
// without rejects skips ahead by the needle's two rarest bytes.
constexpr auto BYTE_RANK = [] {
    struct T {
        u8 v[256];
    } t{};
    for (unsigned b = 0; b < 256; b++) t.v[b] = b >= 0x80 ? 60 : b < 0x20 ? 10 : 70;
    for (unsigned b = 'A'; b <= 'Z'; b++) t.v[b] = 80;
    for (unsigned b = '0'; b <= '9'; b++) t.v[b] = 90;
    const char* by_frequency = "etaoinshrdlcumwfgypbvkjxqz";
    for (unsigned i = 0; i < 26; i++) t.v[static_cast<u8>(by_frequency[i])] = static_cast<u8>(250 - 6 * i);
    t.v[' '] = 255;
    t.v['\n'] = t.v[','] = t.v['.'] = 150;
    return t;
}();

// The two rarest bytes of the needle at different indices (the second of
// another value when there is one); both are the last index for a single
// byte.
struct RarePair {
    usize i, j;
};

RarePair rarest_pair(Str needle) {
    const u8* n = needle.ptr;
    usize i = needle.len - 1;
    for (usize k = needle.len; k-- > 0;)
        if (BYTE_RANK.v[n[k]] < BYTE_RANK.v[n[i]]) i = k;
    auto key = [&](usize k) { return (n[k] == n[i] ? 256u : 0u) + BYTE_RANK.v[n[k]]; };
    usize j = i;
    for (usize k = needle.len; k-- > 0;)
        if (k != i && (j == i || key(k) < key(j))) j = k;
    return {i, j};
}

KELM_INLINE u64 load_word(const u8* p) {
    u64 w;
    __builtin_memcpy(&w, p, 8);
    return w;
}

// Bit 7 of each byte that is zero in x (and possibly of bytes above a zero
// byte: a borrow; the lowest flagged byte is always a true zero).
KELM_INLINE u64 zero_bytes(u64 x) {
    return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

// The first start p in [from, last] with hay[p + r.i] = needle[r.i] and
// hay[p + r.j] = needle[r.j], or last + 1. Eight starts per word from the
// two bytes' words, sixteen per step while they fit, tested inline; the
// words stay inside the haystack because every start up to `last` leaves
// room for the whole needle.
usize next_pair_candidate(Str hay, Str needle, RarePair r, usize from, usize last) {
    const u8 a = needle.ptr[r.i], b = needle.ptr[r.j];
    const u64 wa = 0x0101010101010101ull * a, wb = 0x0101010101010101ull * b;
    const u8* pa = hay.ptr + r.i;
    const u8* pb = hay.ptr + r.j;
    auto both = [&](usize p) { return zero_bytes(load_word(pa + p) ^ wa) & zero_bytes(load_word(pb + p) ^ wb); };
    const usize stop = last + 1;
    usize p = from;
    for (;;) {
        u64 m;
        if (p + 16 <= stop) {
            m = both(p);
            u64 m2 = both(p + 8);
            if ((m | m2) == 0) {
                p += 16;
                continue;
            }
            if (m == 0) {
                m = m2;
                p += 8;
            }
        } else if (p + 8 <= stop) {
            m = both(p);
        } else {
            break;
        }
        for (; m != 0; m &= m - 1) {
            usize q = p + static_cast<usize>(__builtin_ctzll(m)) / 8;
            if (pa[q] == a && pb[q] == b) return q;
        }
        p += 8;
    }
    for (; p < stop; p++)
        if (pa[p] == a && pb[p] == b) return p;
    return stop;
}

// The forward search from `position`. With REJECT, any move of the position
// ends the call with Reject(old, position); without, it may skip ahead to
// the next start where the needle's two rarest bytes line up.
template <bool REJECT>
SearchOutcome two_way_next(TwoWaySearcher& s, Str hay, Str needle, RarePair rare = {0, 0}) {
    const bool long_period = s.memory == LONG_PERIOD;
    const usize n = needle.len;
    const usize old = s.position;
    bool prefilter = !REJECT;
    usize jumps = 0, jumped = 0;
    for (bool moved = false;; moved = true) {
        if (s.position + n > hay.len) {
            s.position = hay.len;
            if (REJECT) return {SearchOutcome::Reject, old, s.position};
            return {SearchOutcome::Done, 0, 0};
        }
        if (REJECT && moved) return {SearchOutcome::Reject, old, s.position};
        const u8* at = hay.ptr + s.position;
        if (!REJECT && prefilter && (at[rare.i] != needle.ptr[rare.i] || at[rare.j] != needle.ptr[rare.j])) {
            // No occurrence starts before the next place where both bytes
            // line up: jump there.
            usize last = hay.len - n;
            usize next = next_pair_candidate(hay, needle, rare, s.position + 1, last);
            if (next > last) {
                s.position = hay.len;
                return {SearchOutcome::Done, 0, 0};
            }
            jumps++;
            jumped += next - s.position;
            s.position = next;
            if (!long_period) s.memory = 0;
            // Short jumps cost more than they save (and drop `memory`): stop
            // using the pair scan when they are the rule.
            if (jumps >= 32 && jumped < 16 * jumps) prefilter = false;
            continue;
        }
        if (!((s.byte_set >> (at[n - 1] & 63)) & 1)) {
            s.position += n;
            if (!long_period) s.memory = 0;
            continue;
        }
        usize i = long_period ? s.critical_pos : (s.critical_pos > s.memory ? s.critical_pos : s.memory);
        while (i < n && needle.ptr[i] == at[i]) i++;
        if (i < n) {
            s.position += i - s.critical_pos + 1;
            if (!long_period) s.memory = 0;
            continue;
        }
        usize lo = long_period ? 0 : s.memory;
        usize j = s.critical_pos;
        while (j > lo && needle.ptr[j - 1] == at[j - 1]) j--;
        if (j > lo) {
            s.position += s.period;
            if (!long_period) s.memory = n - s.period;
            continue;
        }
        usize match = s.position;
        s.position += n;
        if (!long_period) s.memory = 0;
        return {SearchOutcome::Match, match, match + n};
    }
}

// The backward search from `end`, the mirror of two_way_next: the byte set
// tests the needle's first byte, the left part is compared backwards from
// `critical_pos_back` first, and `memory_back` is the suffix length known to
// match (short periods).
template <bool REJECT>
SearchOutcome two_way_next_back(TwoWaySearcher& s, Str hay, Str needle) {
    const bool long_period = s.memory == LONG_PERIOD;
    const usize n = needle.len;
    const usize old = s.end;
    for (bool moved = false;; moved = true) {
        if (s.end < n) {
            s.end = 0;
            if (REJECT) return {SearchOutcome::Reject, 0, old};
            return {SearchOutcome::Done, 0, 0};
        }
        if (REJECT && moved) return {SearchOutcome::Reject, s.end, old};
        const u8* at = hay.ptr + s.end - n;
        if (!((s.byte_set >> (at[0] & 63)) & 1)) {
            s.end -= n;
            if (!long_period) s.memory_back = n;
            continue;
        }
        usize crit = long_period || s.critical_pos_back < s.memory_back ? s.critical_pos_back : s.memory_back;
        usize i = crit;
        while (i > 0 && needle.ptr[i - 1] == at[i - 1]) i--;
        if (i > 0) {
            s.end -= s.critical_pos_back - (i - 1);
            if (!long_period) s.memory_back = n;
            continue;
        }
        usize hi = long_period ? n : s.memory_back;
        usize j = s.critical_pos_back;
        while (j < hi && needle.ptr[j] == at[j]) j++;
        if (j < hi) {
            s.end -= s.period;
            if (!long_period) s.memory_back = s.period;
            continue;
        }
        usize match = s.end - n;
        s.end = match;
        if (!long_period) s.memory_back = n;
        return {SearchOutcome::Match, match, match + n};
    }
}

usize char_width(u8 lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

}  // namespace

namespace {
// With an empty needle every step alternates Match and Reject: step to the
// next Match.
template <bool BACK>
core::option::Option<Span> empty_needle_match(StrSearcher& s) {
    for (;;) {
        SearchOutcome o = BACK ? s.next_back() : s.next();
        if (o.kind == SearchOutcome::Match) return Span{o.start, o.end};
        if (o.kind == SearchOutcome::Done) return core::option::None;
    }
}
}  // namespace

StrSearcher StrSearcher::new_(Str haystack, Str needle) {
    StrSearcher s;
    s.haystack = haystack;
    s.needle = needle;
    if (needle.len == 0) {
        s.is_empty_needle = true;
        s.empty = {0, haystack.len, true, true, false};
        return s;
    }
    s.is_empty_needle = false;
    Suffix natural = maximal_suffix(needle, false), reversed = maximal_suffix(needle, true);
    Suffix crit = natural.left > reversed.left ? natural : reversed;
    TwoWaySearcher& t = s.two_way;
    t.critical_pos = crit.left;
    t.period = crit.period;
    t.position = 0;
    t.end = haystack.len;
    if (crit.left + crit.period <= needle.len && same(needle.ptr, needle.ptr + crit.period, crit.left)) {
        t.byte_set = byte_set_of(needle.ptr, crit.period);
        t.memory = 0;
        t.memory_back = needle.len;
        usize r1 = maximal_suffix(needle, false, true, crit.period).left;
        usize r2 = maximal_suffix(needle, true, true, crit.period).left;
        t.critical_pos_back = needle.len - (r1 > r2 ? r1 : r2);
    } else {
        t.byte_set = byte_set_of(needle.ptr, needle.len);
        usize rest = needle.len - crit.left;
        t.period = (crit.left > rest ? crit.left : rest) + 1;
        t.critical_pos_back = crit.left;
        t.memory = LONG_PERIOD;
        t.memory_back = LONG_PERIOD;
    }
    return s;
}

SearchOutcome StrSearcher::next() {
    if (is_empty_needle) {
        EmptyNeedle& e = empty;
        if (e.finished) return {SearchOutcome::Done, 0, 0};
        bool was_match = e.match_fw;
        e.match_fw = !e.match_fw;
        if (was_match) return {SearchOutcome::Match, e.position, e.position};
        if (e.position == haystack.len) {
            e.finished = true;
            return {SearchOutcome::Done, 0, 0};
        }
        usize w = char_width(haystack.ptr[e.position]);
        usize start = e.position;
        e.position += w;
        return {SearchOutcome::Reject, start, e.position};
    }
    TwoWaySearcher& t = two_way;
    if (t.position == haystack.len) return {SearchOutcome::Done, 0, 0};
    SearchOutcome o = two_way_next<true>(t, haystack, needle);
    if (o.kind == SearchOutcome::Reject) {
        // A Reject never ends inside a character.
        while (o.end < haystack.len && (haystack.ptr[o.end] & 0xC0) == 0x80) o.end++;
        if (o.end > t.position) t.position = o.end;
    }
    return o;
}

core::option::Option<Span> StrSearcher::next_match() {
    if (is_empty_needle) return empty_needle_match<false>(*this);
    SearchOutcome o = two_way_next<false>(two_way, haystack, needle, rarest_pair(needle));
    if (o.kind == SearchOutcome::Match) return Span{o.start, o.end};
    return core::option::None;
}

SearchOutcome StrSearcher::next_back() {
    if (is_empty_needle) {
        EmptyNeedle& e = empty;
        if (e.finished) return {SearchOutcome::Done, 0, 0};
        bool was_match = e.match_bw;
        e.match_bw = !e.match_bw;
        if (was_match) return {SearchOutcome::Match, e.end, e.end};
        if (e.end == 0) {
            e.finished = true;
            return {SearchOutcome::Done, 0, 0};
        }
        usize stop = e.end;
        do e.end--;
        while (e.end > 0 && (haystack.ptr[e.end] & 0xC0) == 0x80);
        return {SearchOutcome::Reject, e.end, stop};
    }
    TwoWaySearcher& t = two_way;
    if (t.end == 0) return {SearchOutcome::Done, 0, 0};
    SearchOutcome o = two_way_next_back<true>(t, haystack, needle);
    if (o.kind == SearchOutcome::Reject) {
        // A Reject never starts inside a character.
        while (o.start > 0 && (haystack.ptr[o.start] & 0xC0) == 0x80) o.start--;
        if (o.start < t.end) t.end = o.start;
    }
    return o;
}

core::option::Option<Span> StrSearcher::next_match_back() {
    if (is_empty_needle) return empty_needle_match<true>(*this);
    SearchOutcome o = two_way_next_back<false>(two_way, haystack, needle);
    if (o.kind == SearchOutcome::Match) return Span{o.start, o.end};
    return core::option::None;
}

bool is_contained_in(Str needle, Str haystack) {
    if (needle.len < haystack.len) return StrSearcher::new_(haystack, needle).next_match().is_some();
    if (needle.len == haystack.len) return same(needle.ptr, haystack.ptr, needle.len);
    return false;
}

}  // namespace core::str::pattern
