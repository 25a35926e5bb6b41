// Character and substring searchers: the step sequences, and agreement with
// a naive search on random texts built to stress periodic needles.
#include <core/str/pattern.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using core::str::pattern::CharSearcher;
using core::str::pattern::SearchOutcome;
using core::str::pattern::StrSearcher;

namespace {

core::Str in(const std::string& s) { return core::Str(s.data(), s.size()); }
using Spans = std::vector<std::pair<usize, usize>>;

Spans forward(CharSearcher s) {
    Spans out;
    for (auto m = s.next_match(); m.is_some(); m = s.next_match()) out.push_back({m->start, m->end});
    return out;
}
Spans backward(CharSearcher s) {
    Spans out;
    for (auto m = s.next_match_back(); m.is_some(); m = s.next_match_back()) out.push_back({m->start, m->end});
    return out;
}
Spans naive(const std::string& h, const std::string& n) {
    Spans out;
    if (n.empty()) return out;
    for (usize i = 0; i + n.size() <= h.size();) {
        if (h.compare(i, n.size(), n) == 0) {
            out.push_back({i, i + n.size()});
            i += n.size();
        } else {
            i++;
        }
    }
    return out;
}
// Non-overlapping occurrences taken from the end, listed from the end.
Spans naive_back(const std::string& h, const std::string& n) {
    Spans out;
    if (n.empty() || n.size() > h.size()) return out;
    for (usize e = h.size(); e >= n.size();) {
        if (h.compare(e - n.size(), n.size(), n) == 0) {
            out.push_back({e - n.size(), e});
            e -= n.size();
        } else {
            e--;
        }
    }
    return out;
}
std::string steps(const std::string& h, const std::string& n, bool back = false) {
    auto s = StrSearcher::new_(in(h), in(n));
    std::string out;
    for (int guard = 0; guard < 100; guard++) {
        SearchOutcome o = back ? s.next_back() : s.next();
        if (o.kind == SearchOutcome::Done) return out + "D";
        out += (o.kind == SearchOutcome::Match ? "M" : "R") + std::to_string(o.start) + "," + std::to_string(o.end) + " ";
    }
    return out + "...";
}

TEST(CharSearcher, MultiByteNeedles) {
    std::string h = "a\xC3\xA9\xC3\xA9";  // aéé
    EXPECT_EQ(forward(CharSearcher::new_(in(h), 0xE9)), (Spans{{1, 3}, {3, 5}}));
    EXPECT_EQ(backward(CharSearcher::new_(in(h), 0xE9)), (Spans{{3, 5}, {1, 3}}));
    // © ends in the same byte A9 as é; the whole encoding rejects it.
    std::string c = "\xC2\xA9x\xC3\xA9";
    EXPECT_EQ(forward(CharSearcher::new_(in(c), 0xE9)), (Spans{{3, 5}}));
    EXPECT_EQ(backward(CharSearcher::new_(in(c), 0xE9)), (Spans{{3, 5}}));
    EXPECT_EQ(forward(CharSearcher::new_(in(c), 'z')), Spans{});
    EXPECT_EQ(backward(CharSearcher::new_(core::Str(), 'z')), Spans{});
    // Both directions share one searcher and meet in the middle.
    std::string xyz = "x,y,z";
    auto both = CharSearcher::new_(in(xyz), ',');
    EXPECT_EQ(both.next_match()->start, 1u);
    EXPECT_EQ(both.next_match_back()->start, 3u);
    EXPECT_TRUE(both.next_match_back().is_none());
}

TEST(CharSearcher, AgreesWithNaiveSearch) {
    // Needles of 1 to 4 bytes sharing last bytes with other characters, over
    // texts long enough for the word loop.
    const std::vector<std::pair<u32, std::string>> alphabet = {
        {'a', "a"}, {0xA9, "\xC2\xA9"}, {0xE9, "\xC3\xA9"}, {0x20A9, "\xE2\x82\xA9"}, {0x1F4A9, "\xF0\x9F\x92\xA9"}};
    std::mt19937 rng(7);
    for (int round = 0; round < 400; round++) {
        std::string h;
        int len = static_cast<int>(rng() % 60);
        for (int i = 0; i < len; i++) h += alphabet[rng() % alphabet.size()].second;
        auto [cp, enc] = alphabet[rng() % alphabet.size()];
        Spans want = naive(h, enc);
        EXPECT_EQ(forward(CharSearcher::new_(in(h), cp)), want) << "round " << round;
        Spans back = backward(CharSearcher::new_(in(h), cp));
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, want) << "round " << round;
    }
}

