// The Debug builders and the indenting adapter of the pretty form.
#include <core/fmt/builders.hpp>

#include <core/panicking.hpp>
#include <core/slice/memchr.hpp>

namespace core::fmt::builders {

namespace {

// Builds the text of structs, tuples, lists, sets and maps piece by piece on a Formatter, in a
// one-line form or, when alternate() is set, an indented form with one item per line. A true
// result means a write failed; the builders keep it in their result field, and later calls then
// write nothing and hand it on. A constructor writes the name or opening bracket, the field or
// entry calls add items, and a finish call closes the text and returns the outcome. Indentation
// comes from PadAdapter, which stands between a nested Formatter and the real sink.
KELM_EMIT(static_cast<DebugList& (DebugList::*)(DebugObject)>(&DebugList::entry));
KELM_EMIT(static_cast<DebugSet& (DebugSet::*)(DebugObject)>(&DebugSet::entry));

KELM_INLINE bool fmt_value(DebugObject v, Formatter& f) { return v.vtable->fmt(v.data, f); }

[[noreturn]] KELM_COLD void map_panic(const char* text, usize len) {
    ::core::panicking::panic(reinterpret_cast<const u8*>(text), len, KELM_HERE());
}
template <usize N>
[[noreturn]] KELM_COLD void map_panic(const char (&text)[N]) {
    // N counts the literal's terminating NUL, so the message is N - 1 bytes long.
    map_panic(text, N - 1);
}

// Writes text through a fresh adapter (flag set) over f: the pretty ".." line.
bool write_indented(Formatter& f, Str text) {
    // Starts as true because the text before this line ended in the ",\n" of the last item, so
    // ".." must get its own indent.
    bool on_newline = true;
    PadAdapter pad;
    Formatter w = PadAdapter::wrap(f, &pad, &on_newline);
    return w.write_str(text);
}

// One pretty field: through an adapter on `flag`, the field name and ": "
// when there is one, the value, then ",\n".
bool pretty_value(Formatter& f, bool* flag, const Str* name, DebugObject value) {
    // The adapter lives on this stack frame and w points at it, so w must not be used after the
    // return. Only the flag belongs to the caller, which lets a map value carry on the line its
    // key began.
    PadAdapter pad;
    Formatter w = PadAdapter::wrap(f, &pad, flag);
    // A name is passed for struct fields only; tuple fields, list and set entries and map values
    // pass nullptr.
    if (name != nullptr && (w.write_str(*name) || w.write_str(Str(": ", 2)))) return true;
    return fmt_value(value, w) || w.write_str(Str(",\n", 2));
}

}  // namespace

// ---------------------------------------------------------------- PadAdapter

bool PadAdapter::write_str(Str text) {
    // Cuts the text after each newline and writes the indent before a piece only when the flag
    // says a line is starting. With the flag true, "a\nb" goes out as four spaces, "a\n", four
    // spaces, "b", and leaves the flag false. The indent waits for the next text, so a closing
    // bracket written straight to the outer formatter after a final newline is not indented. Empty
    // text writes nothing and leaves the flag alone.
    const u8* p = text.ptr;
    usize left = text.len;
    while (left != 0) {
        // Spans under 16 bytes byte by byte, longer ones by the word search.
        ::core::option::Option<usize> nl;
        if (left < 16) {
            for (usize i = 0; i < left && nl.is_none(); i++)
                if (p[i] == '\n') nl = i;
        } else {
            nl = ::core::slice::memchr::memchr_aligned('\n', Slice<u8>{p, left});
        }
        // The piece includes its newline, hence the + 1; without a newline it is all that remains.
        usize piece = nl.is_some() ? *nl + 1 : left;
        if (*on_newline && inner_vtable->write_str(inner, Str("    ", 4))) return true;
        *on_newline = nl.is_some();
        if (inner_vtable->write_str(inner, Str(p, piece))) return true;
        p += piece;
        left -= piece;
    }
    return false;
}

bool PadAdapter::write_char(u32 c) {
    // Same rule as write_str for one character: the pending indent goes first, then the flag
    // records whether this character ended the line.
    if (*on_newline && inner_vtable->write_str(inner, Str("    ", 4))) return true;
    *on_newline = c == '\n';
    return inner_vtable->write_char(inner, c);
}

// The returned Formatter holds a pointer to storage, and storage one to the flag, so both must
// outlive it. When f already writes through an adapter, the two chain and each level adds four
// more spaces. Copying the options keeps alternate() set for nested values.
Formatter PadAdapter::wrap(Formatter& f, PadAdapter* storage, bool* on_newline) {
    *storage = PadAdapter{f.sink, f.sink_vtable, on_newline};
    return Formatter{storage, &write_vtable<PadAdapter>, f.options};
}

// ---------------------------------------------------------------- DebugStruct

DebugStruct& DebugStruct::field(Str name, DebugObject value) {
    if (!result) {
        // Plain form: " { " before the first field and ", " before later ones, as in "P { x: 1, y:
        // 2 }". The || chain stops at the first failed write.
        if (!fmt->alternate()) {
            result = fmt->write_str(has_fields ? Str(", ", 2) : Str(" { ", 3)) || fmt->write_str(name) ||
                     fmt->write_str(Str(": ", 2)) || fmt_value(value, *fmt);
        } else {
            // Each pretty field starts on a fresh line, since both " {\n" and the previous field's
            // ",\n" end in a newline.
            bool on_newline = true;
            result = (!has_fields && fmt->write_str(Str(" {\n", 3))) ||
                     pretty_value(*fmt, &on_newline, &name, value);
        }
    }
    has_fields = true;
    return *this;
}

bool DebugStruct::finish() {
    // Without fields no brace was opened, so just the name stands. The pretty form needs no space
    // before "}" because the last field ended its line.
    if (has_fields && !result) result = fmt->write_str(fmt->alternate() ? Str("}", 1) : Str(" }", 2));
    return result;
}

bool DebugStruct::finish_non_exhaustive() {
    if (result) return true;
    // With no field yet, the opening brace is still missing and is written here along with the
    // dots. After fields, the pretty form puts ".." on an indented line of its own, and the plain
    // form continues with a comma.
    if (!has_fields) result = fmt->write_str(Str(" { .. }", 7));
    else if (fmt->alternate()) result = write_indented(*fmt, Str("..\n", 3)) || fmt->write_str(Str("}", 1));
    else result = fmt->write_str(Str(", .. }", 6));
    return result;
}

// ---------------------------------------------------------------- DebugTuple

DebugTuple& DebugTuple::field(DebugObject value) {
    if (!result) {
        if (!fmt->alternate()) {
            // The opening parenthesis is delayed until the first field, so a tuple without fields
            // prints as its bare name.
            result = fmt->write_str(fields == 0 ? Str("(", 1) : Str(", ", 2)) || fmt_value(value, *fmt);
        } else {
            bool on_newline = true;
            result = (fields == 0 && fmt->write_str(Str("(\n", 2))) ||
                     pretty_value(*fmt, &on_newline, nullptr, value);
        }
    }
    fields++;
    return *this;
}

bool DebugTuple::finish() {
    if (fields > 0 && !result) {
        // A one-field tuple without a name prints as "(1,)", which tells it apart from a
        // parenthesised value. The pretty form already has a comma after each field.
        if (fields == 1 && empty_name && !fmt->alternate() && fmt->write_str(Str(",", 1))) return result = true;
        result = fmt->write_str(Str(")", 1));
    }
    return result;
}

bool DebugTuple::finish_non_exhaustive() {
    if (result) return true;
    if (fields == 0) result = fmt->write_str(Str("(..)", 4));
    else if (fmt->alternate()) result = write_indented(*fmt, Str("..\n", 3)) || fmt->write_str(Str(")", 1));
    else result = fmt->write_str(Str(", ..)", 5));
    return result;
}

// ---------------------------------------------------------------- lists and sets

void DebugInner::entry(DebugObject value) {
    if (!result) {
        if (!fmt->alternate()) {
            // The constructor has already written the bracket, so the first entry needs no
            // separator here and only a line break in the pretty form. An empty list therefore
            // stays "[]" in both forms.
            result = (has_fields && fmt->write_str(Str(", ", 2))) || fmt_value(value, *fmt);
        } else {
            bool on_newline = true;
            result = (!has_fields && fmt->write_str(Str("\n", 1))) ||
                     pretty_value(*fmt, &on_newline, nullptr, value);
        }
    }
    has_fields = true;
}

DebugList& DebugList::entries(Slice<u8> bytes) {
    // After a failed write the remaining calls do nothing, because entry checks result first.
    for (usize i = 0; i < bytes.len; i++) entry(::core::panicking::debug_object(bytes.ptr[i]));
    return *this;
}

namespace {
bool finish_inner(DebugInner& in, Str close) {
    if (!in.result) in.result = in.fmt->write_str(close);
    return in.result;
}
// "..<close>", pretty "..\n" then close, plain ", ..<close>".
bool finish_inner_non_exhaustive(DebugInner& in, char close) {
    if (in.result) return true;
    // One buffer serves the three cases. For ']' the whole is ", ..]", offset 2 gives "..]" for an
    // empty list, and offset 4 gives the bracket alone.
    char tail[5] = {',', ' ', '.', '.', close};
    if (!in.has_fields) in.result = in.fmt->write_str(Str(tail + 2, 3));
    else if (in.fmt->alternate())
        in.result = write_indented(*in.fmt, Str("..\n", 3)) || in.fmt->write_str(Str(tail + 4, 1));
    else in.result = in.fmt->write_str(Str(tail, 5));
    return in.result;
}
}  // namespace

bool DebugList::finish() { return finish_inner(inner, Str("]", 1)); }
bool DebugList::finish_non_exhaustive() { return finish_inner_non_exhaustive(inner, ']'); }
bool DebugSet::finish() { return finish_inner(inner, Str("}", 1)); }
bool DebugSet::finish_non_exhaustive() { return finish_inner_non_exhaustive(inner, '}'); }

// ---------------------------------------------------------------- DebugMap

DebugMap& DebugMap::key(DebugObject k) {
    // The error test comes before the has_key test, so a failed write is reported as an error and
    // not as a panic about call order.
    if (result) return *this;
    if (has_key) map_panic("attempted to begin a new map entry without completing the previous one");
    bool failed;
    if (!fmt->alternate()) {
        failed = (has_fields && fmt->write_str(Str(", ", 2))) || fmt_value(k, *fmt) || fmt->write_str(Str(": ", 2));
    } else {
        failed = !has_fields && fmt->write_str(Str("\n", 1));
        if (!failed) {
            // The flag is a member, not a local, because key and value use separate adapters on
            // the same line. After ": " it is false, so value() adds no indent in front of its
            // text.
            on_newline = true;
            PadAdapter pad;
            Formatter w = PadAdapter::wrap(*fmt, &pad, &on_newline);
            failed = fmt_value(k, w) || w.write_str(Str(": ", 2));
        }
    }
    // has_key is set only once the key is fully written; value() clears it again, which enforces
    // strict key, value alternation.
    if (failed) result = true;
    else has_key = true;
    return *this;
}

DebugMap& DebugMap::value(DebugObject v) {
    if (!result) {
        // Reached only while no write has failed, so a key that could not be written does not
        // cause this panic.
        if (!has_key) map_panic("attempted to format a map value before its key");
        bool failed;
        if (!fmt->alternate()) failed = fmt_value(v, *fmt);
        else failed = pretty_value(*fmt, &on_newline, nullptr, v);
        if (failed) result = true;
        else has_key = false;
    }
    has_fields = true;
    return *this;
}

DebugMap& DebugMap::entry(DebugObject k, DebugObject v) { return key(k).value(v); }

bool DebugMap::finish() {
    if (result) return true;
    // A key without its value is a caller error and panics, unless an earlier write failed, in
    // which case that error is returned first.
    if (has_key) map_panic("attempted to finish a map with a partial entry");
    return result = fmt->write_str(Str("}", 1));
}

bool DebugMap::finish_non_exhaustive() {
    if (result) return true;
    if (has_key) map_panic("attempted to finish a map with a partial entry");
    if (!has_fields) result = fmt->write_str(Str("..}", 3));
    else if (fmt->alternate()) result = write_indented(*fmt, Str("..\n", 3)) || fmt->write_str(Str("}", 1));
    else result = fmt->write_str(Str(", ..}", 5));
    return result;
}

}  // namespace core::fmt::builders

