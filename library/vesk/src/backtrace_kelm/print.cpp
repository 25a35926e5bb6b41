/*
 * Prints the text of one backtrace frame. The first symbol printed through a frame object gets the
 * frame number and, in full format, the address; later ones are indented by the same width so that
 * names line up. As with the other formatting functions, true means the write failed, and each
 * step stops at the first failure.
 */
#include <vesk/backtrace_kelm/print.hpp>

#include <core/ffi/c_void.hpp>
#include <core/fmt/builder.hpp>

namespace vesk::backtrace_kelm::print {

using core::fmt::format_args;

namespace {
// Spaces for the continuation and location lines.
constexpr const char* SPACES = "                                        ";
// Slices the literal, so `n` must not exceed its length; the widest request here is 18 + 3 = 21.
bool spaces(core::fmt::Formatter& f, usize n) { return f.write_str(core::Str(SPACES, n)); }
}  // namespace

bool BacktraceFrameFmt::print_raw_with_column(usize ip, const core::option::Option<symbolize::SymbolName>& name,
                                              const core::option::Option<types::BytesOrWideString>& file,
                                              core::option::Option<u32> line, core::option::Option<u32> column) {
    core::fmt::Formatter& f = *fmt_.fmt;
    bool full = fmt_.format == FrameFormat::Full;
    // The index still advances here, so a later symbol of this frame would be printed as a
    // continuation without a number.
    if (!full && ip == 0) {
        symbol_index_++;
        return false;
    }
    if (symbol_index_ == 0) {
        if (f.write_fmt(format_args<"{:4}: ">(fmt_.frame_index))) return true;
        if (full) {
            const core::ffi::c_void* p = reinterpret_cast<const core::ffi::c_void*>(ip);
            if (f.write_fmt(format_args<"{:>18?} - ">(p))) return true;
        }
    } else if (spaces(f, 6) || (full && spaces(f, ADDRESS_COLUMN_WIDTH + 3))) {
        return true;
    }
    symbol_index_++;
    bool err;
    if (name.is_none()) err = f.write_str(core::Str("<unknown>"));
    else if (full) err = f.write_fmt(format_args<"{}">(*name));
    else err = f.write_fmt(format_args<"{:#}">(*name));
    if (err || f.write_str(core::Str("\n"))) return true;
    // A name without both file and line is a complete, successful result.
    if (file.is_none() || line.is_none()) return false;
    if (full && spaces(f, ADDRESS_COLUMN_WIDTH)) return true;
    if (spaces(f, 13) || f.write_str(core::Str("at ")) || fmt_.print_path.call(fmt_.print_path.data, f, *file))
        return true;
    if (f.write_fmt(format_args<":{}">(*line))) return true;
    if (column.is_some() && f.write_fmt(format_args<":{}">(*column))) return true;
    return f.write_str(core::Str("\n"));
}

}  // namespace vesk::backtrace_kelm::print
