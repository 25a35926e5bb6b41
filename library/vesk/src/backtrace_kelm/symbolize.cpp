/*
 * Holds the accessors of a resolved symbol and the formatting of its name. A name stays raw bytes
 * until asked for, then is demangled if it can be; printing uses the demangled form when there is
 * one and otherwise writes the bytes as lossy text. Symbols from the symbol table carry a name
 * only, so the other accessors check the kind before they hand out a field.
 */
#include <vesk/backtrace_kelm/symbolize.hpp>

#include <core/ffi/c_void.hpp>
#include <core/fmt.hpp>
#include <core/fmt/builders.hpp>
#include <core/str/converts.hpp>

namespace vesk::backtrace_kelm::symbolize {

using core::option::None;
using core::option::Option;

SymbolName SymbolName::new_(Bytes bytes) {
    auto text = core::str::converts::from_utf8(bytes);
    Option<demangle::Demangle> d = None;
    // The demangler is only given valid UTF-8; other bytes leave `demangled` empty and are printed
    // through `lossy`.
    if (text.is_ok()) d = demangle::try_demangle(text.value());
    return SymbolName{d, bytes};
}

// Demangles anew on each call, so a caller that needs the name twice should keep the result.
Option<SymbolName> Symbol::name() const {
    if (name_.is_none()) return None;
    return SymbolName::new_(*name_);
}

Option<usize> Symbol::addr() const {
    // A symbol-table symbol stores 0 as its address; returning None keeps that filler from being
    // taken for a real one.
    if (kind_ != Kind::DebugInfo) return None;
    return addr_;
}

Option<types::BytesOrWideString> Symbol::filename_raw() const {
    if (kind_ != Kind::DebugInfo || !has_location_ || file_.is_none()) return None;
    return types::BytesOrWideString{types::BytesOrWideString::Kind::Bytes, {file_->ptr, file_->len}, {nullptr, 0}};
}

Option<u32> Symbol::lineno() const {
    if (kind_ != Kind::DebugInfo || !has_location_) return None;
    return line_;
}

Option<u32> Symbol::colno() const {
    if (kind_ != Kind::DebugInfo || !has_location_) return None;
    return column_;
}

namespace {

// The raw bytes as lossy text: each valid run through `piece`, each
// invalid sequence as one U+FFFD; an incomplete sequence at the very end
// gives one U+FFFD and ends the text.
template <class Piece>
bool lossy(Bytes bytes, Piece piece) {
    while (bytes.len) {
        auto r = core::str::converts::from_utf8(bytes);
        if (r.is_ok()) return piece(r.value());
        const core::str::error::Utf8Error& e = r.error();
        usize valid = usize(e.valid_up_to());
        // An invalid sequence at the start gives an empty valid run, which is not passed to
        // `piece`.
        if (valid && piece(core::Str(bytes.ptr, valid))) return true;
        if (piece(core::Str("\xEF\xBF\xBD"))) return true;
        if (e.invalid_len.is_none()) return false;
        // For the bytes 61 FF 62, `valid` is 1 and the invalid length 1, so `skip` is 2 and the
        // next round starts at 62. Each round drops at least the invalid sequence, so the loop
        // ends.
        usize skip = valid + *e.invalid_len;
        bytes = {bytes.ptr + skip, bytes.len - skip};
    }
    return false;
}

}  // namespace

}  // namespace vesk::backtrace_kelm::symbolize

namespace sym = vesk::backtrace_kelm::symbolize;

bool core::fmt::Display<sym::SymbolName>::fmt(const void* value, Formatter& f) {
    const auto& n = *static_cast<const sym::SymbolName*>(value);
    if (n.demangled.is_some()) return core::fmt::Display<vesk::backtrace_kelm::demangle::Demangle>::fmt(&*n.demangled, f);
    return sym::lossy(n.bytes, [&](core::Str s) { return core::fmt::Display<core::Str>::fmt(&s, f); });
}

bool core::fmt::Debug<sym::SymbolName>::fmt(const void* value, Formatter& f) {
    const auto& n = *static_cast<const sym::SymbolName*>(value);
    if (n.demangled.is_some()) return core::fmt::Debug<vesk::backtrace_kelm::demangle::Demangle>::fmt(&*n.demangled, f);
    return sym::lossy(n.bytes, [&](core::Str s) { return core::fmt::Debug<core::Str>::fmt(&s, f); });
}

bool core::fmt::Debug<sym::Symbol>::fmt(const void* value, Formatter& f) {
    const auto& s = *static_cast<const sym::Symbol*>(value);
    auto d = f.debug_struct("Symbol");
    core::option::Option<sym::SymbolName> name = s.name();
    if (name.is_some()) d.field("name", *name);
    core::option::Option<usize> addr = s.addr();
    const core::ffi::c_void* ptr = addr.is_some() ? reinterpret_cast<const core::ffi::c_void*>(*addr) : nullptr;
    if (addr.is_some()) d.field("addr", ptr);
    core::option::Option<u32> line = s.lineno();
    if (line.is_some()) d.field("lineno", *line);
    return d.finish();
}
