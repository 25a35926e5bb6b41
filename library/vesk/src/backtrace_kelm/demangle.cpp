// Demangling of both schemes. One decoder per scheme both checks and
// writes: recognition runs it over a sink that only counts (the plain form,
// to enforce the output limit), Display runs it again over the caller's
// formatter. Every choice is made by the next byte, so nothing backtracks,
// and a rule broken anywhere stops the decoder at once.
#include <vesk/backtrace_kelm/demangle.hpp>

#include <core/fmt.hpp>

namespace vesk::backtrace_kelm::demangle {

namespace {

using core::Str;
using core::fmt::Formatter;

// Bounds the recursion of path, type and constant, and with it the stack used.
constexpr usize MAX_DEPTH = 500;
constexpr usize MAX_OUTPUT = 65536;
// Counts bytes consumed, including those read again through back-references. Without it a short
// name whose references fan out could take exponential time.
constexpr usize MAX_WORK = 1048576;
// Limits both the encoded bytes and the decoded code points, and sizes the array in ident.
constexpr usize MAX_PUNYCODE = 256;
constexpr u64 MAX_LIFETIMES = 65536;

bool is_digit(u8 c) { return c >= '0' && c <= '9'; }
bool is_lower(u8 c) { return c >= 'a' && c <= 'z'; }
bool is_upper(u8 c) { return c >= 'A' && c <= 'Z'; }
bool is_alpha(u8 c) { return is_lower(c) || is_upper(c); }
bool is_wordch(u8 c) { return is_alpha(c) || is_digit(c) || c == '_'; }
bool is_hex(u8 c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }
// Valid just for bytes that is_hex accepts, which excludes upper case.
u32 hex_value(u8 c) { return is_digit(c) ? c - '0' : c - 'a' + 10; }

bool scalar_value(u32 c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Where the decoders write. Writes inside skipped parts are dropped.
struct Out {
    // The methods return true on success, the reverse of Formatter, whose true means an error.
    // silent is a counter, not a flag, so that skipped parts can nest; while it is above zero the
    // formatter is not touched.
    Formatter* f;
    u32 silent = 0;

    bool str(Str s) { return silent || !f->write_str(s); }
    bool lit(const char* s) { return str(Str(s, __builtin_strlen(s))); }
    bool byte(u8 c) { return str(Str(&c, 1)); }
    bool code_point(u32 c) {
        u8 buf[4];
        return str(Str(buf, core::fmt::encode_utf8_raw(c, buf)));
    }
    bool decimal(u128 v) {
        // The largest 128-bit value has 39 digits. Digits are filled from the back, and the do
        // loop makes zero come out as "0".
        u8 buf[40];
        usize i = sizeof buf;
        do {
            buf[--i] = u8('0' + u32(v % 10));
            v /= 10;
        } while (v);
        return str(Str(buf + i, sizeof buf - i));
    }
    bool hex(u64 v) {
        u8 buf[16];
        usize i = sizeof buf;
        do {
            buf[--i] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v);
        return str(Str(buf + i, sizeof buf - i));
    }
};

// `suffix = "." WORDCH {WORDCH} {"." WORDCH {WORDCH}}`, to the end.
bool valid_suffix(const u8* s, usize n) {
    // An empty suffix is valid. ".llvm.123" passes; "." and "a..b" do not, since each dot needs at
    // least one word byte after it.
    usize i = 0;
    while (i < n) {
        if (s[i++] != '.') return false;
        usize start = i;
        while (i < n && is_wordch(s[i])) i++;
        if (i == start) return false;
    }
    return true;
}

// ---------------------------------------------------------------- scheme 1

// Writes one element's text with its escapes decoded.
bool write_element(const u8* t, usize n, Out& o) {
    // An underscore in front of a leading escape is dropped, so "_$LT$T$GT$..f" comes out as
    // "<T>::f".
    usize i = n >= 2 && t[0] == '_' && t[1] == '$' ? 1 : 0;
    while (i < n) {
        // Copies plain text in one write up to the next '$' or double dot; a single dot is
        // ordinary text.
        usize run = i;
        while (run < n && t[run] != '$' && !(t[run] == '.' && run + 1 < n && t[run + 1] == '.')) run++;
        if (run > i && !o.str(Str(t + i, run - i))) return false;
        i = run;
        if (i == n) break;
        if (t[i] == '.') {
            if (!o.lit("::")) return false;
            i += 2;
            continue;
        }
        usize close = i + 1;
        while (close < n && t[close] != '$') close++;
        // An escape that is not closed rejects the whole name.
        if (close == n) return false;
        const u8* code = t + i + 1;
        usize len = close - i - 1;
        auto is = [&](const char* s) { return len == __builtin_strlen(s) && __builtin_memcmp(code, s, len) == 0; };
        u32 c;
        if (is("SP")) c = '@';
        else if (is("BP")) c = '*';
        else if (is("RF")) c = '&';
        else if (is("LT")) c = '<';
        else if (is("GT")) c = '>';
        else if (is("LP")) c = '(';
        else if (is("RP")) c = ')';
        else if (is("C")) c = ',';
        else {
            // What remains is 'u' with one to six hex digits, so the value fits 32 bits: "$u20$"
            // is a space.
            if (len < 2 || len > 7 || code[0] != 'u') return false;
            c = 0;
            for (usize k = 1; k < len; k++) {
                if (!is_hex(code[k])) return false;
                c = c * 16 + hex_value(code[k]);
            }
            // Control characters are refused so that a symbol cannot put them into the output.
            if (!scalar_value(c) || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
        }
        if (!o.code_point(c)) return false;
        i = close + 1;
    }
    return true;
}

bool is_hash(const u8* t, usize n) {
    // The hash element is 'h' and sixteen lower-case hex digits.
    if (n != 17 || t[0] != 'h') return false;
    for (usize i = 1; i < 17; i++)
        if (!is_hex(t[i])) return false;
    return true;
}

// Reads length-prefixed elements up to 'E' and writes them joined by "::".
// "_ZN3foo17h0123456789abcdefE" gives "foo::h0123456789abcdef", or "foo" in the alternate form.
// Text may already have been written when it returns false, which is why try_demangle runs it over
// a counting sink first.
bool run_hashed(Str name, usize start, Out& o, bool alt) {
    const u8* s = name.ptr;
    usize n = name.len, i = start;
    // Optional qualifiers in fixed order, accepted and not shown.
    if (i < n && s[i] == 'r') i++;
    if (i < n && s[i] == 'V') i++;
    if (i < n && s[i] == 'K') i++;
    if (i < n && (s[i] == 'R' || s[i] == 'O')) i++;
    usize count = 0;
    while (i < n && is_digit(s[i])) {
        if (s[i] == '0') return false;
        usize len = 0;
        while (i < n && is_digit(s[i])) {
            len = len * 10 + (s[i++] - '0');
            // Checked after each digit, so the running length stays near n and the multiplication
            // cannot overflow.
            if (len > n) return false;
        }
        if (len > n - i) return false;
        const u8* text = s + i;
        for (usize k = 0; k < len; k++)
            if (!is_wordch(text[k]) && text[k] != '$' && text[k] != '.') return false;
        i += len;
        // Another length or the closing 'E' must follow; this also makes the read of s[i] just
        // below valid.
        if (i == n || (!is_digit(s[i]) && s[i] != 'E')) return false;
        // A hash is recognised in the last position alone, and not as the sole element, so a
        // function whose own name looks like a hash keeps it.
        bool hash = s[i] == 'E' && count >= 1 && is_hash(text, len);
        if (!(alt && hash)) {
            if (count && !o.lit("::")) return false;
            if (!write_element(text, len, o)) return false;
        }
        count++;
    }
    if (count == 0 || i == n || s[i] != 'E') return false;
    // Word bytes after the 'E' are passed over without being written; what follows them must be a
    // valid suffix.
    i++;
    while (i < n && is_wordch(s[i])) i++;
    if (!valid_suffix(s + i, n - i)) return false;
    return alt || o.str(Str(s + i, n - i));
}

// ---------------------------------------------------------------- scheme 2

u64 adapt(u64 delta, u64 len, bool first) {
    // Punycode's bias adaptation: the first delta is damped by 700 and later ones halved. 455 is
    // 35 * 26 / 2, and each division by 35 moves the bias up one digit position of 36.
    delta = first ? delta / 700 : delta / 2;
    delta += delta / len;
    u64 k = 0;
    while (delta > 455) {
        delta /= 35;
        k += 36;
    }
    return k + (36 * delta) / (delta + 38);
}

bool mul_add(u64& acc, u64 a, u64 b) {  // acc += a * b, refused on overflow
    // On overflow acc may hold a wrapped value, so a caller must give up on false.
    u64 p;
    return !__builtin_mul_overflow(a, b, &p) && !__builtin_add_overflow(acc, p, &acc);
}

// Bootstring decoding with base 36 and '_' as the delimiter.
bool punycode(const u8* b, usize len, u32* out, usize& out_len) {
    // The last '_' separates the literal characters from the encoded insertions; with no '_' the
    // whole input is insertions. An input with no insertions is refused. "bcher_kva" starts from
    // "bcher" and decodes "kva" into one insertion. The caller keeps len within MAX_PUNYCODE, so
    // the literal part fits out.
    usize last = len;
    for (usize i = 0; i < len; i++)
        if (b[i] == '_') last = i;
    usize delta = last == len ? 0 : last + 1;
    if (delta == len) return false;
    out_len = 0;
    for (usize i = 0; i < (last == len ? 0 : last); i++) out[out_len++] = b[i];
    u64 n = 128, i = 0, bias = 72;
    usize at = delta;
    while (at < len) {
        u64 old = i, w = 1;
        for (u64 k = 36;; k += 36) {
            if (at == len) return false;
            u8 c = b[at++];
            // Letters stand for 0 to 25 and digits for 26 to 35; 99 marks a byte that is neither.
            u64 d = is_lower(c) ? c - 'a' : is_digit(c) ? c - '0' + 26 : 99;
            if (d == 99) return false;
            if (!mul_add(i, d, w)) return false;
            // The threshold for this digit, held between 1 and 26. A digit below it ends the
            // number.
            u64 t = k <= bias ? 1 : k >= bias + 26 ? 26 : k - bias;
            if (d < t) break;
            if (__builtin_mul_overflow(w, 36 - t, &w)) return false;
        }
        // i encodes code point and position together. For "bcher_kva" it is 745 with count 6: n
        // becomes 128 + 124 = 252, which is 'ü', and the position is 745 % 6 = 1, giving "bücher".
        u64 count = out_len + 1;
        bias = adapt(i - old, count, old == 0);
        if (__builtin_add_overflow(n, i / count, &n)) return false;
        i %= count;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF) || (n >= 0x80 && n <= 0x9F)) return false;
        // Tested before the shift below, which writes one element past the current length.
        if (out_len == MAX_PUNYCODE) return false;
        for (usize k = out_len; k > i; k--) out[k] = out[k - 1];
        out[i] = u32(n);
        out_len++;
        i++;
    }
    return true;
}

// The kinds a back-reference may lead to.
enum class Kind { Path, Type, Const };

// A recursive-descent decoder that writes as it reads. Methods return false on a broken rule, a
// spent limit or a failed write, and that false must travel all the way out: neither pos nor bound
// is put back on failure. work does not go down when a back-reference moves pos back, so repeated
// bytes are charged again.
struct Decoder {
    const u8* s;
    usize n;  // the name after its prefix, up to its suffix
    Out& out;
    bool alt;
    usize pos = 0;
    usize depth = 0;
    usize work = 0;
    u64 bound = 0;  // lifetimes in scope

