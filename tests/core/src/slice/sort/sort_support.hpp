// Shared by the sort tests: tagged elements of the three sizes the library
// sorts, checks of order, stability and the permutation invariant, and a
// quiet catch of the panics a comparison raises.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <vesk/panicking.hpp>

#include "catch_unwind.hpp"

namespace sort_test {

// key orders; tag is the input position (unique), pad fills the size.
template <usize Size>
struct Elem {
    u64 key;
    u64 tag;
    u8 pad[Size - 16];
};
template <>
struct Elem<16> {
    u64 key;
    u64 tag;
};
using E16 = Elem<16>;
using E24 = Elem<24>;
using E32 = Elem<32>;
static_assert(sizeof(E16) == 16 && sizeof(E24) == 24 && sizeof(E32) == 32);

template <class E>
std::vector<E> tagged(const std::vector<u64>& keys) {
    std::vector<E> v(keys.size());
    for (usize i = 0; i < keys.size(); i++) {
        v[i] = E{};
        v[i].key = keys[i];
        v[i].tag = i;
    }
    return v;
}

// The tags form a permutation of 0..n and each tag still has its key.
template <class E>
::testing::AssertionResult is_permutation(const std::vector<E>& v, const std::vector<u64>& keys) {
    std::vector<bool> seen(keys.size());
    for (const E& e : v) {
        if (e.tag >= keys.size() || seen[e.tag] || keys[e.tag] != e.key)
            return ::testing::AssertionFailure() << "element lost or duplicated (tag " << e.tag << ")";
        seen[e.tag] = true;
    }
    return ::testing::AssertionSuccess();
}

// Ascending keys; with `stable`, equal keys in input order.
template <class E>
::testing::AssertionResult is_sorted(const std::vector<E>& v, bool stable) {
    for (usize i = 1; i < v.size(); i++) {
        if (v[i].key < v[i - 1].key) return ::testing::AssertionFailure() << "out of order at " << i;
        if (stable && v[i].key == v[i - 1].key && v[i].tag < v[i - 1].tag)
            return ::testing::AssertionFailure() << "equal keys reordered at " << i;
    }
    return ::testing::AssertionSuccess();
}

// Input patterns over n elements.
inline std::vector<u64> pattern(const std::string& name, usize n, u64 seed) {
    std::mt19937_64 rng(seed);
    std::vector<u64> k(n);
    for (usize i = 0; i < n; i++) {
        if (name == "random") k[i] = rng();
        else if (name == "sorted") k[i] = i;
        else if (name == "reversed") k[i] = n - i;
        else if (name == "equal") k[i] = 7;
        else if (name == "few_unique") k[i] = rng() % 4;
        else if (name == "sawtooth") k[i] = i % (n / 8 + 1);
        else if (name == "organ_pipe") k[i] = i < n / 2 ? i : n - i;
        else if (name == "random_mod") k[i] = rng() % (n / 4 + 1);
        else ADD_FAILURE() << "unknown pattern " << name;
    }
    return k;
}

inline const char* const kPatterns[] = {"random", "sorted", "reversed", "equal", "few_unique",
                                        "sawtooth", "organ_pipe", "random_mod"};

// A hook that prints nothing, for tests that panic many times.
struct SilentHook {
    static void call(const void*, const vesk::panic::PanicHookInfo*) {}
    static void call_mut(void*, const vesk::panic::PanicHookInfo*) {}
    static constexpr vesk::panicking::HookVTable VTABLE{nullptr, 0, 1, &call_mut, &call_mut, &call};
    SilentHook() { vesk::panicking::set_hook({reinterpret_cast<void*>(1), &VTABLE}, KELM_HERE()); }
    ~SilentHook() { (void)vesk::panicking::take_hook(KELM_HERE()); }
};

inline const char kOrdViolation[] = "user-provided comparison function does not correctly implement a total order";

// Runs f; returns "" when it returned, else the panic message.
template <class F>
std::string panic_message(F&& f) {
    auto r = kelm_test::catch_unwind(static_cast<F&&>(f));
    if (r.is_ok()) return "";
    core::Str s = kelm_test::payload_text(r.error());
    return std::string(s.c_ptr(), s.len);
}

[[noreturn]] inline void comparison_panics() {
    core::panicking::panic(reinterpret_cast<const u8*>("comparison failed"), 17, KELM_HERE());
}

// Runs sort(slice, compare) with 10^4 random contradicting comparisons on
// 20..64 elements, then with comparisons that panic part-way (each such run
// inside around(run), for checks of its own). Every run must leave a
// permutation; the only panics allowed are the ordering one and our own.
template <class E, class Sort, class Around>
void bad_comparisons_leave_a_permutation(Sort sort, Around around) {
    SilentHook quiet;
    std::mt19937_64 rng(13);
    for (int round = 0; round < 10000; round++) {
        usize n = 20 + round % 45;
        std::vector<u64> keys(n);
        for (auto& k : keys) k = rng() % 16;
        auto v = tagged<E>(keys);
        std::string msg = panic_message(
            [&] { sort(core::SliceMut<E>{v.data(), n}, [&](const E&, const E&) { return (rng() % 3) <=> 1u; }); });
        ASSERT_TRUE(msg.empty() || msg == kOrdViolation) << msg;
        ASSERT_TRUE(is_permutation(v, keys)) << "round " << round;
    }
    for (usize n : {21u, 200u, 5000u}) {
        for (usize stop : {usize{0}, usize{17}, n}) {
            std::vector<u64> keys(n);
            for (auto& k : keys) k = rng() % 100;
            auto v = tagged<E>(keys);
            usize calls = 0;
            around([&] {
                std::string msg = panic_message([&] {
                    sort(core::SliceMut<E>{v.data(), n}, [&](const E& a, const E& b) {
                        if (calls++ == stop) comparison_panics();
                        return a.key <=> b.key;
                    });
                });
                EXPECT_EQ(msg, "comparison failed") << "n " << n << " stop " << stop;
            });
            EXPECT_TRUE(is_permutation(v, keys)) << "n " << n << " stop " << stop;
        }
    }
}

}  // namespace sort_test
