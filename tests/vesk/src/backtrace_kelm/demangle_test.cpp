/*
 * Checks the recognition and printing of mangled symbol names in two schemes, one starting with ZN
 * and one with K, each with zero, one or two leading underscores. A name goes through
 * try_demangle, which gives either nothing or a Demangle value, and render() turns that value into
 * text in the plain or the alternate form. A table of worked examples fixes both forms, and a list
 * of malformed names fixes what is refused. Two more tests probe the nesting and output limits and
 * random edits of the table's names. The value borrows the mangled text, so that text must stay
 * alive until rendering is done.
 */
#include <vesk/backtrace_kelm/demangle.hpp>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>
#include <std_text.hpp>

using core::fmt::format_args;
using vesk::backtrace_kelm::demangle::Demangle;
using vesk::backtrace_kelm::demangle::try_demangle;

namespace {

// Makes a view without copying. The argument has to be a string that outlives the view and
// whatever is demangled from it, so don't pass a temporary whose result is kept.
core::Str str(const std::string& s) { return core::Str(s.data(), s.size()); }

// Formats through the library's own machinery, so the alternate flag reaches the value just as it
// would from a caller's "{:#}". The format text is a template argument, hence two separate calls
// instead of one string picked at run time.
std::string render(const Demangle& d, bool alternate) {
    alloc::string::String s = alternate ? alloc::fmt::format::format_inner(format_args<"{:#}">(d))
                                        : alloc::fmt::format::format_inner(format_args<"{}">(d));
    return kelm_test::std_string(s);
}

// One name with its two expected texts. The plain form keeps hashes, crate disambiguators and
// suffixes such as .llvm.1234567; the alternate form drops them. In the ZN scheme a last part
// counts as a hash when it is h with sixteen lowercase hex digits and other parts precede it: the
// uppercase example and the one made of a hash alone keep theirs in both forms.
struct Example {
    const char* mangled;
    const char* plain;
    const char* alternate;  // nullptr: the same as the plain form
};

// The worked examples of both schemes.
const Example EXAMPLES[] = {
    {"_ZN4core3fmt5write17h0123456789abcdefE", "core::fmt::write::h0123456789abcdef", "core::fmt::write"},
    {"ZN4vesk2rt19lang_start_internal17h5e1c0a9b7d3f2e41E", "vesk::rt::lang_start_internal::h5e1c0a9b7d3f2e41",
     "vesk::rt::lang_start_internal"},
    {"__ZN3foo3barE", "foo::bar", nullptr},
    {"_ZN4core3ptr24_$LT$$BP$const$u20$T$GT$7is_null17h0123456789abcdefE",
     "core::ptr::<*const T>::is_null::h0123456789abcdef", "core::ptr::<*const T>::is_null"},
    {"_ZN42_$LT$$RF$T$u20$as$u20$core..fmt..Debug$GT$3fmt17h00000000000000ffE",
     "<&T as core::fmt::Debug>::fmt::h00000000000000ff", "<&T as core::fmt::Debug>::fmt"},
    {"_ZN1a46_$LT$$LP$u8$C$$u20$u16$RP$$u20$as$u20$b..C$GT$1fE", "a::<(u8, u16) as b::C>::f", nullptr},
    {"_ZN1a6x$SP$yE", "a::x@y", nullptr},
    {"_ZN1a23$RF$$u27$a$u20$$u7e$strE", "a::&'a ~str", nullptr},
    {"_ZN4main15_$u7b$anon$u7d$17h0123456789abcdefE", "main::{anon}::h0123456789abcdef", "main::{anon}"},
    {"_ZN4core5slice20_$LT$$u5b$T$u5d$$GT$3len17h0000000000000001E", "core::slice::<[T]>::len::h0000000000000001",
     "core::slice::<[T]>::len"},
    {"_ZN1a10caf$ue9$_xE", "a::caf\u00e9_x", nullptr},
    {"_ZN1a3b.cE", "a::b.c", nullptr},
    {"_ZN17h0123456789abcdefE", "h0123456789abcdef", nullptr},
    {"_ZN1a17h0123456789ABCDEFE", "a::h0123456789ABCDEF", nullptr},
    {"_ZN3foo3bar17h0123456789abcdefE.llvm.1234567", "foo::bar::h0123456789abcdef.llvm.1234567", "foo::bar"},
    {"_ZN3foo3barE.cold.1", "foo::bar.cold.1", "foo::bar"},
    {"_ZN4core3fmt5writeERNS0_5WriteENS0_9ArgumentsE", "core::fmt::write", nullptr},
    {"_ZN4vesk9panicking11begin_panicEPKhm.cold", "vesk::panicking::begin_panic.cold", "vesk::panicking::begin_panic"},
    {"_ZN4vesk9panicking11panic_count18GLOBAL_PANIC_COUNTE", "vesk::panicking::panic_count::GLOBAL_PANIC_COUNT", nullptr},
    {"_ZNK4core3fmt9Formatter9alternateEv", "core::fmt::Formatter::alternate", nullptr},
    {"_KNvC5myapp3foo", "myapp::foo", nullptr},
    {"KNvC1a1f", "a::f", nullptr},
    {"__KNvCs_1a1f", "a[1]::f", "a::f"},
    {"_KNvCs1234_5myapp3foo", "myapp[3c1c0]::foo", "myapp::foo"},
    {"_KNCNvC5myapp4main0", "myapp::main::{closure#0}", nullptr},
    {"_KNCNvC5myapp4mains0_0", "myapp::main::{closure#2}", nullptr},
    {"_KNCNvC5myapp4main5inner", "myapp::main::{closure:inner#0}", nullptr},
    {"_KNSNvC5myapp3foo7adapter", "myapp::foo::{shim:adapter#0}", nullptr},
    {"_KNQNvC5myapp3foos_0", "myapp::foo::{Q#1}", nullptr},
    {"_KNvNCNvNtNtC4vesk6thread9lifecycle15spawn_unchecked03MIN",
     "vesk::thread::lifecycle::spawn_unchecked::{closure#0}::MIN", nullptr},
    {"_KNvMNtC4core3fmtNtB2_9Formatter3pad", "<core::fmt::Formatter>::pad", nullptr},
    {"_KNvMNtC4core5sliceSp3len", "<[_]>::len", nullptr},
    {"_KNCNvNvMNtNtC4core4task4wakeNtB6_5Waker11from_fn_ptr6VTABLE0",
     "<core::task::wake::Waker>::from_fn_ptr::VTABLE::{closure#0}", nullptr},
    {"_KNvXNtC4core3fmthNtB2_7Display3fmt", "<u8 as core::fmt::Display>::fmt", nullptr},
    {"_KNvXs0_NtC5alloc6borrowINtB5_3CoweENtNtC4core3fmt7Display3fmt",
     "<alloc::borrow::Cow<str> as core::fmt::Display>::fmt", nullptr},
    {"_KNvXs_NtCs4fFw9a_5alloc3vecINtB4_3VechENtNtCsa_4core3fmt5Debug3fmt",
     "<alloc[e83954e2]::vec::Vec<u8> as core[c]::fmt::Debug>::fmt", "<alloc::vec::Vec<u8> as core::fmt::Debug>::fmt"},
    {"_KNvXs_NtC5alloc3vecINtB4_3VechEINtNtC4core7convert4FromReE4from",
     "<alloc::vec::Vec<u8> as core::convert::From<&str>>::from", nullptr},
    {"_KNvYNtNtC5alloc6string6StringNtNtC4core5clone5Clone10clone_from",
     "<alloc::string::String as core::clone::Clone>::clone_from", nullptr},
    {"_KINvNtC5myapp4util7releaseNtNtC5alloc6string6StringE", "myapp::util::release::<alloc::string::String>", nullptr},
    {"_KINvMNtNtC4vesk2io5errorNtB3_5Error3newNtNtNtC4core3num5error15TryFromIntErrorE",
     "<vesk::io::error::Error>::new::<core::num::error::TryFromIntError>", nullptr},
    {"_KINvC1a1fTabcdefhijkEE", "a::f::<(i8, bool, char, f64, str, f32, u8, isize, usize, f16)>", nullptr},
    {"_KINvC1a1fTlmnopstuxyzEE", "a::f::<(i32, u32, i128, u128, _, i16, u16, (), i64, u64, !)>", nullptr},
    {"_KINvC1a1fAhj4_SmRhQtPaOyE", "a::f::<[u8; 4], [u32], &u8, &mut u16, *const i8, *mut u64>", nullptr},
    {"_KINvC1a1fTEThEThmEE", "a::f::<(), (u8,), (u8, u32)>", nullptr},
    {"_KINvC1a1fFhmEuFEbE", "a::f::<fn(u8, u32), fn() -> bool>", nullptr},
    {"_KINvC1a1fFUKCPhvElE", "a::f::<unsafe extern \"C\" fn(*const u8, ...) -> i32>", nullptr},
    {"_KINvC1a1fFK9kelm_callEuE", "a::f::<extern \"kelm-call\" fn()>", nullptr},
    {"_KINvC1a1fFG_RL0_hEuE", "a::f::<for<'a> fn(&'a u8)>", nullptr},
    {"_KINvC1a1fFG0_RL1_hQL0_hEuE", "a::f::<for<'a, 'b> fn(&'a u8, &'b mut u8)>", nullptr},
    {"_KINvC1a1fFG_FG_RL1_hRL0_hEuEuE", "a::f::<for<'a> fn(for<'b> fn(&'a u8, &'b u8))>", nullptr},
    {"_KINvC1a1fDNtNtC4core3fmt5WriteEL_E", "a::f::<dyn core::fmt::Write>", nullptr},
    {"_KINvC1a1fDNtNtC4core3any3AnyNtNtBc_6marker4SendEL_E", "a::f::<dyn core::any::Any + core::marker::Send>", nullptr},
    {"_KINvC1a1fDNtC1a8Iteratorp4ItemhEL_E", "a::f::<dyn a::Iterator<Item = u8>>", nullptr},
    {"_KINvC1a1fDG_INtC1a2FnTRL0_hEEp6OutputuEL_E", "a::f::<dyn for<'a> a::Fn<(&'a u8,), Output = ()>>", nullptr},
    {"_KINvC1a1fFG_RL0_DNtC1a1TEL0_EuE", "a::f::<for<'a> fn(&'a dyn a::T + 'a)>", nullptr},
    {"_KINtC1a3ArrKj8_Kan80_Klnff_Kb1_Kc61_KpE", "a::Arr::<8, -128, -255, true, 'a', _>", nullptr},
    {"_KINvC1a1fKb0_Kca_Kcdf_Koffffffffffffffffffffffffffffffff_E",
     "a::f::<false, '\\n', '\u00df', 340282366920938463463374607431768211455>", nullptr},
    {"_KINvC1a1fKj10_AhB8_E", "a::f::<16, [u8; 16]>", nullptr},
    {"_KINvC1a1fNtC1b1SB7_E", "a::f::<b::S, b::S>", nullptr},
    {"_KINvC1a1fINtC1a3BoxNtB2_1SEB7_E", "a::f::<a::Box<a::S>, a::Box<a::S>>", nullptr},
    {"_KINvC1a1fINtC1a3RefL_hEE", "a::f::<a::Ref<'_, u8>>", nullptr},
    {"_KINvNtC5myapp4util7releasehEC5other", "myapp::util::release::<u8>", nullptr},
    {"_KINvNtC5myapp4util7releasehEB4_", "myapp::util::release::<u8>", nullptr},
    {"_KNvC5myapp3foo.llvm.8d2b", "myapp::foo.llvm.8d2b", "myapp::foo"},
    {"_KNvC5myappu7caf_dma", "myapp::caf\u00e9", nullptr},
    {"_KNvC5myappu10wgv71a119e", "myapp::\u65e5\u672c\u8a9e", nullptr},
    {"_KNvC5myappu5___bga", "myapp::_\u00e9", nullptr},
    {"_KNvC5myapp3__ab", "myapp::_ab", nullptr},
};

// Numbers in the K scheme are base 62 and end in an underscore: "_" is 0 and "0_" is 1. A
// disambiguator s adds one more, so s_ is 1 and s0_ is 2, as in {closure#2}. For s1234_ the digits
// give 238328 + 7688 + 186 + 4 = 246206, plus 2 is 246208, printed in hex as [3c1c0].
TEST(Demangle, WorkedExamplesInBothForms) {
    for (const Example& e : EXAMPLES) {
        SCOPED_TRACE(e.mangled);
        // The text is a string literal, so the borrowed view stays valid for the whole run.
        auto d = try_demangle(core::Str(e.mangled, __builtin_strlen(e.mangled)));
        // Has to be an ASSERT, because the next lines dereference the option.
        ASSERT_TRUE(d.is_some());
        EXPECT_EQ(render(*d, false), e.plain);
        // A null alternate means the name has nothing to drop, so both forms must agree.
        EXPECT_EQ(render(*d, true), e.alternate ? e.alternate : e.plain);
    }
}

// The last field asks for width 40, while the plain text has 27 characters. The expected string
// has no spaces, which shows that the width is not applied. The second field shows that # selects
// the short form under {:?} as well.
TEST(Demangle, DebugWritesWhatDisplayWritesAndPaddingIsIgnored) {
    auto d = try_demangle(core::Str("_ZN3foo3bar17h0123456789abcdefE"));
    ASSERT_TRUE(d.is_some());
    alloc::string::String dbg = alloc::fmt::format::format_inner(format_args<"{:?}|{:#?}|{:>40}">(*d, *d, *d));
    EXPECT_EQ(kelm_test::std_string(dbg),
              "foo::bar::h0123456789abcdef|foo::bar|foo::bar::h0123456789abcdef");
}

// Joins n copies of s; zero or a negative n gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
}

