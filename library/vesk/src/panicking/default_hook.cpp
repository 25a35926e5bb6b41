// The built-in panic report.
#include <atomic>
#include <utility>

#include <core/fmt/builder.hpp>
#include <core/fmt/fixed_buf.hpp>
#include <core/fmt.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/panicking.hpp>
#include <vesk/sys/stdio/unix.hpp>
#include <vesk/rt.hpp>
#include <vesk/sys/backtrace.hpp>
#include <vesk/sys/thread/os_tid.hpp>
#include <vesk/thread/current.hpp>

namespace vesk::panicking {

namespace {

using ::core::Str;
using ::vesk::panic::BacktraceStyle;

// Cleared by the first report that prints the backtrace note.
std::atomic<u8> BACKTRACE_NOTE_PENDING{1};

constexpr u8 NO_BACKTRACE = 0xFF;

// The name the report gives the calling thread. No record is created here.
Str thread_name() {
    ::core::option::Option<Str> n = ::vesk::thread::current::current_name();
    return n ? *n : Str("<unnamed>");
}

// The report written into `W` (write_all of bytes, write_fmt of a
// request; results ignored), under BACKTRACE_LOCK for its whole length.
template <class W>
void write_report(W& out, const ::core::panic::location::Location* loc, Str msg, u8 mode) {
    ::vesk::sys::backtrace::BacktraceLock guard = ::vesk::sys::backtrace::lock();
    Str name = thread_name();
    i64 tid = ::vesk::sys::thread::os_tid::current_os_tid();
    auto request = [&] {
        return ::core::fmt::format_args<"\nthread '{}' ({}) panicked at {}:{}:{}:\n{}\n">(name, tid, loc->file,
                                                                                         loc->line, loc->col, msg);
    };
    // The common report is one write; a longer one is formatted again
    // straight into the writer.
    u8 buf[512];
    ::core::fmt::fixed_buf::FixedBuf c(buf);
    if (!::core::fmt::write(&c, &::core::fmt::write_vtable<::core::fmt::fixed_buf::FixedBuf>, request()))
        out.write_all(c.as_str());
    else
        out.write_fmt(request());

    if (mode == NO_BACKTRACE) return;
    if (static_cast<BacktraceStyle>(mode) == BacktraceStyle::Off) {
        if (BACKTRACE_NOTE_PENDING.exchange(0, std::memory_order_relaxed) == 1)
            out.write_all(Str("note: run with `KELM_BACKTRACE=1` environment variable to display a backtrace\n"));
        return;
    }
    ::vesk::sys::backtrace::DisplayBacktrace bt{static_cast<BacktraceStyle>(mode)};
    out.write_fmt(::core::fmt::format_args<"{}">(bt));
}

// The raw standard-error writer.
struct StderrOut {
    void write_all(Str s) { (void)::vesk::sys::stdio::unix::STDERR.write_all(::core::Slice<u8>{s.ptr, s.len}); }
    void write_fmt(::core::fmt::Arguments a) { (void)::vesk::sys::stdio::unix::STDERR.write_fmt(a); }
};

// Appends to a capture sink's byte buffer through the byte vector's writer.
struct VecSink {
    ::alloc::vec::Vec<u8>* v;
    void write_all(Str s) { (void)::vesk::io::vec_writer::write(*v, ::core::Slice<u8>{s.ptr, s.len}); }
    void write_fmt(::core::fmt::Arguments a) { (void)::vesk::io::vec_writer::write_fmt(*v, a); }
};

}  // namespace

void default_hook(const PanicHookInfo* info) {
    u8 mode;
    if (info->force_no_backtrace) mode = NO_BACKTRACE;
    // A panic during a panic shows everything.
    else if (panic_count::get_count() >= 2) mode = static_cast<u8>(BacktraceStyle::Full);
    else mode = static_cast<u8>(::vesk::panic::get_backtrace_style());
    Str msg = payload_as_str(info->payload);

    // The thread's output-capture sink, when it has one, takes the report;
    // while no sink was ever installed this touches no thread-local.
    namespace stdio = ::vesk::io::stdio;
    auto taken = stdio::try_set_output_capture(::core::option::None);
    if (taken.is_ok() && taken.value().is_some()) {
        stdio::LocalStream sink = taken.value().take_value();
        {
            auto guard = ::vesk::sync::poison::mutex::lock_ignoring_poison(*sink.get());
            VecSink out{&*guard};
            write_report(out, info->location, msg, mode);
        }
        (void)stdio::try_set_output_capture(::core::option::Option<stdio::LocalStream>(
            static_cast<stdio::LocalStream&&>(sink)));
        return;
    }
    StderrOut out;
    write_report(out, info->location, msg, mode);
}

}  // namespace vesk::panicking
