#include <vesk_detect/detect/cache.hpp>

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <catch_unwind.hpp>
#include <vesk_detect/detect/arch/powerpc64.hpp>

namespace {

namespace cache = vesk_detect::detect::cache;
namespace ppc = vesk_detect::detect::arch::powerpc64;

TEST(PowerFeatures, FromCapabilityWords) {
    struct Row {
        const char* name;
        u64 hwcap, hwcap2, want;
    } rows[] = {
        {"altivec only", 0x10000000, 0, 0x1},
        {"vsx only", 0x80, 0, 0x2},
        {"power9 without power8", 0, 0x00800000, 0x1C0},
        {"emulator power8", 0x58000580, 0x8e000000, 0x3F},
        {"emulator default", 0x58000580, 0x8ee00000, 0x1FF},
        {"high half of hwcap2 ignored", 0, 0x8080000000000000, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(ppc::features_from(r.hwcap, r.hwcap2), r.want) << r.name;
}

TEST(PowerFeatures, Names) {
    const char* names[] = {"altivec",       "vsx",           "power8", "power8-altivec", "power8-vector",
                           "power8-crypto", "power9",        "power9-altivec", "power9-vector"};
    for (u8 i = 0; i < 9; i++) {
        core::Str s = ppc::to_str(static_cast<ppc::Feature>(i));
        EXPECT_EQ(std::string(s.c_ptr(), s.len), names[i]) << int(i);
    }
    auto r = kelm_test::catch_unwind([] { ppc::to_str(static_cast<ppc::Feature>(9)); });
    ASSERT_TRUE(r.is_err());
    core::Str msg = kelm_test::payload_text(r.error());
    EXPECT_EQ(std::string(msg.c_ptr(), msg.len), "internal error: entered unreachable code");
}

unsigned long no_auxval(unsigned long) { return 0; }

// A fixture auxiliary-vector file of the given words, cut to `len` bytes.
std::string write_auxv(const std::vector<u64>& words, size_t len) {
    char path[] = "/tmp/auxv_test_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, words.data(), len), static_cast<ssize_t>(len));
    close(fd);
    return path;
}

u64 detect_from_file(const std::vector<u64>& words, size_t len) {
    std::string p = write_auxv(words, len);
    u64 f = cache::detect_and_initialize_with(&no_auxval, p.c_str());
    unlink(p.c_str());
    return f;
}

TEST(FeatureCache, AuxiliaryVectorFileFallback) {
    const std::vector<u64> full = {33, 0x1234, 16, 0x10000080, 26, 0x80800000, 0, 0};
    EXPECT_EQ(detect_from_file(full, full.size() * 8), 0x1FFu);
    // Cut inside hwcap2's value word: only its first 3 bytes (00 00 80)
    // remain, so the missing bytes read as 0 and only bit 23 is left.
    EXPECT_EQ(detect_from_file(full, 5 * 8 + 3), 0x3u | 0x1C0u);
    // Without key 16 nothing counts, even a hwcap2.
    const std::vector<u64> no_hwcap = {26, 0x80800000, 0, 0};
    EXPECT_EQ(detect_from_file(no_hwcap, no_hwcap.size() * 8), 0u);
}

TEST(FeatureCache, NoSourceLeavesEveryFeatureAbsentButFilled) {
    EXPECT_EQ(cache::detect_and_initialize_with(&no_auxval, "/nonexistent/auxv"), 0u);
    for (int k = 0; k < 3; k++) EXPECT_EQ(cache::CACHE[k].load(), cache::FILLED) << k;
    u64 got = cache::detect_and_initialize_with([](unsigned long key) -> unsigned long { return key == 16 ? 0x10000000 : 0; },
                                                "/nonexistent/auxv");
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(cache::CACHE[0].load(), cache::FILLED | 1);
    EXPECT_EQ(cache::CACHE[1].load(), cache::FILLED);
}

}  // namespace