    struct Level {
        Decoder& d;
        bool ok;
        // Counts the level even when it exceeds the limit, because the destructor takes it back
        // either way. The owner must test ok before going deeper.
        explicit Level(Decoder& dec) : d(dec), ok(++dec.depth <= MAX_DEPTH) {}
        ~Level() { d.depth--; }
    };

    // -1 at the end matches no tag, so callers need no separate bounds test.
    int peek() const { return pos < n ? s[pos] : -1; }
    // Does not check k against the remaining bytes; the caller has. Once the budget is spent each
    // later step fails too, so even an eat whose result is ignored cannot let decoding continue
    // for long.
    bool step(usize k = 1) {
        pos += k;
        work += k;
        return work <= MAX_WORK;
    }
    bool eat(u8 c) { return peek() == c && step(); }
    bool next(u8& c) {
        if (pos >= n) return false;
        c = s[pos];
        return step();
    }

    // Reads digits up to '_' and adds one, as a bare "_" already means 0: "0_" is 1, "Z_" is 62
    // and "10_" is 63. Lower case comes before upper case in digit value. A leading zero is
    // refused unless it is the lone digit, so each number has one spelling.
    bool base62(u64& v) {
        if (eat('_')) {
            v = 0;
            return true;
        }
        u64 x = 0;
        usize digits = 0;
        bool leading_zero = false;
        for (;;) {
            int c = peek();
            if (c == '_') break;
            if (c < 0 || !(is_digit(u8(c)) || is_alpha(u8(c)))) return false;
            u64 d = is_digit(u8(c)) ? c - '0' : is_lower(u8(c)) ? c - 'a' + 10 : c - 'A' + 36;
            if (digits == 0 && c == '0') leading_zero = true;
            if (++digits >= 2 && leading_zero) return false;
            if (__builtin_mul_overflow(x, u64(62), &x) || __builtin_add_overflow(x, d, &x)) return false;
            if (!step()) return false;
        }
        // The largest 64-bit value is refused because adding one would wrap it to 0.
        if (!step() || x == ~u64(0)) return false;
        v = x + 1;
        return true;
    }
    bool decimal(u64& v) {
        int c = peek();
        // A zero ends the number at once; digits after it are left for the caller.
        if (c == '0') {
            v = 0;
            return step();
        }
        if (c < '1' || c > '9') return false;
        v = 0;
        while (pos < n && is_digit(s[pos])) {
            if (__builtin_mul_overflow(v, u64(10), &v) || __builtin_add_overflow(v, u64(s[pos] - '0'), &v))
                return false;
            if (!step()) return false;
        }
        return true;
    }
    bool disambiguator(u64& d) {
        // Shifted by one more than base62, so that absence is 0, "s_" is 1 and "s0_" is 2.
        d = 0;
        if (!eat('s')) return true;
        u64 v;
        if (!base62(v) || v == ~u64(0)) return false;
        d = v + 1;
        return true;
    }

