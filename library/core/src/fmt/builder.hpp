// <core/fmt/builder.hpp>: readable format strings turned into FormatTemplate
// bytes and argument arrays at compile time.
//
// Usage:
//
//     // One step: the request lives until the end of the full expression,
//     // which is exactly what a call like this needs.
//     core::panicking::panic_fmt(
//         core::fmt::format_args<"index out of bounds: the len is {} but the index is {}">(len, index),
//         KELM_HERE());
//
//     // Two steps: the template as a named constant, then its arguments.
//     static constexpr auto T = KELM_FMT_TEMPLATE("{:>8}|{:#x?}");
//     auto pack = core::fmt::args<T>(name, value);   // keep `pack` alive...
//     core::fmt::Arguments a = pack;                  // ...while `a` is used
//
// A pack holds pointers to its values, not copies: the values must outlive
// every use of the request (true inside one full expression). A string
// without placeholders gives the no-placeholder form of `Arguments` itself,
// which points only at constant data and may be stored freely.
//
// Placeholder syntax: {[index][:[[fill]align][sign]['#']['0'][width]['.'precision][type]]}
//   align  '<' left, '^' centre, '>' right     sign  '+' or '-'
//   width  N, or N$ (the count is argument N)
//   precision  .N, .N$, or .* (the next positional argument is the count,
//              taken before the value)
//   type   (none) Display, ? Debug, x? X? Debug in hexadecimal, x X o b e E
//   "{{" and "}}" are literal braces.
// Compile-time errors: malformed placeholders, too few or too many
// arguments (every argument must be used), an argument used both as a count
// and as a value, and literal widths or indices above 65535.
//
// Argument kinds: the form is `core::fmt::<Trait><T>::fmt` for the value's
// type T (see <core/fmt/traits.hpp> for adding a type). Counts must be
// integers (saturated at 65535). A `core::fmt::FormatArgument` passed as a
// "{}" value is used as it stands: its function decides the form and the
// placeholder's options apply. A `core::fmt::Arguments` value (or a pack)
// nests a request (its Display). Text is `core::Str` or a string literal,
// a character is `char32_t` (U'x'), the unit value `core::Unit`.
//
// Layout: `T.bytes` is the exact template; the argument array holds one
// entry per distinct (value, form) in order of first use, then one
// CountArgument per count value; SPEC_ARG_INDEX is emitted only where the
// walker's running index would pick another entry.
#pragma once

#include <type_traits>
#include <utility>

#include <core/fmt/rt.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::fmt::builder {

// A string literal usable as a template argument.
template <usize N>
struct Literal {
    char s[N];
    consteval Literal(const char (&x)[N]) {
        for (usize i = 0; i < N; i++) s[i] = x[i];
    }
    static constexpr usize size = N - 1;
};

enum class Kind : u8 { Display, Debug, LowerHex, UpperHex, Octal, Binary, LowerExp, UpperExp, Count };

// One element of the argument array: which value, in which form.
struct Slot {
    u16 src;
    Kind kind;
};

// Calling this non-constexpr function in a constant evaluation is the
// compile-time error; the diagnostic shows the reason text at the call.
void format_string_error(const char* why);

inline constexpr u8 SPEC_OPTIONS = 0x01;
inline constexpr u8 SPEC_WIDTH = 0x02;
inline constexpr u8 SPEC_PRECISION = 0x04;
inline constexpr u8 SPEC_ARG_INDEX = 0x08;
inline constexpr u8 SPEC_WIDTH_ARG = 0x10;
inline constexpr u8 SPEC_PRECISION_ARG = 0x20;
inline constexpr u8 TEMPLATE_SPEC = 0xC0;
inline constexpr u8 TEMPLATE_LONG_LITERAL = 0x80;

// The compiled request: exact template bytes, the argument array layout
// and the no-placeholder text (a view into `bytes` after the run header).
template <usize NB, usize NS>
struct Template {
    u8 bytes[NB];
    Slot slots[NS == 0 ? 1 : NS];
    usize n_slots;
    usize n_values;       // values the caller must pass
    bool is_static;       // no placeholder: use the no-placeholder form
    usize text_offset;    // static form: text starts at bytes + text_offset
    usize text_len;
    bool unused_value;    // an index below n_values is never used (reported by args())
};