TEST(StrSearcher, StepSequences) {
    EXPECT_EQ(steps("aXbXc", "X"), "R0,1 M1,2 R2,3 M3,4 R4,5 D");
    EXPECT_EQ(steps("ab", ""), "M0,0 R0,1 M1,1 R1,2 M2,2 D");
    EXPECT_EQ(steps("", ""), "M0,0 D");
    EXPECT_EQ(steps("\xC3\xA9", ""), "M0,0 R0,2 M2,2 D");
    EXPECT_EQ(steps("ab", "abc"), "R0,2 D");
    EXPECT_EQ(steps("", "a"), "D");
    // A Reject never ends inside a character: skips that land inside € are
    // moved to its end.
    EXPECT_EQ(steps("\xC3\xA9" "ab", "ab"), "R0,2 M2,4 D");
    EXPECT_EQ(steps("x\xE2\x82\xAC\xE2\x82\xAC" "yz", "yz"), "R0,4 R4,7 M7,9 D");
}

TEST(StrSearcher, StepSequencesFromTheEnd) {
    EXPECT_EQ(steps("aXbXc", "X", true), "R4,5 M3,4 R2,3 M1,2 R0,1 D");
    EXPECT_EQ(steps("ab", "", true), "M2,2 R1,2 M1,1 R0,1 M0,0 D");
    EXPECT_EQ(steps("", "", true), "M0,0 D");
    EXPECT_EQ(steps("\xC3\xA9", "", true), "M2,2 R0,2 M0,0 D");
    EXPECT_EQ(steps("ab", "abc", true), "R0,2 D");
    EXPECT_EQ(steps("", "a", true), "D");
    // A Reject never starts inside a character.
    EXPECT_EQ(steps("ab" "\xC3\xA9", "ab", true), "R2,4 M0,2 D");
    EXPECT_EQ(steps("yz\xE2\x82\xAC\xE2\x82\xAC" "x", "yz", true), "R5,9 R2,5 M0,2 D");
}