    // `rawident`: checks the bytes, decodes punycode, and writes the name
    // unless `write` is false. `empty` tells whether the name is empty.
    __attribute__((noinline)) bool ident(bool write, bool& empty) {
        bool puny = eat('u');
        u64 len;
        if (!decimal(len)) return false;
        // The separator keeps a name that starts with a digit apart from its length: "2_9a" is
        // "9a". A name starting with '_' needs it as well, or its own first byte would be eaten
        // here.
        eat('_');
        if (len > n - pos) return false;
        const u8* b = s + pos;
        for (u64 k = 0; k < len; k++)
            if (!is_wordch(b[k])) return false;
        if (!step(len)) return false;
        empty = len == 0;
        if (!puny) return !write || out.str(Str(b, len));
        if (len > MAX_PUNYCODE) return false;
        // A kilobyte of stack. Since ident is not inlined, the recursive methods calling it do not
        // carry this array in each of their frames.
        u32 cps[MAX_PUNYCODE];
        usize count;
        if (!punycode(b, len, cps, count)) return false;
        // The punycode has been decoded by now even when nothing is to be written, so a bad name
        // fails in either case.
        for (usize k = 0; write && k < count; k++)
            if (!out.code_point(cps[k])) return false;
        return true;
    }

    bool lifetime_name(u64 depth_) {
        // Depth 0 is 'a and 25 is 'z; from 26 on the number is written, as '_26.
        if (depth_ < 26) {
            u8 name[2] = {'\'', u8('a' + depth_)};
            return out.str(Str(name, 2));
        }
        return out.lit("'_") && out.decimal(depth_);
    }
    // `lifetime`: the value i (0 for the erased lifetime); `depth_` the
    // depth it names when i >= 1.
    bool lifetime(u64& i, u64& depth_) {
        if (!eat('L') || !base62(i)) return false;
        // The index counts from the innermost lifetime outwards, while names count from the
        // outermost. With three in scope, index 1 has depth 2 and is written 'c.
        if (i > bound) return false;
        depth_ = bound - i;
        return true;
    }
    bool binder() {
        // Brings count + 1 lifetimes into scope, so "G_" writes "for<'a> " at the outermost level.
        // bound stays raised on return; the caller saves it beforehand and restores it where the
        // scope ends.
        u64 count;
        if (!eat('G') || !base62(count) || count >= MAX_LIFETIMES || bound + count + 1 > MAX_LIFETIMES) return false;
        if (!out.lit("for<")) return false;
        for (u64 k = 0; k <= count; k++)
            if ((k && !out.lit(", ")) || !lifetime_name(bound + k)) return false;
        bound += count + 1;
        return out.lit("> ");
    }