enum class CountForm : u8 { None, Literal, Arg };

struct Placeholder {
    u16 src;
    Kind kind;
    u32 options;
    CountForm width_form, prec_form;
    u16 width, prec;  // literal value or source index of the count
};

// Working state with capacity for any string of N bytes.
template <usize N>
struct Parsed {
    static constexpr usize MAX_BYTES = 6 * N + 16;
    static constexpr usize MAX_PH = N / 2 + 1;
    u8 bytes[MAX_BYTES] = {};
    usize nb = 0;
    Placeholder ph[MAX_PH] = {};
    usize nph = 0;
    Slot slots[3 * MAX_PH] = {};
    usize ns = 0;
    usize n_values = 0;
    bool is_static = false;
    usize text_offset = 0, text_len = 0;
    bool unused_value = false;

    constexpr void put(u8 b) { bytes[nb++] = b; }
    constexpr void put16(u16 v) {
        put(static_cast<u8>(v));
        put(static_cast<u8>(v >> 8));
    }
    constexpr void put32(u32 v) {
        put16(static_cast<u16>(v));
        put16(static_cast<u16>(v >> 16));
    }
};

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decodes one UTF-8 scalar at s[i], advancing i.
constexpr u32 decode_utf8(const char* s, usize n, usize& i) {
    u8 b = static_cast<u8>(s[i]);
    usize len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + len > n) format_string_error("truncated UTF-8 sequence in the format string");
    u32 c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (usize k = 1; k < len; k++) c = (c << 6) | (static_cast<u8>(s[i + k]) & 0x3F);
    i += len;
    return c;
}

constexpr u16 parse_u16(const char* s, usize n, usize& i) {
    u32 v = 0;
    while (i < n && is_digit(s[i])) {
        v = v * 10 + static_cast<u32>(s[i] - '0');
        if (v > 0xFFFF) format_string_error("number in a placeholder is above 65535");
        i++;
    }
    return static_cast<u16>(v);
}

// Parses the placeholder whose text is s[i..] just after '{'; i ends after '}'.
constexpr Placeholder parse_placeholder(const char* s, usize n, usize& i, usize& next_pos) {
    Placeholder p{};
    p.kind = Kind::Display;
    p.options = DEFAULT_OPTIONS;
    bool explicit_src = false;
    if (i < n && is_digit(s[i])) {
        p.src = parse_u16(s, n, i);
        explicit_src = true;
    } else if (i < n && s[i] != ':' && s[i] != '}') {
        format_string_error("only positional argument indices are supported");
    }
    if (i < n && s[i] == ':') {
        i++;
        auto is_align = [](char c) { return c == '<' || c == '^' || c == '>'; };
        auto set_align = [&](char c) {
            u32 a = c == '<' ? 0 : c == '>' ? 1 : 2;
            p.options = (p.options & ~OPT_ALIGN_MASK) | (a << OPT_ALIGN_SHIFT);
        };
        // [[fill]align]
        if (i < n && s[i] != '}') {
            usize j = i;
            u32 fill = decode_utf8(s, n, j);
            if (j < n && is_align(s[j])) {
                p.options = (p.options & ~OPT_FILL_MASK) | fill;
                set_align(s[j]);
                i = j + 1;
            } else if (is_align(s[i])) {
                set_align(s[i]);
                i++;
            }
        }
        if (i < n && s[i] == '+') {
            p.options |= OPT_PLUS;
            i++;
        } else if (i < n && s[i] == '-') {
            p.options |= OPT_MINUS;
            i++;
        }
        if (i < n && s[i] == '#') {
            p.options |= OPT_ALTERNATE;
            i++;
        }
        if (i < n && s[i] == '0' && !(i + 1 < n && s[i + 1] == '$')) {
            p.options |= OPT_ZERO_PAD;
            i++;
        }
        if (i < n && is_digit(s[i])) {
            u16 w = parse_u16(s, n, i);
            p.options |= OPT_HAS_WIDTH;
            p.width = w;
            p.width_form = CountForm::Literal;
            if (i < n && s[i] == '$') {
                p.width_form = CountForm::Arg;
                i++;
            }
        }
        if (i < n && s[i] == '.') {
            i++;
            p.options |= OPT_HAS_PRECISION;
            if (i < n && s[i] == '*') {
                i++;
                p.prec_form = CountForm::Arg;
                p.prec = static_cast<u16>(next_pos++);
            } else if (i < n && is_digit(s[i])) {
                p.prec = parse_u16(s, n, i);
                p.prec_form = CountForm::Literal;
                if (i < n && s[i] == '$') {
                    p.prec_form = CountForm::Arg;
                    i++;
                }
            } else {
                format_string_error("expected a precision after '.'");
            }
        }
        // type
        if (i < n && s[i] != '}') {
            char t = s[i++];
            if (t == '?') {
                p.kind = Kind::Debug;
            } else if ((t == 'x' || t == 'X') && i < n && s[i] == '?') {
                i++;
                p.kind = Kind::Debug;
                p.options |= t == 'x' ? OPT_DEBUG_LOWER_HEX : OPT_DEBUG_UPPER_HEX;
            } else if (t == 'x') {
                p.kind = Kind::LowerHex;
            } else if (t == 'X') {
                p.kind = Kind::UpperHex;
            } else if (t == 'o') {
                p.kind = Kind::Octal;
            } else if (t == 'b') {
                p.kind = Kind::Binary;
            } else if (t == 'e') {
                p.kind = Kind::LowerExp;
            } else if (t == 'E') {
                p.kind = Kind::UpperExp;
            } else {
                format_string_error("unknown format type");
            }
        }
    }
    if (i >= n || s[i] != '}') format_string_error("expected '}' to close the placeholder");
    i++;
    if (!explicit_src) {
        if (next_pos > 0xFFFF) format_string_error("too many placeholders");
        p.src = static_cast<u16>(next_pos++);
    }
    return p;
}

