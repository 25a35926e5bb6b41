// The write loop, the Formatter's sink operations and padding routines, and
// the forms of `core::fmt::Arguments` and `core::fmt::Error`.
#include <core/fmt.hpp>

#include <core/fmt/count.hpp>
#include <core/fmt/zeros.hpp>
#include <core/num/imp/fmt.hpp>

namespace core::fmt {

namespace {

KELM_EMIT(&Formatter::fill);
KELM_EMIT(&Formatter::write_str);
KELM_EMIT(&Formatter::write_char);
KELM_EMIT(&FormattingOptions::get_fill);

KELM_INLINE u16 load16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
KELM_INLINE u32 load32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

// A CountArgument keeps its count in the first two bytes of its second word.
KELM_INLINE u16 count_of(const FormatArgument& a) {
    u16 c;
    __builtin_memcpy(&c, &a.formatter, 2);
    return c;
}

// DEFAULT_OPTIONS, width 0 and precision 0 as one word (both targets are
// little-endian, so option_bits is the low half).
constexpr u64 DEFAULT_SPEC_WORD = DEFAULT_OPTIONS;
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

using WriteStrFn = bool (*)(void*, Str);
using zeros::write_zeros;

PadAlign align_of(u32 bits) { return static_cast<PadAlign>((bits & OPT_ALIGN_MASK) >> OPT_ALIGN_SHIFT); }

// Writes the pre-padding for `pad` fill characters and stores the count
// still owed after the value in `post`.
bool pre_pad(Formatter& f, usize pad, PadAlign unset_as, usize& post) {
    PadAlign a = align_of(f.options.option_bits);
    if (a == PadAlign::Unset) a = unset_as;
    usize pre = a == PadAlign::Left ? 0 : a == PadAlign::Right ? pad : pad / 2;
    post = pad - pre;
    u32 fill = f.fill();
    for (usize i = 0; i < pre; i++)
        if (f.sink_vtable->write_char(f.sink, fill)) return true;
    return false;
}

bool post_pad(Formatter& f, usize post) {
    u32 fill = f.fill();
    for (usize i = 0; i < post; i++)
        if (f.sink_vtable->write_char(f.sink, fill)) return true;
    return false;
}

}  // namespace

namespace {
// The fields of a placeholder byte other than 0xC0, read into `out`;
// returns the cursor past them and the argument to format. Kept out of the loop so that the common steps
// (literal runs and plain placeholders) hold few registers.
struct SpecEnd {
    const u8* cursor;
    const FormatArgument* next;
};
KELM_NOINLINE SpecEnd decode_spec(u8 c, const u8* p, const FormatArgument* args, const FormatArgument* next,
                                  FormattingOptions& out) {
    u32 bits = DEFAULT_OPTIONS;
    u64 width = 0, precision = 0;
    if (c & 0x01) {
        bits = load32(p);
        p += 4;
    }
    if (c & 0x02) {
        width = load16(p);
        p += 2;
    }
    if (c & 0x04) {
        precision = load16(p);
        p += 2;
    }
    if (c & 0x08) {
        next = args + load16(p);
        p += 2;
    }
    if (c & 0x10) width = count_of(args[width]);
    if (c & 0x20) precision = count_of(args[precision]);
    // One store of the whole word: the forms read it back whole or in part,
    // and a read spanning several narrower stores waits for them to retire.
    u64 word = bits | (width << 32) | (precision << 48);
    __builtin_memcpy(&out, &word, sizeof word);
    return {p, next};
}
}  // namespace

namespace {
// How a walk ended: with the result, or with the template's last literal
// run still to write (`last` set), which the caller writes as its own last
// call.
struct WalkEnd {
    const u8* last;  // null: `len` is the result, 1 meaning an error
    usize len;
};

KELM_NOINLINE WalkEnd walk(void* sink, const WriteVTable* vt, Arguments a) {
    // A sink's table is constant: its write_str is read once.
    const WriteStrFn write_str = vt->write_str;
    const auto* args = reinterpret_cast<const FormatArgument*>(a.args);
    Formatter f{sink, vt, {DEFAULT_OPTIONS, 0, 0}};
    const u8* p = a.template_;
    const FormatArgument* next = args;  // the running index, as a pointer
    for (;;) {
        u8 c = *p++;
        if (static_cast<u8>(c - 1) < 0x7F) {
            if (p[c] == 0) return {p, c};
            if (write_str(sink, Str(p, c))) return {nullptr, 1};
            p += c;
            continue;
        }
        if (c == 0xC0) {
            __builtin_memcpy(&f.options, &DEFAULT_SPEC_WORD, sizeof f.options);
        } else if (c == 0) {
            return {nullptr, 0};
        } else if (c == 0x80) {
            usize len = load16(p);
            if (p[2 + len] == 0) return {p + 2, len};
            if (write_str(sink, Str(p + 2, len))) return {nullptr, 1};
            p += 2 + len;
            continue;
        } else {
            SpecEnd e = decode_spec(c, p, args, next, f.options);
            p = e.cursor;
            next = e.next;
        }
        const FormatArgument* arg = next++;
        if (arg->formatter(arg->value, f)) return {nullptr, 1};
        // The end straight after an argument has a branch of its own, apart
        // from the loop's dispatch, which the argument's own branches would
        // otherwise leave unpredictable.
        if (*p == 0) return {nullptr, 0};
    }
}

// A lone plain placeholder, the template of most single-value requests: the
// walk's steps for it (default options, the first argument, the end)
// without the loop's frame.
KELM_NOINLINE bool walk_lone(void* sink, const WriteVTable* vt, const FormatArgument* arg) {
    Formatter f{sink, vt, {DEFAULT_OPTIONS, 0, 0}};
    return arg->formatter(arg->value, f);
}

// The last literal run is written by a tail call, so a sink that ends a
// line with a system call returns from it straight to the requester: after
// a system call the return predictor is empty, and each frame still to be
// left costs a mispredicted return.
KELM_NOINLINE bool walk_then_last(void* sink, const WriteVTable* vt, Arguments a) {
    WalkEnd e = walk(sink, vt, a);
    if (e.last == nullptr) return e.len != 0;
    return vt->write_str(sink, Str(e.last, e.len));
}
}  // namespace

// Frameless: each form is a tail call.
bool write(void* sink, const WriteVTable* vt, Arguments a) {
    if (a.args & 1) return vt->write_str(sink, Str(a.template_, a.args >> 1));
    if (a.template_[0] == 0xC0 && a.template_[1] == 0)
        return walk_lone(sink, vt, reinterpret_cast<const FormatArgument*>(a.args));
    return walk_then_last(sink, vt, a);
}

bool Formatter::write_fmt(Arguments a) { return write(sink, sink_vtable, a); }

bool Formatter::pad(Str s) {
    u32 bits = options.option_bits;
    if (!(bits & (OPT_HAS_WIDTH | OPT_HAS_PRECISION))) return write_str(s);
    usize chars = 0;
    Str kept = s;
    if (bits & OPT_HAS_PRECISION) {
        usize at = 0;
        while (chars < options.precision && at < s.len) {
            u8 b = s.ptr[at];
            at += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            chars++;
        }
        kept.len = at < s.len ? at : s.len;
    } else {
        chars = count_chars(s);
    }
    if (chars < options.width) {
        usize post;
        if (pre_pad(*this, options.width - chars, PadAlign::Left, post)) return true;
        if (write_str(kept)) return true;
        return post_pad(*this, post);
    }
    return write_str(kept);
}

namespace {
// `core::fmt::Formatter::pad_integral::write_prefix`.
bool write_prefix(Formatter& f, u32 sign, Str prefix, bool with_prefix) {
    if (sign != 0 && f.write_char(sign)) return true;
    return with_prefix && f.write_str(prefix);
}
}  // namespace

bool Formatter::pad_integral(bool is_nonnegative, Str prefix, Str digits) {
    u32 bits = options.option_bits;
    u32 sign = !is_nonnegative ? '-' : (bits & OPT_PLUS) ? '+' : 0;
    bool with_prefix = (bits & OPT_ALTERNATE) != 0;
    usize len = digits.len + (sign != 0) + (with_prefix ? count_chars(prefix) : 0);
    usize width = options.width;
    if (len >= width) {
        if (write_prefix(*this, sign, prefix, with_prefix)) return true;
        return write_str(digits);
    }
    if (bits & OPT_ZERO_PAD) {
        if (write_prefix(*this, sign, prefix, with_prefix)) return true;
        if (write_zeros(sink, sink_vtable->write_str, width - len)) return true;
        return write_str(digits);
    }
    usize post;
    if (pre_pad(*this, width - len, PadAlign::Right, post)) return true;
    if (write_prefix(*this, sign, prefix, with_prefix)) return true;
    if (write_str(digits)) return true;
    return post_pad(*this, post);
}

namespace {
// `core::fmt::Formatter::write_formatted_parts`. Every piece is one
// write_str (a zero run one per 64 zeros), so the sink's write_str is read
// once and each kind is written inline.
KELM_NOINLINE bool write_formatted_parts(Formatter& f, const num::imp::fmt::Formatted& n) {
    using num::imp::fmt::PartKind;
    void* sink = f.sink;
    const WriteStrFn write_str = f.sink_vtable->write_str;
    if (n.sign.len != 0 && write_str(sink, n.sign)) return true;
    const num::imp::fmt::Part* part = n.parts.ptr;
    for (const num::imp::fmt::Part* end = part + n.parts.len; part != end; ++part) {
        if (part->kind == PartKind::ByteRun) {
            if (write_str(sink, Str(part->bytes.ptr, part->bytes.len))) return true;
        } else if (part->kind == PartKind::ZeroRun) {
            if (write_zeros(sink, write_str, part->zeros)) return true;
        } else {
            // DecimalU16: 1 to 5 digits, no leading zeros.
            u8 buf[5];
            usize at = sizeof buf;
            unsigned v = part->value;
            do {
                buf[--at] = static_cast<u8>('0' + v % 10);
                v /= 10;
            } while (v != 0);
            if (write_str(sink, Str(buf + at, sizeof buf - at))) return true;
        }
    }
    return false;
}
}  // namespace

namespace {
// `pad_formatted_parts` under a width; apart so that the unpadded case
// is a plain jump to the writer.
KELM_NOINLINE bool pad_parts_in_width(Formatter& f, const num::imp::fmt::Formatted& formatted) {
    FormattingOptions saved = f.options;
    num::imp::fmt::Formatted n = formatted;
    usize width = f.options.width;
    if (f.options.option_bits & OPT_ZERO_PAD) {
        if (f.write_str(n.sign)) return true;
        width = width > n.sign.len ? width - n.sign.len : 0;
        n.sign = Str(n.sign.ptr + n.sign.len, 0);
        // Fill '0', PadAlign Right, flag bits 21..28 kept.
        f.options.option_bits = (f.options.option_bits & 0x1FE00000u) | '0' |
                                (static_cast<u32>(PadAlign::Right) << OPT_ALIGN_SHIFT);
    }
    usize len = n.len();
    bool failed;
    if (len < width) {
        usize post;
        failed = pre_pad(f, width - len, PadAlign::Right, post) || write_formatted_parts(f, n) || post_pad(f, post);
    } else {
        failed = write_formatted_parts(f, n);
    }
    if (!failed) f.options = saved;
    return failed;
}
}  // namespace

bool Formatter::pad_formatted_parts(const num::imp::fmt::Formatted& formatted) {
    if (options.width == 0) return write_formatted_parts(*this, formatted);
    return pad_parts_in_width(*this, formatted);
}

bool pointer_fmt_inner(usize address, Formatter& f) {
    FormattingOptions saved = f.options;
    if (f.options.option_bits & OPT_ALTERNATE) {
        f.options.option_bits |= OPT_ZERO_PAD;
        if (!(f.options.option_bits & OPT_HAS_WIDTH)) {
            f.options.width = 18;
            f.options.option_bits |= OPT_HAS_WIDTH;
        }
    }
    f.options.option_bits |= OPT_ALTERNATE;
    u8 buf[16];
    usize at = 16;
    do {
        buf[--at] = "0123456789abcdef"[address & 15];
        address >>= 4;
    } while (address != 0);
    bool r = f.pad_integral(true, Str("0x", 2), Str(buf + at, 16 - at));
    f.options = saved;
    return r;
}

bool Display<Arguments>::fmt(const void* v, Formatter& f) {
    return write(f.sink, f.sink_vtable, *static_cast<const Arguments*>(v));
}
bool Debug<Arguments>::fmt(const void* v, Formatter& f) {
    return write(f.sink, f.sink_vtable, *static_cast<const Arguments*>(v));
}

bool Display<Error>::fmt(const void*, Formatter& f) {
    return f.pad(Str("an error occurred when formatting an argument"));
}
bool Debug<Error>::fmt(const void*, Formatter& f) { return f.write_str(Str("Error")); }

}  // namespace core::fmt