    bool backref(Kind kind, bool value, bool* open) {
        usize at = pos;
        u64 target;
        // The target counts from the start of s and must lie before the 'B'. That alone does not
        // rule out a loop, as the item there may contain this very reference; the depth and work
        // limits end such a loop.
        if (!eat('B') || !base62(target) || target >= at) return false;
        // In a skipped part the target would produce no text, so it is not followed and its
        // contents go unchecked.
        if (out.silent) return true;
        usize resume = pos;
        pos = usize(target);
        bool ok = kind == Kind::Path ? path(value, open) : kind == Kind::Type ? type() : constant(false);
        pos = resume;
        return ok;
    }

    // A path; `value` selects `::<` before generic arguments. With `open`,
    // a generic-argument list (directly or through back-references) leaves
    // its closing '>' to the caller and sets *open.
    bool path(bool value, bool* open = nullptr) {
        Level level(*this);
        if (!level.ok) return false;
        int tag = peek();
        if (tag == 'B') return backref(Kind::Path, value, open);
        if (!step()) return false;
        bool empty;
        switch (tag) {
        case 'C': {
            u64 d;
            if (!disambiguator(d) || !ident(true, empty) || empty) return false;
            // The crate's disambiguator appears in hex in the plain form only, and not when it is
            // 0.
            return alt || d == 0 || (out.lit("[") && out.hex(d) && out.lit("]"));
        }
        case 'N': {
            u8 ns;
            // The enclosing path comes first in the encoding, as it does in the output.
            if (!next(ns) || !is_alpha(ns) || !path(value)) return false;
            u64 d;
            if (!disambiguator(d)) return false;
            if (is_lower(ns)) return out.lit("::") && ident(true, empty) && !empty;
            // An upper-case namespace marks an item without an ordinary name: "::{closure#0}", or
            // "::{closure:name#0}" when it has one.
            if (!out.lit("::{")) return false;
            if (ns == 'C' ? !out.lit("closure") : ns == 'S' ? !out.lit("shim") : !out.byte(ns)) return false;
            // An identifier is empty exactly when its length is the lone "0".
            usize q = pos < n && s[pos] == 'u' ? pos + 1 : pos;
            if (q < n && s[q] != '0' && !out.lit(":")) return false;
            if (!ident(true, empty)) return false;
            return out.lit("#") && out.decimal(d) && out.lit("}");
        }
        case 'M':
        case 'X': {
            u64 d;
            // The path to the impl block is checked but not shown; the self type, and the trait
            // for 'X', stand for it.
            out.silent++;
            bool ok = disambiguator(d) && path(false);
            out.silent--;
            if (!ok || !out.lit("<") || !type()) return false;
            if (tag == 'X' && (!out.lit(" as ") || !path(false))) return false;
            return out.lit(">");
        }
        case 'Y':
            return out.lit("<") && type() && out.lit(" as ") && path(false) && out.lit(">");
        case 'I': {
            // The inner path is called without open, so a list nested in it writes its own '>'.
            if (!path(value) || !out.lit(value ? "::<" : "<")) return false;
            usize count = 0;
            while (!eat('E')) {
                if ((count++ && !out.lit(", ")) || !generic_arg()) return false;
            }
            if (count == 0) return false;
            if (open) {
                *open = true;
                return true;
            }
            return out.lit(">");
        }
        default:
            return false;
        }
    }