// ---------------------------------------------------------------- constructors and one-call forms

namespace core::fmt {

using builders::DebugList;
using builders::DebugMap;
using builders::DebugSet;
using builders::DebugStruct;
using builders::DebugTuple;

// The outcome of writing the name becomes the builder's initial result, so a failure here silences
// all later calls. The builder keeps a pointer to this Formatter, which must outlive it.
DebugStruct Formatter::debug_struct(Str name) { return DebugStruct{this, write_str(name), false}; }
// Records whether the name is empty, for the trailing comma that finish() may add.
DebugTuple Formatter::debug_tuple(Str name) { return DebugTuple{0, this, write_str(name), name.len == 0}; }
DebugList Formatter::debug_list() { return DebugList{{this, write_str(Str("[", 1)), false}}; }
DebugSet Formatter::debug_set() { return DebugSet{{this, write_str(Str("{", 1)), false}}; }
// The last value sets on_newline; key() sets it again for each pretty entry.
DebugMap Formatter::debug_map() { return DebugMap{this, write_str(Str("{", 1)), false, false, true}; }

bool Formatter::debug_struct_field1_finish(Str name, Str n1, DebugObject v1) {
    // The temporary builder lives until the end of the full expression, so chaining through the
    // returned references is valid.
    return debug_struct(name).field(n1, v1).finish();
}
bool Formatter::debug_struct_field2_finish(Str name, Str n1, DebugObject v1, Str n2, DebugObject v2) {
    return debug_struct(name).field(n1, v1).field(n2, v2).finish();
}
bool Formatter::debug_struct_field3_finish(Str name, Str n1, DebugObject v1, Str n2, DebugObject v2, Str n3,
                                           DebugObject v3) {
    return debug_struct(name).field(n1, v1).field(n2, v2).field(n3, v3).finish();
}
bool Formatter::debug_struct_field4_finish(Str name, Str n1, DebugObject v1, Str n2, DebugObject v2, Str n3,
                                           DebugObject v3, Str n4, DebugObject v4) {
    return debug_struct(name).field(n1, v1).field(n2, v2).field(n3, v3).field(n4, v4).finish();
}
bool Formatter::debug_struct_field5_finish(Str name, Str n1, DebugObject v1, Str n2, DebugObject v2, Str n3,
                                           DebugObject v3, Str n4, DebugObject v4, Str n5, DebugObject v5) {
    return debug_struct(name).field(n1, v1).field(n2, v2).field(n3, v3).field(n4, v4).field(n5, v5).finish();
}
bool Formatter::debug_struct_fields_finish(Str name, Slice<Str> names, Slice<DebugObject> values) {
    // Checked before anything is written, because the loop below takes its bound from names and
    // uses the same index on values.
    if (names.len != values.len)
        ::core::panicking::assert_failed(::core::panicking::AssertionKind::Equal, names.len, values.len,
                                         ::core::option::None, KELM_HERE());
    DebugStruct b = debug_struct(name);
    for (usize i = 0; i < names.len; i++) b.field(names[i], values[i]);
    return b.finish();
}

bool Formatter::debug_tuple_field1_finish(Str name, DebugObject v1) { return debug_tuple(name).field(v1).finish(); }
bool Formatter::debug_tuple_field2_finish(Str name, DebugObject v1, DebugObject v2) {
    return debug_tuple(name).field(v1).field(v2).finish();
}
bool Formatter::debug_tuple_field3_finish(Str name, DebugObject v1, DebugObject v2, DebugObject v3) {
    return debug_tuple(name).field(v1).field(v2).field(v3).finish();
}
bool Formatter::debug_tuple_field4_finish(Str name, DebugObject v1, DebugObject v2, DebugObject v3,
                                          DebugObject v4) {
    return debug_tuple(name).field(v1).field(v2).field(v3).field(v4).finish();
}
bool Formatter::debug_tuple_field5_finish(Str name, DebugObject v1, DebugObject v2, DebugObject v3, DebugObject v4,
                                          DebugObject v5) {
    return debug_tuple(name).field(v1).field(v2).field(v3).field(v4).field(v5).finish();
}
bool Formatter::debug_tuple_fields_finish(Str name, Slice<DebugObject> values) {
    DebugTuple b = debug_tuple(name);
    // An empty slice leaves fields at 0, so the output is the name without parentheses.
    for (usize i = 0; i < values.len; i++) b.field(values[i]);
    return b.finish();
}

}  // namespace core::fmt
