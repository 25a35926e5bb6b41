// The frame lines of every printed backtrace.
#pragma once

#include <core/fmt/rt.hpp>
#include <core/option.hpp>
#include <vesk/backtrace_kelm/symbolize.hpp>
#include <vesk/backtrace_kelm/types.hpp>

namespace vesk::backtrace_kelm::print {

enum class FrameFormat : u8 { Short = 0, Full = 1 };

inline constexpr usize ADDRESS_COLUMN_WIDTH = 18;

// Writes a source path; one-bit result as every formatting function.
struct PrintPath {
    bool (*call)(void* data, core::fmt::Formatter& f, types::BytesOrWideString name);
    void* data;
};

struct BacktraceFormatter {
    core::fmt::Formatter* fmt;
    usize frame_index;
    FrameFormat format;
    PrintPath print_path;
};

// One frame's lines; each symbol printed through a fresh one gets its own
// index. Dropping it advances the formatter's frame index.
class BacktraceFrameFmt {
public:
    explicit BacktraceFrameFmt(BacktraceFormatter& f) : fmt_(f) {}
    BacktraceFrameFmt(const BacktraceFrameFmt&) = delete;
    ~BacktraceFrameFmt() { fmt_.frame_index++; }

    // The frame line and, with a file and a line, the location line.
    bool print_raw_with_column(usize ip, const core::option::Option<symbolize::SymbolName>& name,
                               const core::option::Option<types::BytesOrWideString>& file,
                               core::option::Option<u32> line, core::option::Option<u32> column);

private:
    BacktraceFormatter& fmt_;
    usize symbol_index_ = 0;
};

}  // namespace vesk::backtrace_kelm::print