    bool generic_arg() {
        if (peek() == 'L') {
            u64 i, d;
            if (!lifetime(i, d)) return false;
            return i == 0 ? out.lit("'_") : lifetime_name(d);
        }
        if (eat('K')) return constant(false);
        return type();
    }

    bool basic(u8 c) {
        static constexpr const char* NAMES[26] = {
            "i8", "bool", "char", "f64", "str", "f32", nullptr, "u8", "isize", "usize", "f16", "i32", "u32",
            "i128", "u128", "_", nullptr, nullptr, "i16", "u16", "()", nullptr, nullptr, "i64", "u64", "!"};
        // The caller guarantees a lower-case letter. Letters with no type have a null entry and
        // are refused.
        const char* name = NAMES[c - 'a'];
        return name && out.lit(name);
    }

    bool type() {
        int tag = peek();
        // Handed over before Level is entered and without consuming the tag, so that path reads it
        // and the depth is counted once.
        if (tag == 'C' || tag == 'N' || tag == 'M' || tag == 'X' || tag == 'Y' || tag == 'I') return path(false);
        Level level(*this);
        if (!level.ok || tag < 0) return false;
        if (tag == 'B') return backref(Kind::Type, false, nullptr);
        if (!step()) return false;
        if (is_lower(u8(tag))) return tag != 'v' && basic(u8(tag));
        switch (tag) {
        case 'A':
            return out.lit("[") && type() && out.lit("; ") && constant(true) && out.lit("]");
        case 'S':
            return out.lit("[") && type() && out.lit("]");
        case 'T': {
            if (!out.lit("(")) return false;
            usize count = 0;
            while (!eat('E')) {
                if ((count++ && !out.lit(", ")) || !type()) return false;
            }
            // A one-element tuple keeps its comma, as in "(u8,)", to differ from a parenthesised
            // type.
            return (count != 1 || out.lit(",")) && out.lit(")");
        }
        case 'R':
        case 'Q': {
            if (!out.lit("&")) return false;
            if (peek() == 'L') {
                u64 i, d;
                if (!lifetime(i, d)) return false;
                // An erased lifetime in a reference is left out altogether, whereas generic_arg
                // writes it as '_.
                if (i != 0 && (!lifetime_name(d) || !out.lit(" "))) return false;
            }
            return (tag == 'R' || out.lit("mut ")) && type();
        }
        case 'P':
            return out.lit("*const ") && type();
        case 'O':
            return out.lit("*mut ") && type();
        case 'F':
            return fn_sig();
        case 'D':
            return dyn_type();
        default:
            return false;
        }
    }

