// What a code address resolves to: one `Symbol` per function level at the
// address (inlined calls first), with its name, file, line and column.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <vesk/backtrace_kelm/demangle.hpp>
#include <vesk/backtrace_kelm/types.hpp>

namespace vesk::backtrace_kelm::symbolize {

using Bytes = core::Slice<u8>;

// A function name: the raw bytes, and their demangled form when the bytes
// are UTF-8 in one of the mangling schemes.
struct SymbolName {
    core::option::Option<demangle::Demangle> demangled;
    Bytes bytes;

    static SymbolName new_(Bytes bytes);
};

// Valid only during the callback that receives it; its texts borrow the
// symbolizer's cache.
class Symbol {
public:
    enum class Kind : u8 { DebugInfo = 0, SymbolTable = 1 };

    static Symbol debug_info(usize addr, bool has_location, core::option::Option<core::Str> file,
                             core::option::Option<u32> line, core::option::Option<u32> column,
                             core::option::Option<Bytes> name) {
        return Symbol{Kind::DebugInfo, addr, has_location, file, line, column, name};
    }
    static Symbol symbol_table(Bytes name) {
        return Symbol{Kind::SymbolTable, 0, false, core::option::None, core::option::None, core::option::None, name};
    }

    Kind kind() const { return kind_; }
    core::option::Option<SymbolName> name() const;
    core::option::Option<usize> addr() const;
    core::option::Option<types::BytesOrWideString> filename_raw() const;
    core::option::Option<u32> lineno() const;
    core::option::Option<u32> colno() const;

    Kind kind_;
    usize addr_;
    bool has_location_;
    core::option::Option<core::Str> file_;
    core::option::Option<u32> line_;
    core::option::Option<u32> column_;
    core::option::Option<Bytes> name_;
};

}  // namespace vesk::backtrace_kelm::symbolize

KELM_FMT_FORM(core::fmt::Display, ::vesk::backtrace_kelm::symbolize::SymbolName);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::backtrace_kelm::symbolize::SymbolName);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::backtrace_kelm::symbolize::Symbol);