TEST(StrSearcher, AgreesWithNaiveOnPeriodicInputs) {
    std::mt19937 rng(11);
    const std::vector<std::string> fixed = {"abab", "aaab", "aaaa", "abaab", "abababc", "ba", "bbbbbbba", "aabaabaa"};
    for (int round = 0; round < 3000; round++) {
        std::string h, n;
        // Mostly short texts; some long enough for the skip-ahead to give up.
        int hl = static_cast<int>(round % 50 == 0 ? 2000 + rng() % 2000 : rng() % 80);
        for (int i = 0; i < hl; i++) h += "ab"[rng() % 2];
        if (round % 3 == 0) {
            n = fixed[rng() % fixed.size()];
        } else {
            // A period of 1 to 4 repeated, sometimes with a different last letter.
            std::string unit;
            for (int i = 0, ul = 1 + static_cast<int>(rng() % 4); i < ul; i++) unit += "ab"[rng() % 2];
            for (int i = 0, reps = 1 + static_cast<int>(rng() % 5); i < reps; i++) n += unit;
            if (rng() % 2) n.back() = n.back() == 'a' ? 'b' : 'a';
        }
        // Every fourth round spells 'b' as the two-byte 'é', so that shifts
        // can land inside a character.
        if (round % 4 == 3) {
            auto widen = [](const std::string& t) {
                std::string w;
                for (char ch : t) w += ch == 'b' ? std::string("\xC3\xA9") : std::string(1, ch);
                return w;
            };
            h = widen(h);
            n = widen(n);
        }
        auto boundary = [&](usize i) { return i == h.size() || (h[i] & 0xC0) != 0x80; };
        auto s = StrSearcher::new_(in(h), in(n));
        Spans got;
        for (auto m = s.next_match(); m.is_some(); m = s.next_match()) got.push_back({m->start, m->end});
        EXPECT_EQ(got, naive(h, n)) << h << " / " << n;
        // The stepping form reports the same matches, and its Rejects tile the rest.
        auto t = StrSearcher::new_(in(h), in(n));
        Spans stepped;
        usize covered = 0;
        for (SearchOutcome o = t.next(); o.kind != SearchOutcome::Done; o = t.next()) {
            EXPECT_EQ(o.start, covered) << h << " / " << n;
            EXPECT_TRUE(boundary(o.end)) << h << " / " << n;
            covered = o.end;
            if (o.kind == SearchOutcome::Match) stepped.push_back({o.start, o.end});
        }
        EXPECT_EQ(covered, h.size()) << h << " / " << n;
        EXPECT_EQ(stepped, got) << h << " / " << n;
        // From the end: the last non-overlapping occurrences, and Rejects
        // tiling the rest back to 0.
        auto b = StrSearcher::new_(in(h), in(n));
        Spans got_back;
        for (auto m = b.next_match_back(); m.is_some(); m = b.next_match_back()) got_back.push_back({m->start, m->end});
        EXPECT_EQ(got_back, naive_back(h, n)) << h << " / " << n;
        auto tb = StrSearcher::new_(in(h), in(n));
        Spans stepped_back;
        usize left = h.size();
        for (SearchOutcome o = tb.next_back(); o.kind != SearchOutcome::Done; o = tb.next_back()) {
            EXPECT_EQ(o.end, left) << h << " / " << n;
            EXPECT_TRUE(boundary(o.start)) << h << " / " << n;
            left = o.start;
            if (o.kind == SearchOutcome::Match) stepped_back.push_back({o.start, o.end});
        }
        EXPECT_EQ(left, 0u) << h << " / " << n;
        EXPECT_EQ(stepped_back, got_back) << h << " / " << n;
        EXPECT_EQ(core::str::pattern::is_contained_in(in(n), in(h)), h.find(n) != std::string::npos) << h << " / " << n;
    }
}

// Text over a wider alphabet with rare letters, needles cut from the text
// (so that they occur) or made up: the skip to where the needle's rarest
// bytes line up must never pass an occurrence, near the end of the text
// included.
TEST(StrSearcher, AgreesWithNaiveOnText) {
    std::mt19937 rng(5);
    const char letters[] = "eeeeetttaaoinsh rdlu.xqz";
    for (int round = 0; round < 3000; round++) {
        std::string h;
        int hl = static_cast<int>(round % 40 == 0 ? 1000 + rng() % 3000 : rng() % 120);
        for (int i = 0; i < hl; i++) h += letters[rng() % (sizeof letters - 1)];
        std::string n;
        if (!h.empty() && rng() % 4 != 0) {
            usize at = rng() % h.size();
            n = h.substr(at, 1 + rng() % 40);
        } else {
            for (int i = 0, nl = 1 + static_cast<int>(rng() % 6); i < nl; i++) n += letters[rng() % (sizeof letters - 1)];
        }
        auto s = StrSearcher::new_(in(h), in(n));
        Spans got;
        for (auto m = s.next_match(); m.is_some(); m = s.next_match()) got.push_back({m->start, m->end});
        EXPECT_EQ(got, naive(h, n)) << h << " / " << n;
        EXPECT_EQ(core::str::pattern::is_contained_in(in(n), in(h)), h.find(n) != std::string::npos) << h << " / " << n;
    }
}

TEST(IsContainedIn, Table) {
    struct Case {
        const char* n;
        const char* h;
        bool want;
    };
    const Case cases[] = {{"", "", true},        {"", "abc", true},          {"abc", "abc", true},
                          {"abd", "abc", false}, {"abcd", "abc", false},     {"aab", "aaab", true},
                          {"needle", "a needl in a haystack, needl", false}, {"needle", "hay needle", true}};
    for (const Case& c : cases)
        EXPECT_EQ(core::str::pattern::is_contained_in(core::Str(c.n, strlen(c.n)), core::Str(c.h, strlen(c.h))), c.want)
            << c.n << " in " << c.h;
}

}  // namespace
