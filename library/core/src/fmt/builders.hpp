// The Debug builders of every structured Debug form (records, tuples,
// lists, sets, maps), plain and pretty ('#': one field per line, indented
// by four spaces through PadAdapter, to any depth).
//
//     return f.debug_struct("Point").field("x", x).field("y", y).finish();
//
// A field value is a borrowed Debug object; the template overloads build
// one from any type with a `core::fmt::Debug<T>` form.
#pragma once

#include <core/fmt.hpp>
#include <core/fmt/rt.hpp>
#include <core/panicking.hpp>
#include <core/primitive.hpp>

namespace core::fmt::builders {

using ::core::panicking::DebugObject;

// A sink that indents every line start by four spaces; `on_newline` (owned
// by the builder) is set when the next text begins a line.
struct PadAdapter {
    void* inner;
    const WriteVTable* inner_vtable;
    bool* on_newline;

    bool write_str(Str text);
    bool write_char(u32 c);

    // Builds the adapter over f's sink in `storage` and returns a Formatter
    // writing through it with f's options.
    static Formatter wrap(Formatter& f, PadAdapter* storage, bool* on_newline);
};

struct DebugStruct {
    Formatter* fmt;
    bool result;
    bool has_fields;

    DebugStruct& field(Str name, DebugObject value);
    template <class T>
    DebugStruct& field(Str name, const T& value) {
        return field(name, ::core::panicking::debug_object(value));
    }
    bool finish();
    bool finish_non_exhaustive();
};

struct DebugTuple {
    usize fields;
    Formatter* fmt;
    bool result;
    bool empty_name;

    DebugTuple& field(DebugObject value);
    template <class T>
    DebugTuple& field(const T& value) {
        return field(::core::panicking::debug_object(value));
    }
    bool finish();
    bool finish_non_exhaustive();
};

// Lists and sets share the entry operation.
struct DebugInner {
    Formatter* fmt;
    bool result;
    bool has_fields;
    void entry(DebugObject value);
};

struct DebugList {
    DebugInner inner;

    KELM_EXPORTED_INLINE DebugList& entry(DebugObject value) {
        inner.entry(value);
        return *this;
    }
    template <class T>
    DebugList& entry(const T& value) {
        return entry(::core::panicking::debug_object(value));
    }
    // One entry per byte, each in the u8 Debug form.
    DebugList& entries(Slice<u8> bytes);
    bool finish();
    bool finish_non_exhaustive();
};

struct DebugSet {
    DebugInner inner;

    KELM_EXPORTED_INLINE DebugSet& entry(DebugObject value) {
        inner.entry(value);
        return *this;
    }
    template <class T>
    DebugSet& entry(const T& value) {
        return entry(::core::panicking::debug_object(value));
    }
    bool finish();
    bool finish_non_exhaustive();
};

struct DebugMap {
    Formatter* fmt;
    bool result;
    bool has_fields;
    bool has_key;     // a key was written whose value is still missing
    bool on_newline;  // line-start flag of the current pretty entry

    DebugMap& key(DebugObject key);
    DebugMap& value(DebugObject value);
    DebugMap& entry(DebugObject key, DebugObject value);
    template <class K>
    DebugMap& key(const K& k) {
        return key(::core::panicking::debug_object(k));
    }
    template <class V>
    DebugMap& value(const V& v) {
        return value(::core::panicking::debug_object(v));
    }
    template <class K, class V>
    DebugMap& entry(const K& k, const V& v) {
        return entry(::core::panicking::debug_object(k), ::core::panicking::debug_object(v));
    }
    bool finish();
    bool finish_non_exhaustive();
};

}  // namespace core::fmt::builders