    bool fn_sig() {
        // A binder's lifetimes cover the parameters and the return type, so bound is restored
        // after both.
        u64 saved = bound;
        if (peek() == 'G' && !binder()) return false;
        if (eat('U') && !out.lit("unsafe ")) return false;
        if (eat('K')) {
            if (eat('C')) {
                if (!out.lit("extern \"C\" ")) return false;
            } else {
                u64 len;
                if (!decimal(len)) return false;
                eat('_');
                if (len == 0 || len > n - pos) return false;
                const u8* b = s + pos;
                for (u64 k = 0; k < len; k++)
                    if (!is_wordch(b[k])) return false;
                if (!step(len) || !out.lit("extern \"")) return false;
                // '-' cannot occur in an identifier, so it is encoded as '_': "C_unwind" is
                // written "C-unwind".
                for (u64 k = 0; k < len; k++)
                    if (!out.byte(b[k] == '_' ? '-' : b[k])) return false;
                if (!out.lit("\" ")) return false;
            }
        }
        if (!out.lit("fn(")) return false;
        for (usize count = 0; !eat('E'); count++) {
            if (count && !out.lit(", ")) return false;
            if (eat('v')) {
                // The variadic marker is accepted only as the last parameter.
                if (peek() != 'E' || !out.lit("...")) return false;
                continue;
            }
            if (!type()) return false;
        }
        if (!out.lit(")")) return false;
        if (peek() == 'u') {
            // A unit return type is consumed without being shown, arrow included.
            out.silent++;
            bool ok = type();
            out.silent--;
            if (!ok) return false;
        } else if (!out.lit(" -> ") || !type()) {
            return false;
        }
        bound = saved;
        return true;
    }

