// Inflation of zlib streams (zlib container over deflate blocks) into an
// output of known size.
//
// Huffman codes are decoded through two-level tables: a root table indexed
// by the next ROOT bits of input, whose entries either give the symbol
// directly or point at a subtable indexed by the following bits. Input bits
// come least significant first, so table indices are bit-reversed codes.
#include <vesk/backtrace_kelm/inflate.hpp>

namespace vesk::backtrace_kelm::inflate {

namespace {

// Table entry: bits 0-4 the bits to drop, bits 5-7 the kind, bits 8-11 the
// extra bits of a base (or the index bits of a subtable), bits 16-31 the
// value (literal, base, or the subtable's first entry).
enum Kind : u32 { Literal = 0, Base = 1, EndOfBlock = 2, Subtable = 3, Invalid = 4 };

constexpr u32 entry(u32 drop, Kind kind, u32 extra, u32 value) {
    return drop | (u32(kind) << 5) | (extra << 8) | (value << 16);
}
constexpr u32 drop_of(u32 e) { return e & 31; }
constexpr Kind kind_of(u32 e) { return Kind((e >> 5) & 7); }
constexpr u32 extra_of(u32 e) { return (e >> 8) & 15; }
constexpr u32 value_of(u32 e) { return e >> 16; }

constexpr u32 MAX_BITS = 15;
constexpr u32 LIT_ROOT = 10;
constexpr u32 DIST_ROOT = 8;
constexpr u32 CLEN_ROOT = 7;
// Room for the root table and every subtable a complete (or single-code)
// set of lengths can need; a set that would need more is refused.
constexpr u32 LIT_CAP = 2048;
constexpr u32 DIST_CAP = 1024;
constexpr u32 CLEN_CAP = 128;

constexpr u16 LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr u8 LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr u16 DIST_BASE[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr u8 DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Order in which a dynamic block lists the code-length code's lengths.
constexpr u8 CLEN_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class Alphabet { LitLen, Dist, CodeLen };

u32 symbol_entry(Alphabet a, u32 sym, u32 drop) {
    switch (a) {
    case Alphabet::LitLen:
        if (sym < 256) return entry(drop, Literal, 0, sym);
        if (sym == 256) return entry(drop, EndOfBlock, 0, 0);
        if (sym <= 285) return entry(drop, Base, LENGTH_EXTRA[sym - 257], LENGTH_BASE[sym - 257]);
        return entry(drop, Invalid, 0, 0);
    case Alphabet::Dist:
        if (sym < 30) return entry(drop, Base, DIST_EXTRA[sym], DIST_BASE[sym]);
        return entry(drop, Invalid, 0, 0);
    case Alphabet::CodeLen:
        return entry(drop, Literal, 0, sym);
    }
    return entry(drop, Invalid, 0, 0);
}

u32 reverse_bits(u32 code, u32 len) {
    u32 r = 0;
    for (u32 i = 0; i < len; i++) r |= ((code >> i) & 1) << (len - 1 - i);
    return r;
}

struct Table {
    u32* e;
    u32 root;  // index bits of the root table
};

// Builds the decoding table of a canonical code from its lengths. Refuses
// an over-subscribed set and an incomplete one, except a set holding a
// single code of length 1 (a block may use one distance code only); the
// unused half of such a table decodes as Invalid. An empty set gives a
// table that decodes every input as Invalid.
bool build(Alphabet a, const u8* lens, u32 n, u32 root, u32* storage, u32 cap, Table& t) {
    u32 count[MAX_BITS + 1] = {};
    for (u32 s = 0; s < n; s++) count[lens[s]]++;
    count[0] = 0;
    u32 max = 0;
    for (u32 l = 1; l <= MAX_BITS; l++)
        if (count[l]) max = l;
    if (root > max) root = max == 0 ? 1 : max;
    t = Table{storage, root};
    for (u32 i = 0; i < (1u << root); i++) storage[i] = entry(root, Invalid, 0, 0);
    if (max == 0) return true;

    i32 left = 1;
    for (u32 l = 1; l <= MAX_BITS; l++) {
        left = (left << 1) - i32(count[l]);
        if (left < 0) return false;
    }
    if (left > 0 && !(max == 1 && count[1] == 1)) return false;

    // First canonical code of each length.
    u32 next_code[MAX_BITS + 2] = {};
    for (u32 l = 1, code = 0; l <= MAX_BITS; l++) {
        code = (code + count[l - 1]) << 1;
        next_code[l] = code;
    }
    // Symbols in canonical order: by length, then by symbol.
    u16 order[288];
    u32 offs[MAX_BITS + 2] = {};
    for (u32 l = 1; l <= MAX_BITS; l++) offs[l + 1] = offs[l] + count[l];
    for (u32 s = 0; s < n; s++)
        if (lens[s]) order[offs[lens[s]]++] = u16(s);
    u32 nsyms = offs[MAX_BITS + 1];

    u32 next_free = 1u << root;
    u32 group_prefix = ~0u, group_base = 0, group_bits = 0;
    for (u32 i = 0; i < nsyms; i++) {
        u32 s = order[i], len = lens[s];
        u32 code = next_code[len]++;
        u32 rev = reverse_bits(code, len);
        if (len <= root) {
            u32 e = symbol_entry(a, s, len);
            for (u32 k = rev; k < (1u << root); k += 1u << len) storage[k] = e;
            continue;
        }
        u32 prefix = rev & ((1u << root) - 1);
        if (prefix != group_prefix) {
            // The group of codes sharing these first `root` bits is
            // contiguous in canonical order; its last code is its longest.
            u32 top = code >> (len - root), longest = len;
            u32 probe_code[MAX_BITS + 1];
            for (u32 l = 0; l <= MAX_BITS; l++) probe_code[l] = next_code[l];
            for (u32 j = i + 1; j < nsyms; j++) {
                u32 lj = lens[order[j]];
                u32 cj = probe_code[lj]++;
                if ((cj >> (lj - root)) != top) break;
                longest = lj;
            }
            group_bits = longest - root;
            if (next_free + (1u << group_bits) > cap) return false;
            group_prefix = prefix;
            group_base = next_free;
            next_free += 1u << group_bits;
            for (u32 k = 0; k < (1u << group_bits); k++) storage[group_base + k] = entry(group_bits, Invalid, 0, 0);
            storage[prefix] = entry(root, Subtable, group_bits, group_base);
        }
        u32 sub_len = len - root;
        u32 e = symbol_entry(a, s, sub_len);
        for (u32 k = rev >> root; k < (1u << group_bits); k += 1u << sub_len) storage[group_base + k] = e;
    }
    return true;
}

// Bit input, least significant bit first. Past the end of the input it
// supplies zero bytes and counts them, so that decoding never reads out of
// bounds and the caller can tell that the stream ran short.
struct Bits {
    const u8* start;
    const u8* p;
    const u8* end;
    u64 buf = 0;
    u32 count = 0;
    usize padding = 0;

    // Ensures at least 56 bits are buffered.
    void refill() {
        if (count > 56) return;
        if (end - p >= 8) {
            u64 w;
            __builtin_memcpy(&w, p, 8);
            if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) w = __builtin_bswap64(w);
            buf |= w << count;
            u32 bytes = (63 - count) >> 3;
            p += bytes;
            count += bytes * 8;
            return;
        }
        while (count <= 56) {
            if (p < end) buf |= u64(*p++) << count;
            else padding++;
            count += 8;
        }
    }
    u32 peek(u32 n) const { return u32(buf & ((u64(1) << n) - 1)); }
    void drop(u32 n) {
        buf >>= n;
        count -= n;
    }
    u32 take(u32 n) {
        u32 v = peek(n);
        drop(n);
        return v;
    }
    // Drops the bits up to the next byte boundary.
    void align() { drop(count & 7); }
    // Bits consumed so far, counting supplied zero bytes.
    usize consumed_bits() const { return (usize(p - start) + padding) * 8 - count; }
    // True when decoding has used bits past the end of the input.
    bool overrun() const { return consumed_bits() > usize(end - start) * 8; }
};

// Decodes one symbol; `b` holds at least 15 bits.
inline u32 decode(const Table& t, Bits& b) {
    u32 e = t.e[b.peek(t.root)];
    if (kind_of(e) == Subtable) {
        b.drop(t.root);
        e = t.e[value_of(e) + b.peek(extra_of(e))];
    }
    b.drop(drop_of(e));
    return e;
}

struct Output {
    u8* start;
    usize len;
    usize pos = 0;
};

bool copy_match(Output& o, u32 length, u32 dist) {
    if (dist > o.pos || length > o.len - o.pos) return false;
    u8* d = o.start + o.pos;
    const u8* s = d - dist;
    o.pos += length;
    if (dist >= 8) {
        while (length >= 8) {
            u64 w;
            __builtin_memcpy(&w, s, 8);
            __builtin_memcpy(d, &w, 8);
            s += 8;
            d += 8;
            length -= 8;
        }
    }
    while (length--) *d++ = *s++;
    return true;
}

bool inflate_codes(Bits& b, Output& o, const Table& lit, const Table& dist) {
    for (;;) {
        b.refill();
        u32 e = decode(lit, b);
        switch (kind_of(e)) {
        case Literal:
            if (o.pos == o.len) return false;
            o.start[o.pos++] = u8(value_of(e));
            continue;
        case EndOfBlock:
            return true;
        case Base: {
            u32 length = value_of(e) + b.take(extra_of(e));
            b.refill();
            u32 d = decode(dist, b);
            if (kind_of(d) != Base) return false;
            u32 distance = value_of(d) + b.take(extra_of(d));
            if (!copy_match(o, length, distance)) return false;
            continue;
        }
        default:
            return false;
        }
    }
}

bool inflate_stored(Bits& b, Output& o) {
    b.align();
    b.refill();
    u32 len = b.take(16), nlen = b.take(16);
    if ((len ^ 0xFFFF) != nlen || len > o.len - o.pos) return false;
    // Whole bytes still buffered come first, then the input directly.
    while (len && b.count >= 8) {
        o.start[o.pos++] = u8(b.take(8));
        len--;
    }
    if (len == 0) return true;
    // The buffer is empty; what it still holds above its count are bits of
    // the bytes at p, which are now taken directly.
    b.buf = 0;
    if (b.padding || len > usize(b.end - b.p)) return false;
    __builtin_memcpy(o.start + o.pos, b.p, len);
    b.p += len;
    o.pos += len;
    return true;
}

struct Tables {
    u32 lit[LIT_CAP];
    u32 dist[DIST_CAP];
    u32 clen[CLEN_CAP];
};

bool fixed_tables(Tables& t, Table& lit, Table& dist) {
    u8 lens[288];
    for (u32 s = 0; s < 288; s++) lens[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    // All 32 distance codes exist; 30 and 31 decode as Invalid.
    u8 dlens[32];
    for (u8& l : dlens) l = 5;
    return build(Alphabet::LitLen, lens, 288, LIT_ROOT, t.lit, LIT_CAP, lit) &&
           build(Alphabet::Dist, dlens, 32, DIST_ROOT, t.dist, DIST_CAP, dist);
}

bool dynamic_tables(Bits& b, Tables& t, Table& lit, Table& dist) {
    b.refill();
    u32 hlit = b.take(5) + 257, hdist = b.take(5) + 1, hclen = b.take(4) + 4;
    if (hlit > 286 || hdist > 30) return false;
    u8 clens[19] = {};
    for (u32 i = 0; i < hclen; i++) {
        if (b.count < 3) b.refill();
        clens[CLEN_ORDER[i]] = u8(b.take(3));
    }
    Table clen;
    if (!build(Alphabet::CodeLen, clens, 19, CLEN_ROOT, t.clen, CLEN_CAP, clen)) return false;
    u8 lens[286 + 30] = {};
    u32 total = hlit + hdist;
    for (u32 i = 0; i < total;) {
        b.refill();
        u32 e = decode(clen, b);
        if (kind_of(e) != Literal) return false;
        u32 sym = value_of(e), repeat = 0, value = 0;
        if (sym < 16) {
            lens[i++] = u8(sym);
            continue;
        }
        if (sym == 16) {
            if (i == 0) return false;
            value = lens[i - 1];
            repeat = 3 + b.take(2);
        } else if (sym == 17) {
            repeat = 3 + b.take(3);
        } else {
            repeat = 11 + b.take(7);
        }
        if (repeat > total - i) return false;
        while (repeat--) lens[i++] = u8(value);
    }
    if (lens[256] == 0) return false;
    return build(Alphabet::LitLen, lens, hlit, LIT_ROOT, t.lit, LIT_CAP, lit) &&
           build(Alphabet::Dist, lens + hlit, hdist, DIST_ROOT, t.dist, DIST_CAP, dist);
}

}  // namespace

u32 adler32(u32 adler, const u8* p, usize len) {
    constexpr u32 MOD = 65521;
    // 5552 bytes is the most that can be summed before b overflows 32 bits.
    constexpr usize NMAX = 5552;
    u32 a = adler & 0xFFFF, b = adler >> 16;
    while (len) {
        usize n = len < NMAX ? len : NMAX;
        len -= n;
        while (n >= 8) {
            a += p[0]; b += a; a += p[1]; b += a; a += p[2]; b += a; a += p[3]; b += a;
            a += p[4]; b += a; a += p[5]; b += a; a += p[6]; b += a; a += p[7]; b += a;
            p += 8;
            n -= 8;
        }
        while (n--) {
            a += *p++;
            b += a;
        }
        a %= MOD;
        b %= MOD;
    }
    return (b << 16) | a;
}

bool zlib_exact(const u8* in, usize in_len, u8* out, usize out_len) {
    // Header: CM 8 (deflate), a window of at most 32 KiB, the check bits,
    // and no preset dictionary (a dictionary we could not have is refused).
    if (in_len < 6) return false;
    u32 cmf = in[0], flg = in[1];
    if ((cmf & 15) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20)) return false;

    Bits b{in, in + 2, in + in_len};
    Output o{out, out_len};
    Tables tables;
    for (bool last = false; !last;) {
        b.refill();
        last = b.take(1);
        u32 type = b.take(2);
        Table lit, dist;
        bool ok = false;
        switch (type) {
        case 0: ok = inflate_stored(b, o); break;
        case 1: ok = fixed_tables(tables, lit, dist) && inflate_codes(b, o, lit, dist); break;
        case 2: ok = dynamic_tables(b, tables, lit, dist) && inflate_codes(b, o, lit, dist); break;
        default: ok = false;
        }
        if (!ok || b.overrun()) return false;
    }
    b.align();
    b.refill();
    u32 stored = 0;
    for (int i = 0; i < 4; i++) stored = (stored << 8) | b.take(8);
    return b.consumed_bits() == in_len * 8 && o.pos == out_len && stored == adler32(1, out, out_len);
}

}  // namespace vesk::backtrace_kelm::inflate