// Back references count from just after the K and must point at something earlier. In "_KNvB2_1f"
// the B stands at position 2 and B2_ means 3, which lies ahead; B1_ means 2, the reference itself.
// In "_KINvC1a1fTB7_EE" B7_ means 8, the tuple that contains the reference, so expanding it would
// never end.
TEST(Demangle, NamesThatBreakARuleAreNotRecognised) {
    // Each entry breaks a rule that a near neighbour in EXAMPLES keeps. Kh100_ is 256 and does not
    // fit a u8, Khn1_ is a negative unsigned value, Kh01_ has a leading zero, Kb2_ is no bool, and
    // both $ud800$ and Kcd800_ name a surrogate. RL0_ uses a lifetime that no enclosing for<...>
    // binds, and v is accepted only as the last parameter.
    std::vector<std::string> names = {
        "_ZN1a5x$XX$E", "_ZN1a4x$LTE", "_ZN1a3$u$E", "_ZN1a7$ud800$E", "_ZN1a5$u1b$E", "_ZN1a9$u110000$E",
        "_ZN4core3fmt7DisplayIhE3fmtERKhRNS0_9FormatterE", "_ZN3FooC2Ev", "_ZN03fooE", "_ZN5fooE", "_ZN3foo",
        "_ZNE", "_ZN3f-oE", "_ZN3fooE-x", "_ZN3fooE.", "_ZN3fooE.a..b", "_KNvB2_1f", "_KNvB1_1f",
        "_KINvC1a1fTB7_EE", "_KC0", "_KNvC1a0", "_KINvC1a1fKh100_E", "_KINvC1a1fKhn1_E", "_KINvC1a1fKh01_E",
        "_KINvC1a1fKb2_E", "_KINvC1a1fKcd800_E", "_KINvC1a1fE", "_KINvC1a1fRL0_hE", "_KINvC1a1fFvhEuE",
        "_KINvC1a1fgE", "_KINvC1a1fAhh4_E", "_KNvC1a1fNvC1b1g", "_KNvC1a1fx", "_KNvC1a5f", "_KNvC1a3f-o",
        "_KNvC1a1f.", "_KNvC1au7caf_DMA", "_KNvC1au4abc_", "_KNCNvC1a1fs00_0", "_KN1C1a1f",
        // Not in either scheme, or not ASCII.
        "main", "", "_Z3foov", "_ZN3f\xc3\xa9E",
        // Depth: 499 references open a production at depth 501.
        "_KINvC1a1f" + repeat("R", 499) + "hE",
        // Output: the plain form would write 114 654 bytes.
        "_KINvC1a1fTeeETB7_B7_ETBb_Bb_ETBj_Bj_ETBr_Br_ETBz_Bz_ETBH_BH_ETBP_BP_ETBX_BX_ETB15_B15_ETB1d_B1d_ETB1n_B1n_"
        "ETB1x_B1x_EE",
    };
    for (const std::string& n : names) {
        // The depth case is 511 characters long, so the trace shows just the start of long names.
        SCOPED_TRACE(n.size() > 80 ? n.substr(0, 80) + "..." : n);
        EXPECT_TRUE(try_demangle(str(n)).is_none());
    }
}

