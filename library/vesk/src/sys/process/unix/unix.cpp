#include <vesk/sys/process/unix/unix.hpp>

#include <signal.h>
#include <unistd.h>

#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::process::unix::unix {

::core::Str signal_string(i32 signal) {
    // Cases by the headers' macros: a few numbers differ between
    // architectures, and a number without a name here stays unnamed.
    switch (signal) {
        case SIGHUP: return " (SIGHUP)";
        case SIGINT: return " (SIGINT)";
        case SIGQUIT: return " (SIGQUIT)";
        case SIGILL: return " (SIGILL)";
        case SIGTRAP: return " (SIGTRAP)";
        case SIGABRT: return " (SIGABRT)";
        case SIGBUS: return " (SIGBUS)";
        case SIGFPE: return " (SIGFPE)";
        case SIGKILL: return " (SIGKILL)";
        case SIGUSR1: return " (SIGUSR1)";
        case SIGSEGV: return " (SIGSEGV)";
        case SIGUSR2: return " (SIGUSR2)";
        case SIGPIPE: return " (SIGPIPE)";
        case SIGALRM: return " (SIGALRM)";
        case SIGTERM: return " (SIGTERM)";
        case SIGCHLD: return " (SIGCHLD)";
        case SIGCONT: return " (SIGCONT)";
        case SIGSTOP: return " (SIGSTOP)";
        case SIGTSTP: return " (SIGTSTP)";
        case SIGTTIN: return " (SIGTTIN)";
        case SIGTTOU: return " (SIGTTOU)";
        case SIGURG: return " (SIGURG)";
        case SIGXCPU: return " (SIGXCPU)";
        case SIGXFSZ: return " (SIGXFSZ)";
        case SIGVTALRM: return " (SIGVTALRM)";
        case SIGPROF: return " (SIGPROF)";
        case SIGWINCH: return " (SIGWINCH)";
        case SIGIO: return " (SIGIO)";
        case SIGPWR: return " (SIGPWR)";
        case SIGSYS: return " (SIGSYS)";
        default: return "";
    }
}

u32 current_id() { return static_cast<u32>(::getpid()); }
u32 parent_id() { return static_cast<u32>(::getppid()); }

}  // namespace vesk::sys::process::unix::unix

using ::core::fmt::Formatter;
using ::vesk::sys::process::unix::unix::signal_string;

bool core::fmt::Display<::vesk::sys::process::unix::unix::ExitStatus>::fmt(const void* value, Formatter& f) {
    const auto& st = *static_cast<const ::vesk::sys::process::unix::unix::ExitStatus*>(value);
    if (auto c = st.code(); c.is_some()) return f.write_fmt(::core::fmt::format_args<"exit status: {}">(*c));
    if (auto s = st.signal(); s.is_some()) {
        if (st.core_dumped())
            return f.write_fmt(::core::fmt::format_args<"signal: {}{} (core dumped)">(*s, signal_string(*s)));
        return f.write_fmt(::core::fmt::format_args<"signal: {}{}">(*s, signal_string(*s)));
    }
    if (auto s = st.stopped_signal(); s.is_some())
        return f.write_fmt(::core::fmt::format_args<"stopped (not terminated) by signal: {}{}">(*s, signal_string(*s)));
    if (st.continued()) return f.write_str("continued (WIFCONTINUED)");
    return f.write_fmt(::core::fmt::format_args<"unrecognised wait status: {} {:#x}">(st.raw, st.raw));
}

bool core::fmt::Debug<::vesk::sys::process::unix::unix::ExitStatus>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple("unix_wait_status")
        .field(static_cast<const ::vesk::sys::process::unix::unix::ExitStatus*>(value)->raw)
        .finish();
}

bool core::fmt::Debug<::vesk::sys::process::unix::unix::ExitStatusError>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple("unix_wait_status")
        .field(static_cast<const ::vesk::sys::process::unix::unix::ExitStatusError*>(value)->raw)
        .finish();
}

#pragma pop_macro("unix")