template <usize N>
constexpr void flush_literal(Parsed<N>& out, const char* text, usize len) {
    while (len > 0) {
        if (len <= 127) {
            out.put(static_cast<u8>(len));
            for (usize k = 0; k < len; k++) out.put(static_cast<u8>(text[k]));
            return;
        }
        usize chunk = len > 0xFFFF ? 0xFFFF : len;
        out.put(TEMPLATE_LONG_LITERAL);
        out.put16(static_cast<u16>(chunk));
        for (usize k = 0; k < chunk; k++) out.put(static_cast<u8>(text[k]));
        text += chunk;
        len -= chunk;
    }
}

template <usize N>
constexpr usize find_slot(Parsed<N>& out, u16 src, Kind kind) {
    for (usize k = 0; k < out.ns; k++)
        if (out.slots[k].src == src && out.slots[k].kind == kind) return k;
    out.slots[out.ns] = Slot{src, kind};
    return out.ns++;
}

template <usize N>
constexpr Parsed<N> parse(const char* s) {
    Parsed<N> out;
    usize next_pos = 0;
    // Pass 1: the literal text with braces unescaped, and each placeholder
    // with its position in that text.
    usize ph_at[Parsed<N>::MAX_PH] = {};
    char text[N + 1] = {};
    usize text_len = 0;
    const usize n = N;
    for (usize i = 0; i < n;) {
        char c = s[i];
        if (c == '{') {
            if (i + 1 < n && s[i + 1] == '{') {
                text[text_len++] = '{';
                i += 2;
                continue;
            }
            i++;
            ph_at[out.nph] = text_len;
            out.ph[out.nph++] = parse_placeholder(s, n, i, next_pos);
        } else if (c == '}') {
            if (i + 1 < n && s[i + 1] == '}') {
                text[text_len++] = '}';
                i += 2;
                continue;
            }
            format_string_error("unmatched '}' in the format string (write '}}' for a brace)");
        } else {
            text[text_len++] = c;
            i++;
        }
    }

    // Values: every referenced index, dense from 0.
    usize max_src = 0;
    bool any = false;
    for (usize k = 0; k < out.nph; k++) {
        const Placeholder& p = out.ph[k];
        auto note = [&](usize v) {
            if (!any || v > max_src) max_src = v;
            any = true;
        };
        note(p.src);
        if (p.width_form == CountForm::Arg) note(p.width);
        if (p.prec_form == CountForm::Arg) note(p.prec);
    }
    out.n_values = any ? max_src + 1 : 0;
    for (usize v = 0; v < out.n_values; v++) {
        bool as_value = false, as_count = false;
        for (usize k = 0; k < out.nph; k++) {
            const Placeholder& p = out.ph[k];
            if (p.src == v) as_value = true;
            if ((p.width_form == CountForm::Arg && p.width == v) ||
                (p.prec_form == CountForm::Arg && p.prec == v))
                as_count = true;
        }
        if (as_value && as_count) format_string_error("an argument is used both as a count and as a value");
        if (!as_value && !as_count) out.unused_value = true;
    }

    // Argument array: value slots in order of first use, then count slots.
    for (usize k = 0; k < out.nph; k++) find_slot(out, out.ph[k].src, out.ph[k].kind);
    for (usize k = 0; k < out.nph; k++) {
        const Placeholder& p = out.ph[k];
        if (p.width_form == CountForm::Arg) find_slot(out, p.width, Kind::Count);
        if (p.prec_form == CountForm::Arg) find_slot(out, p.prec, Kind::Count);
    }

    // Pass 2: emit.
    usize running = 0;
    usize done = 0;
    for (usize k = 0; k < out.nph; k++) {
        flush_literal(out, text + done, ph_at[k] - done);
        done = ph_at[k];
        const Placeholder& p = out.ph[k];
        usize slot = find_slot(out, p.src, p.kind);
        u8 cls = 0;
        if (p.options != DEFAULT_OPTIONS) cls |= SPEC_OPTIONS;
        if (p.width_form != CountForm::None) cls |= SPEC_WIDTH;
        if (p.prec_form != CountForm::None) cls |= SPEC_PRECISION;
        if (slot != running) cls |= SPEC_ARG_INDEX;
        if (p.width_form == CountForm::Arg) cls |= SPEC_WIDTH_ARG;
        if (p.prec_form == CountForm::Arg) cls |= SPEC_PRECISION_ARG;
        out.put(static_cast<u8>(TEMPLATE_SPEC | cls));
        if (cls & SPEC_OPTIONS) out.put32(p.options);
        if (cls & SPEC_WIDTH)
            out.put16(p.width_form == CountForm::Arg ? static_cast<u16>(find_slot(out, p.width, Kind::Count))
                                                     : p.width);
        if (cls & SPEC_PRECISION)
            out.put16(p.prec_form == CountForm::Arg ? static_cast<u16>(find_slot(out, p.prec, Kind::Count))
                                                    : p.prec);
        if (cls & SPEC_ARG_INDEX) out.put16(static_cast<u16>(slot));
        running = slot + 1;
    }
    flush_literal(out, text + done, text_len - done);
    out.put(0x00);

    if (out.nph == 0) {
        // A single run (or none) is contiguous text inside the template.
        if (text_len == 0) {
            out.is_static = true;
        } else if (text_len <= 127) {
            out.is_static = true;
            out.text_offset = 1;
        } else if (text_len <= 0xFFFF) {
            out.is_static = true;
            out.text_offset = 3;
        }
        out.text_len = text_len;
    }
    return out;
}