// Companion to the two limit cases above: one reference fewer, or one tuple fewer, has to be
// accepted. Change the names in both tests together if a limit moves.
TEST(Demangle, LimitsAdmitWhatLiesJustInside) {
    // The demangled value borrows the name, which must outlive it.
    std::string deep_name = "_KINvC1a1f" + repeat("R", 498) + "hE";
    auto deep = try_demangle(str(deep_name));
    ASSERT_TRUE(deep.is_some());
    EXPECT_EQ(render(*deep, false), "a::f::<" + repeat("&", 498) + "u8>");
    std::string wide =
        "_KINvC1a1fTeeETB7_B7_ETBb_Bb_ETBj_Bj_ETBr_Br_ETBz_Bz_ETBH_BH_ETBP_BP_ETBX_BX_ETB15_B15_ETB1d_B1d_ETB1n_B1n_E";
    // The literal ends with the E of its last tuple; this one closes the generic argument list.
    wide += "E";
    auto d = try_demangle(str(wide));
    ASSERT_TRUE(d.is_some());
    // The first tuple, (str, str), takes 10 characters and each later one holds the previous one
    // twice, so lengths go 10, 24, 52 and so on, as 14 * 2^n - 4. Twelve of them sum to 57282; 22
    // for separators and 8 for "a::f::<" and ">" give 57312. A thirteenth tuple brings it to
    // 114654, which is refused.
    EXPECT_EQ(render(*d, false).size(), 57312u);
}

