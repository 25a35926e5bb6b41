/*
 * Checks a zlib decoder that succeeds only if the input is exactly one good stream and its output
 * fills the given buffer exactly. Fixtures hold hex streams with their expected bytes; unhex()
 * decodes them and inflate_into() passes the buffer's size as the announced size. The tests go
 * from good streams to headers, trailers and blocks that are broken on purpose, then to random
 * damage. With KELM_HAVE_ZLIB defined, streams freshly compressed by the zlib library are decoded
 * and compared as well.
 */
#include <vesk/backtrace_kelm/inflate.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#ifdef KELM_HAVE_ZLIB
#include <zlib.h>
#endif

namespace ours = vesk::backtrace_kelm::inflate;
using vesk::backtrace_kelm::inflate::zlib_exact;

namespace {

using Bytes = std::vector<u8>;

// Reads two hex digits per byte. An odd last digit is ignored, and a pair that does not start with
// a hex digit makes stoi throw.
Bytes unhex(const std::string& h) {
    Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(u8(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

Bytes text_40_lines() {
    std::string s;
    for (int i = 0; i < 40; i++)
        s += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog " +
             std::to_string(i * i % 97) + "\n";
    return Bytes(s.begin(), s.end());
}

// The caller sizes out beforehand; it is never grown or shrunk here, since its length is part of
// what is tested.
bool inflate_into(const Bytes& z, Bytes& out) { return zlib_exact(z.data(), z.size(), out.data(), out.size()); }

struct Fixture {
    const char* name;
    std::string stream;
    Bytes expected;
};

// Streams made with the zlib library, one per block type.
std::vector<Fixture> fixtures() {
    std::string stored = "stored block ";
    Bytes stored_bytes(stored.begin(), stored.end());
    // These two bytes are appended separately because a string built from a literal would stop at
    // the zero. They bring the length to 15, the 0f00 in the stored fixture, followed by its
    // complement f0ff.
    stored_bytes.push_back(0x00);
    stored_bytes.push_back(0xFF);
    std::string fixed = "abcabcabcabcabcabc-fixed";
    return {
        {"empty", "789c030000000001", {}},
        {"stored", "7801010f00f0ff73746f72656420626c6f636b2000ff2f1605dc", stored_bytes},
        {"fixed", "78014b4c4a4e4445ba699915a9290072200922", Bytes(fixed.begin(), fixed.end())},
        {"dynamic",
         "78da95d55952c3301045d1ffac424b88ba2d5962370c060226868430ad9e02bd5ec0fd76ddd27424af87e392f657e9fd"
         "71496f97c3ed73ba396d9fc774bf7da5a7cbcbeb396d1fcbe9fff37afdf39deeb687b4dfad7f5566551e95b16a1a95b3"
         "aa8f6a8233ac232b2cb332b2ca32d76833dc10adadb1ac6a233bcb9a4e2d4322ae0c1a31cd325325b33ae8643675504a"
         "64508ac76e422a35c68356ba646688c5e3f8a096592f83412d59eb33c8a5689e06b9745d3d835c26f134c8a5c7db07bd"
         "4cb13ee8a5c73ca19712e707bd3465904b154f875c4cb7dd2197a6793ae452e22704b998583be4d2f4c43be452c5cce9"
         "9f28ce0172c9311ee5a2ebe7d44bddfd02f764f7ec",
         text_40_lines()},
    };
}

TEST(Inflate, EachBlockTypeInflatesExactlyIntoItsAnnouncedSize) {
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        Bytes z = unhex(f.stream);
        // No expected text contains 0xAA, so a byte the decoder failed to write shows up in the
        // comparison.
        Bytes out(f.expected.size(), 0xAA);
        ASSERT_TRUE(inflate_into(z, out));
        EXPECT_EQ(out, f.expected);
        // One byte more or less of output space is refused.
        Bytes longer(f.expected.size() + 1);
        EXPECT_FALSE(inflate_into(z, longer));
        // For the empty fixture, size() - 1 would wrap around to a huge length.
        if (!f.expected.empty()) {
            Bytes shorter(f.expected.size() - 1);
            EXPECT_FALSE(inflate_into(z, shorter));
        }
    }
}

TEST(Inflate, RefusesStreamsThatAreNotExactlyOneGoodStream) {
    // Index 3 is the dynamic fixture, so the order of fixtures() matters here.
    Fixture f = fixtures()[3];
    Bytes good = unhex(f.stream);
    Bytes out(f.expected.size());
    struct Case {
        const char* name;
        Bytes stream;
    };
    Bytes bad_adler = good;
    bad_adler.back() ^= 1;
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes truncated(good.begin(), good.end() - 1);
    // The last four bytes are the Adler-32 sum, so the compressed data itself is still complete.
    Bytes no_trailer(good.begin(), good.end() - 4);
    Bytes method7 = good;
    method7[0] = 0x77;  // compression method 7, check bits fixed below
    Bytes window64k = good;
    window64k[0] = 0x88;  // CINFO 8: a 64 KiB window
    Bytes bad_check = good;
    bad_check[1] ^= 1;
    for (Bytes* h : {&method7, &window64k}) {
        // The two header bytes, read as a big-endian number, must be a multiple of 31. The low
        // five bits are cleared and refilled: for method7, 0x77C0 leaves 28, so 3 is added and the
        // byte becomes 0xC3. The outer % 31 turns 31 into 0 when nothing is missing. Without this
        // the streams would already fail on the check bits and not reach the rule under test.
        u32 flg = (*h)[1] & 0xE0;
        (*h)[1] = u8(flg + (31 - ((u32((*h)[0]) << 8 | flg) % 31)) % 31);
    }
    std::vector<Case> cases = {
        {"adler", bad_adler},         {"trailing byte", trailing}, {"truncated", truncated},
        {"no trailer", no_trailer},   {"method 7", method7},       {"64 KiB window", window64k},
        {"check bits", bad_check},    {"empty input", {}},
        // Made with a preset dictionary: refused, we cannot have it.
        {"preset dictionary", unhex("78bb16c004374b81b314caf38b528a01376a0686")},
        // Block type 3 is reserved.
        {"reserved block type", unhex("78010700000000000001")},
        // A stored block whose length check fails.
        {"stored nlen", unhex("7801010f00f0fe73746f72656420626c6f636b2000ff2f1605dc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer has the size the good stream needs, so the altered copies of it cannot be
        // refused merely for a wrong output size.
        EXPECT_FALSE(zlib_exact(c.stream.data(), c.stream.size(), out.data(), out.size()));
    }
}

TEST(Inflate, Adler32MatchesKnownSums) {
    std::string w = "Wikipedia";
    EXPECT_EQ(ours::adler32(1, reinterpret_cast<const u8*>(w.data()), w.size()), 0x11E60398u);
    EXPECT_EQ(ours::adler32(1, nullptr, 0), 1u);
    // Long runs of 0xFF exercise the deferred modulo.
    Bytes ff(100000, 0xFF);
    // A plain reference that reduces after every byte. Left unreduced, b would reach about 1.28 *
    // 10^12 here, far beyond 32 bits, so a decoder that defers the modulo too long gives a
    // different sum.
    u32 a = 1, b = 0;
    for (u8 x : ff) {
        a = (a + x) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(ours::adler32(1, ff.data(), ff.size()), (b << 16) | a);
}

// Corrupted streams never crash, hang or touch memory outside the slices
// (the sanitizer build checks the last); whatever they decode to is only
// accepted with the right size and check sum.
TEST(Inflate, MutatedStreamsAreHandledSafely) {
    std::mt19937_64 rng(7);
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        Bytes good = unhex(f.stream);
        for (int i = 0; i < 3000; i++) {
            Bytes z = good;
            int flips = 1 + int(rng() % 4);
            // Two flips can hit the same bit and cancel out, so a mutant may still be a good
            // stream; that is why success is allowed below.
            for (int k = 0; k < flips; k++) z[rng() % z.size()] ^= u8(1u << (rng() % 8));
            if (rng() % 4 == 0) z.resize(rng() % z.size());
            Bytes out(f.expected.size());
            if (zlib_exact(z.data(), z.size(), out.data(), out.size()))
                EXPECT_EQ(ours::adler32(1, out.data(), out.size()), ours::adler32(1, f.expected.data(), f.expected.size()));
        }
    }
}

#ifdef KELM_HAVE_ZLIB
Bytes deflate_with(const Bytes& data, int level, int strategy) {
    // Window bits of 15 select the zlib wrapper with a 32 KiB window.
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, 15, 9, strategy), Z_OK);
    // Room for the worst case lets a single deflate call with Z_FINISH reach the end of the
    // stream.
    Bytes out(deflateBound(&s, data.size()) + 64);
    s.next_in = const_cast<u8*>(data.data());
    s.avail_in = uInt(data.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    // Cuts the spare room off, since zlib_exact refuses trailing bytes.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Against the zlib library's own compressor over every level and strategy
// and inputs from random bytes to long repeats.
TEST(Inflate, AgreesWithTheZlibLibraryOnItsStreams) {
    std::mt19937_64 rng(42);
    const Bytes text = text_40_lines();
    struct Kind {
        const char* name;
        int alphabet;  // 0: random bytes; otherwise the size of a small alphabet
    };
    for (int round = 0; round < 60; round++) {
        // The first ten rounds use lengths 0 to 9, the next forty stay below 5000, and the last
        // ten may reach 399999, well past the 32 KiB window.
        size_t n = round < 10 ? size_t(round) : size_t(rng() % (round < 50 ? 5000 : 400000));
        int alphabet = int(rng() % 4) == 0 ? 256 : 1 + int(rng() % 16);
        Bytes data(n);
        for (size_t i = 0; i < n; i++) {
            // About one byte in eight is copied from 1 to 300 positions back. The i > 300 test
            // keeps the index from going below zero: at i = 301 the lowest one is 1.
            if (rng() % 8 == 0 && i > 300) data[i] = data[i - 1 - rng() % 300];
            else data[i] = alphabet == 256 ? u8(rng()) : text[rng() % alphabet];
        }
        for (int level : {0, 1, 6, 9})
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
                SCOPED_TRACE("n=" + std::to_string(n) + " level=" + std::to_string(level) +
                             " strategy=" + std::to_string(strategy));
                Bytes z = deflate_with(data, level, strategy);
                Bytes out(n);
                ASSERT_TRUE(inflate_into(z, out));
                ASSERT_EQ(out, data);
            }
    }
}
#endif

}  // namespace
