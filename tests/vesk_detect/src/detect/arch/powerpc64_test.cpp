// The processor features read from the capability words, and their names.
#include <vesk_detect/detect/arch/powerpc64.hpp>

#include <string>

#include <gtest/gtest.h>

#include <catch_unwind.hpp>

namespace {

namespace ppc = vesk_detect::detect::arch::powerpc64;

TEST(PowerFeatures, FromCapabilityWords) {
    struct Row {
        const char* name;
        // Bit i of want is the feature numbered i, in the order of the names in the next test:
        // 0x1C0 is bits 6 to 8, power9 with its altivec and vector forms. That row shows that
        // power9 doesn't bring in the power8 bits.
        u64 hwcap, hwcap2, want;
    } rows[] = {
        {"altivec only", 0x10000000, 0, 0x1},
        {"vsx only", 0x80, 0, 0x2},
        {"power9 without power8", 0, 0x00800000, 0x1C0},
        {"emulator power8", 0x58000580, 0x8e000000, 0x3F},
        {"emulator default", 0x58000580, 0x8ee00000, 0x1FF},
        {"high half of hwcap2 ignored", 0, 0x8080000000000000, 0},
    };
    // In the last row the set bits of hwcap2 lie above bit 31, and none of them may count.
    for (const Row& r : rows) EXPECT_EQ(ppc::features_from(r.hwcap, r.hwcap2), r.want) << r.name;
}

TEST(PowerFeatures, Names) {
    const char* names[] = {"altivec",       "vsx",           "power8", "power8-altivec", "power8-vector",
                           "power8-crypto", "power9",        "power9-altivec", "power9-vector"};
    // Pins the numbering as well as the spelling: reordering the features would fail here.
    for (u8 i = 0; i < 9; i++) {
        core::Str s = ppc::to_str(static_cast<ppc::Feature>(i));
        EXPECT_EQ(std::string(s.c_ptr(), s.len), names[i]) << int(i);
    }
    // 9 is one past the last feature, and to_str has to panic rather than return a name.
    auto r = kelm_test::catch_unwind([] { ppc::to_str(static_cast<ppc::Feature>(9)); });
    ASSERT_TRUE(r.is_err());
    core::Str msg = kelm_test::payload_text(r.error());
    EXPECT_EQ(std::string(msg.c_ptr(), msg.len), "internal error: entered unreachable code");
}

}  // namespace