template <Literal S>
consteval auto compile() {
    constexpr Parsed<Literal<sizeof(S.s)>::size> p = parse<Literal<sizeof(S.s)>::size>(S.s);
    Template<p.nb, p.ns> t{};
    for (usize k = 0; k < p.nb; k++) t.bytes[k] = p.bytes[k];
    for (usize k = 0; k < p.ns; k++) t.slots[k] = p.slots[k];
    t.n_slots = p.ns;
    t.n_values = p.n_values;
    t.is_static = p.is_static;
    t.text_offset = p.text_offset;
    t.text_len = p.text_len;
    t.unused_value = p.unused_value;
    return t;
}

// ---------------------------------------------------------------- packs

template <usize I, class A0, class... R>
KELM_INLINE const auto& nth(const A0& a0, const R&... r) {
    if constexpr (I == 0) return a0;
    else return nth<I - 1>(r...);
}

template <class T>
inline constexpr bool is_count_type = std::is_integral_v<T> && !std::is_same_v<T, bool>;

template <Kind K, class V>
KELM_INLINE FormatArgument make_entry(const V& v) {
    using U = std::remove_cv_t<V>;
    if constexpr (K == Kind::Count) {
        static_assert(is_count_type<U>, "a width or precision count must be an integer");
        usize c = 0;
        if constexpr (std::is_signed_v<U>) {
            if (v > 0) c = static_cast<u128>(v) > 0xFFFF ? 0xFFFF : static_cast<usize>(v);
        } else {
            c = static_cast<u128>(v) > 0xFFFF ? 0xFFFF : static_cast<usize>(v);
        }
        return FormatArgument{nullptr, reinterpret_cast<FormatFn>(c)};
    } else if constexpr (std::is_same_v<U, FormatArgument>) {
        static_assert(K == Kind::Display, "a prepared FormatArgument takes a plain {} placeholder");
        return v;
    } else {
        const void* p = __builtin_addressof(v);
        if constexpr (K == Kind::Display) return {p, &Display<U>::fmt};
        else if constexpr (K == Kind::Debug) return {p, &Debug<U>::fmt};
        else if constexpr (K == Kind::LowerHex) return {p, &LowerHex<U>::fmt};
        else if constexpr (K == Kind::UpperHex) return {p, &UpperHex<U>::fmt};
        else if constexpr (K == Kind::Octal) return {p, &Octal<U>::fmt};
        else if constexpr (K == Kind::Binary) return {p, &Binary<U>::fmt};
        else if constexpr (K == Kind::LowerExp) return {p, &LowerExp<U>::fmt};
        else return {p, &UpperExp<U>::fmt};
    }
}