    bool dyn_type() {
        u64 saved = bound;
        if (!out.lit("dyn ")) return false;
        if (peek() == 'G' && !binder()) return false;
        usize count = 0;
        while (!eat('E')) {
            if ((count++ && !out.lit(" + ")) || !dyn_trait()) return false;
        }
        if (count == 0) return false;
        // The binder covers the traits but not the object's own lifetime, so the scope must end
        // before that lifetime is read.
        bound = saved;
        u64 i, d;
        if (!lifetime(i, d)) return false;
        return i == 0 || (out.lit(" + ") && lifetime_name(d));
    }

    bool dyn_trait() {
        // Associated types join the trait's generic list. If path left one open they follow a
        // comma, as in "A<u8, B = u16>"; otherwise the first opens its own, as in "A<B = u16>".
        // The '>' is written here in both cases.
        bool open = false;
        if (!path(false, &open)) return false;
        usize bindings = 0;
        while (eat('p')) {
            if (!out.lit(bindings++ ? ", " : open ? ", " : "<")) return false;
            bool empty;
            if (!ident(true, empty) || empty || !out.lit(" = ") || !type()) return false;
        }
        return (!open && bindings == 0) || out.lit(">");
    }

    // A constant; `length` admits only a usize constant or the
    // placeholder (an array length).
    bool constant(bool length) {
        Level level(*this);
        if (!level.ok) return false;
        int tag = peek();
        if (tag == 'B') {
            // backref would decode the target with constant(false) and lose the length
            // restriction, so a length follows the reference itself. A skipped part writes
            // nothing, and backref then stops at the syntax.
            if (!length || out.silent) return backref(Kind::Const, false, nullptr);
            // The target must itself be a usize constant or a placeholder.
            usize at = pos;
            u64 target;
            if (!eat('B') || !base62(target) || target >= at) return false;
            usize resume = pos;
            pos = usize(target);
            bool ok = constant(true);
            pos = resume;
            return ok;
        }
        if (!step()) return false;
        if (tag == 'p') return out.lit("_");
        if (length && tag != 'j') return false;
        u32 bits = 0;
        bool is_signed = false;
        switch (tag) {
        case 'a': bits = 8, is_signed = true; break;
        case 'h': bits = 8; break;
        case 's': bits = 16, is_signed = true; break;
        case 't': bits = 16; break;
        case 'l': bits = 32, is_signed = true; break;
        case 'm': bits = 32; break;
        case 'x': bits = 64, is_signed = true; break;
        case 'y': bits = 64; break;
        case 'n': bits = 128, is_signed = true; break;
        case 'o': bits = 128; break;
        case 'i': bits = 64, is_signed = true; break;
        case 'j': bits = 64; break;
        case 'b':
        case 'c': break;
        default: return false;
        }
        // For bool and char, bits is 0 and an 'n' is left in place, where the digit loop refuses
        // it.
        bool negative = bits && eat('n');
        if (negative && !is_signed) return false;
        u128 magnitude = 0;
        usize digits = 0;
        while (pos < n && s[pos] != '_') {
            // After a first digit of 0 no other may follow, so values have no padded spelling.
            if (!is_hex(s[pos]) || (digits == 1 && magnitude == 0)) return false;
            digits++;
            // If any of the top four bits is set, another hex digit would overflow 128 bits.
            if (magnitude >> 124) return false;
            magnitude = magnitude * 16 + hex_value(s[pos]);
            if (!step()) return false;
        }
        if (digits == 0 || !eat('_')) return false;
        if (tag == 'b') {
            if (magnitude > 1) return false;
            return out.lit(magnitude ? "true" : "false");
        }
        if (tag == 'c') {
            if (magnitude > 0x10FFFF || !scalar_value(u32(magnitude))) return false;
            if (out.silent) return true;
            core::fmt::Char c = core::fmt::Char(magnitude);
            // A new formatter on the same sink, with default options, keeps the caller's width and
            // flags from changing the quoted character.
            Formatter plain{out.f->sink, out.f->sink_vtable, {core::fmt::DEFAULT_OPTIONS, 0, 0}};
            return !core::fmt::Debug<core::fmt::Char>::fmt(&c, plain);
        }
        if (negative && magnitude == 0) return false;
        // 128 bits are handled apart because the shift would be as wide as the type. For 8 bits
        // the limit is 255 unsigned, 127 signed and 128 for a negative magnitude.
        u128 limit = bits == 128 ? ~u128(0) : (u128(1) << bits) - 1;
        if (is_signed) limit = (u128(1) << (bits - 1)) - (negative ? 0 : 1);
        if (magnitude > limit) return false;
        return (!negative || out.lit("-")) && out.decimal(magnitude);
    }

