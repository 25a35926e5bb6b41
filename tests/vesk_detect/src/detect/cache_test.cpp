#include <vesk_detect/detect/cache.hpp>

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace cache = vesk_detect::detect::cache;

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