// A request with its argument array. Convert to `Arguments` while it lives.
template <auto T>
struct Pack {
    FormatArgument entries[T.n_slots == 0 ? 1 : T.n_slots];
    operator Arguments() const { return Arguments{T.bytes, reinterpret_cast<usize>(entries)}; }
    Arguments arguments() const { return *this; }
};

template <auto T, class... A, usize... K>
KELM_INLINE Pack<T> build(std::index_sequence<K...>, const A&... a) {
    return Pack<T>{{make_entry<T.slots[K].kind>(nth<T.slots[K].src>(a...))...}};
}

}  // namespace core::fmt::builder

namespace core::fmt {

// A pack passed as a value nests its request.
template <auto T>
struct Display<builder::Pack<T>> {
    static bool fmt(const void* v, Formatter& f) {
        Arguments a = *static_cast<const builder::Pack<T>*>(v);
        return Display<Arguments>::fmt(&a, f);
    }
};

// The request for a compiled template `T` (see KELM_FMT_TEMPLATE) over the
// given values: an `Arguments` for a string without placeholders, else a
// pack that converts to one.
template <auto T, class... A>
KELM_INLINE auto args(const A&... a) {
    static_assert(sizeof...(A) >= T.n_values, "too few arguments for the format string (or an argument index out of range)");
    static_assert(sizeof...(A) <= T.n_values, "too many arguments for the format string (every argument must be used)");
    static_assert(!T.unused_value, "an argument of the format string is never used");
    if constexpr (T.is_static) {
        return Arguments{T.bytes + T.text_offset, (T.text_len << 1) | 1};
    } else {
        return builder::build<T>(std::make_index_sequence<T.n_slots>{}, a...);
    }
}

// Compile and fill in one step: format_args<"{} + {}">(a, b).
template <builder::Literal S, class... A>
KELM_INLINE auto format_args(const A&... a) {
    return args<builder::compile<S>()>(a...);
}

}  // namespace core::fmt

// A compiled template as a constant expression:
//     static constexpr auto T = KELM_FMT_TEMPLATE("{}: {}");
#define KELM_FMT_TEMPLATE(str) (::core::fmt::builder::compile<str>())