    bool symbol() {
        if (!path(true)) return false;
        // Anything left after the path must be one more crate, given directly or by
        // back-reference. It is checked without being shown, and nothing may follow it.
        if (pos < n) {
            out.silent++;
            bool ok;
            if (peek() == 'C') {
                bool empty;
                u64 d;
                ok = step() && disambiguator(d) && ident(false, empty);
            } else {
                ok = backref(Kind::Path, false, nullptr);
            }
            out.silent--;
            if (!ok) return false;
        }
        return pos == n;
    }
};

bool run_structured(Str name, usize start, Out& o, bool alt) {
    // A dot is not part of the encoding, so the first one starts the suffix. The suffix is checked
    // before decoding begins and is written only in the plain form.
    usize body = start;
    while (body < name.len && name.ptr[body] != '.') body++;
    if (!valid_suffix(name.ptr + body, name.len - body)) return false;
    Decoder d{name.ptr + start, body - start, o, alt};
    if (!d.symbol()) return false;
    return alt || o.str(Str(name.ptr + body, name.len - body));
}

bool run(const Demangle& d, Formatter& f, bool alt) {
    // Returns true on success, like Out and unlike Formatter. Each run starts with fresh state, so
    // a Demangle can be formatted repeatedly.
    Out o{&f};
    return d.scheme == 1 ? run_hashed(d.name, d.prefix_len, o, alt) : run_structured(d.name, d.prefix_len, o, alt);
}

bool starts_with(Str s, const char* p) {
    usize n = __builtin_strlen(p);
    return s.len >= n && __builtin_memcmp(s.ptr, p, n) == 0;
}

// Counts what the plain form writes and refuses more than the limit.
struct CountingSink {
    usize written = 0;
    bool write_str(Str s) {
        written += s.len;
        // True reports an error to the formatter, which stops the decoder soon after the limit is
        // passed. Exactly MAX_OUTPUT bytes are still accepted.
        return written > MAX_OUTPUT;
    }
};

}  // namespace

core::option::Option<Demangle> try_demangle(Str name) {
    // Pure ASCII input lets the decoders copy bytes and slices straight to the output as valid
    // UTF-8.
    for (usize i = 0; i < name.len; i++)
        if (name.ptr[i] >= 0x80) return core::option::None;
    Demangle d{name, 0, 0};
    if (starts_with(name, "__ZN")) d = {name, 1, 4};
    else if (starts_with(name, "_ZN")) d = {name, 1, 3};
    else if (starts_with(name, "ZN")) d = {name, 1, 2};
    else if (starts_with(name, "__K")) d = {name, 2, 3};
    else if (starts_with(name, "_K")) d = {name, 2, 2};
    else if (starts_with(name, "K")) d = {name, 2, 1};
    else return core::option::None;
    CountingSink sink;
    Formatter f{&sink, &core::fmt::write_vtable<CountingSink>, {core::fmt::DEFAULT_OPTIONS, 0, 0}};
    // The plain form is the longer one, as the alternate form only leaves parts out, so passing
    // the limit here covers both. The result keeps the name and prefix length, not the text;
    // formatting decodes again.
    if (!run(d, f, false)) return core::option::None;
    return d;
}

}  // namespace vesk::backtrace_kelm::demangle

namespace dm = vesk::backtrace_kelm::demangle;

bool core::fmt::Display<dm::Demangle>::fmt(const void* value, Formatter& f) {
    // Inverted because fmt reports an error with true.
    return !dm::run(*static_cast<const dm::Demangle*>(value), f, f.alternate());
}

bool core::fmt::Debug<dm::Demangle>::fmt(const void* value, Formatter& f) {
    return core::fmt::Display<dm::Demangle>::fmt(value, f);
}
