// The symbol demangler of the symbolizer: the two mangling schemes of
// compiled Kelm code, the hashed path (`_ZN...E`) and the structured one
// (`_K...`).
#pragma once

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace vesk::backtrace_kelm::demangle {

// A recognised name; borrows the text it was made from.
struct Demangle {
    core::Str name;
    u8 scheme;      // 1: hashed path, 2: structured
    u8 prefix_len;  // bytes of "_ZN", "ZN", "__ZN", "_K", "K" or "__K"
};

// Recognises `name` when it follows every rule of either scheme, limits
// included, so that writing the result can fail only through the sink.
// Display writes the demangled name with its hashes and suffix; under the
// alternate flag (`{:#}`) without them. Fill, width and precision are
// ignored; Debug writes what Display writes.
core::option::Option<Demangle> try_demangle(core::Str name);

}  // namespace vesk::backtrace_kelm::demangle

template <>
struct core::fmt::Display<vesk::backtrace_kelm::demangle::Demangle> {
    static bool fmt(const void* value, Formatter& f);
};
template <>
struct core::fmt::Debug<vesk::backtrace_kelm::demangle::Demangle> {
    static bool fmt(const void* value, Formatter& f);
};
