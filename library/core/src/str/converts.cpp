#include <core/str/converts.hpp>

#include <core/str/validations.hpp>

namespace core::str::converts {

using core::result::Err;
using core::result::Result;
using error::Utf8Error;
using validations::is_continuation;
using validations::second_byte_ok;
using validations::UTF8_SEQUENCE_WIDTH;

namespace {

constexpr u64 HIGH_BITS = 0x8080808080808080ull;

inline u64 load64(const u8* p) {
    u64 w;
    __builtin_memcpy(&w, p, 8);
    return w;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte k of a loaded word is its k-th lowest byte");

// The index of the lowest byte whose top bit is set in m (non-zero).
inline usize high_byte_index(u64 m) { return static_cast<usize>(__builtin_ctzll(m)) / 8; }

// Whole sequences of width W from v[i] on, while the next lead is of the
// same width and its sequence is present: one step of the validation loop
// per character, kept in a loop of its own. Returns 0 with i past the run,
// or the index within the sequence of the first bad byte, with `start` and
// i at its lead.
template <usize W>
KELM_INLINE u8 run_of_width(const u8* v, usize len, usize& i, usize& start) {
    for (;;) {
        start = i;
        // The second-byte limits of this width alone (only E0 and ED narrow
        // three-byte leads, only F0 and F4 four-byte ones), as arithmetic on
        // the lead's comparisons rather than branches of their own.
        if constexpr (W == 2) {
            if (!is_continuation(v[i + 1])) return 1;
        } else {
            u8 b = v[i];
            u8 lo = W == 3 ? static_cast<u8>(0x80 + 0x20 * (b == 0xE0)) : static_cast<u8>(0x80 + 0x10 * (b == 0xF0));
            u8 hi = W == 3 ? static_cast<u8>(0xBF - 0x20 * (b == 0xED)) : static_cast<u8>(0xBF - 0x30 * (b == 0xF4));
            if (static_cast<u8>(v[i + 1] - lo) > static_cast<u8>(hi - lo)) return 1;
        }
        for (usize k = 2; k < W; k++)
            if (!is_continuation(v[i + k])) return static_cast<u8>(k);
        i += W;
        if (i + W > len || UTF8_SEQUENCE_WIDTH[v[i]] != W) return 0;
    }
}

// Validates bytes[0, len). Returns true when valid; otherwise fills *err.
// ASCII runs from an 8-aligned address are skipped 16 bytes at a time; the
// result is the one a byte-by-byte walk gives.
bool run_utf8_validation(const u8* v, usize len, Utf8Error* err) {
    usize i = 0;
    while (i < len) {
        u8 b = v[i];
        if (b < 0x80) {
            // Byte by byte up to an 8-aligned address: each step is a
            // predicted branch and a constant advance, which short runs
            // between multi-byte characters need; a word read with a
            // computed advance would chain every step on a load. The steps
            // repeat here while the bytes stay ASCII and unaligned, as the
            // main loop would take them, so the main loop's own branches do
            // not alternate with the text's layout.
            if ((reinterpret_cast<usize>(v + i) & 7) != 0) {
                do i++;
                while (i < len && v[i] < 0x80 && (reinterpret_cast<usize>(v + i) & 7) != 0);
                continue;
            }
            for (; i + 16 <= len; i += 16) {
                u64 lo = load64(v + i) & HIGH_BITS, hi = load64(v + i + 8) & HIGH_BITS;
                if ((lo | hi) != 0) {
                    // The single-byte steps stop at the block's first
                    // non-ASCII byte: its index is counted from the words,
                    // where a byte loop's exit would be a mispredicted
                    // branch at a place that moves with the text's layout.
                    i += lo != 0 ? high_byte_index(lo) : 8 + high_byte_index(hi);
                    goto multi_byte;
                }
            }
            while (i < len && v[i] < 0x80) i++;
            continue;
        }
    multi_byte:
        b = v[i];
        usize start = i;
        auto fail = [&](core::option::Option<u8> n) {
            err->valid_prefix_len = start;
            err->invalid_len = n;
            return false;
        };
        usize w = UTF8_SEQUENCE_WIDTH[b];
        // When the whole sequence is present there are no bounds tests per
        // byte. Each width advances the index by its own constant: the next
        // lead's address then depends on a predicted branch, not on the
        // table load, so runs of multi-byte characters are not one serial
        // chain of dependent loads.
        if (w == 3 && i + 3 <= len) {
            if (u8 bad = run_of_width<3>(v, len, i, start)) return fail(bad);
            continue;
        }
        if (w == 2 && i + 2 <= len) {
            if (u8 bad = run_of_width<2>(v, len, i, start)) return fail(bad);
            continue;
        }
        if (w == 4 && i + 4 <= len) {
            if (u8 bad = run_of_width<4>(v, len, i, start)) return fail(bad);
            continue;
        }
        if (w == 0) return fail(u8{1});
        // The input ends inside the sequence: a bad byte before the end
        // still decides, otherwise the sequence is incomplete.
        if (i + 1 < len && !second_byte_ok(b, v[i + 1])) return fail(u8{1});
        if (i + 2 < len && !is_continuation(v[i + 2])) return fail(u8{2});
        return fail(core::option::None);
    }
    return true;
}

}  // namespace

Result<Str, Utf8Error> from_utf8(core::Slice<u8> bytes) {
    Utf8Error e{0, core::option::None};
    if (!run_utf8_validation(bytes.ptr, bytes.len, &e)) return Err(e);
    return Str(bytes.ptr, bytes.len);
}

Result<core::SliceMut<u8>, Utf8Error> from_utf8_mut(core::SliceMut<u8> bytes) {
    Utf8Error e{0, core::option::None};
    if (!run_utf8_validation(bytes.ptr, bytes.len, &e)) return Err(e);
    return bytes;
}

}  // namespace core::str::converts