// Random mutations of valid names: recognition never reads past the text
// (the sanitizer build checks), never recurses without bound, and whatever
// it accepts renders.
TEST(Demangle, MutatedNamesAreHandledSafely) {
    std::mt19937_64 rng(3);
    const char alphabet[] = "_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ$.";
    for (int round = 0; round < 20000; round++) {
        // Starting from valid names keeps many mutants close to the grammar, where random text
        // would mostly fail at the prefix.
        const Example& e = EXAMPLES[rng() % (sizeof EXAMPLES / sizeof EXAMPLES[0])];
        std::string s = e.mangled;
        int edits = 1 + int(rng() % 3);
        for (int k = 0; k < edits; k++) {
            // The position may equal the length, so that an insertion can append. Replacing and
            // erasing have no character there and skip it.
            size_t at = rng() % (s.size() + 1);
            switch (rng() % 3) {
            // The - 1 leaves out the terminating NUL of the alphabet array.
            case 0: if (at < s.size()) s[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
            case 1: s.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
            default: if (at < s.size()) s.erase(at, 1); break;
            }
        }
        auto d = try_demangle(str(s));
        if (d.is_some()) {
            // Acceptance alone is no error, since an edit can yield another valid name; it only
            // has to print something.
            EXPECT_FALSE(render(*d, false).empty()) << s;
            // The result is dropped on purpose: the call checks that the alternate form, which
            // takes its own path, also completes.
            render(*d, true);
        }
    }
}

}  // namespace
