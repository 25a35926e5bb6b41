// Tour section: symbol names of compiled code demangled in both schemes,
// and an address of this program resolved through its debug information.
#include <core/fmt/builder.hpp>
#include <vesk/backtrace_kelm/demangle.hpp>
#include <vesk/backtrace_kelm/symbolize/dwarf.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/sys/backtrace.hpp>

using core::fmt::format_args;
using vesk::io::stdio::_print;

namespace {

__attribute__((noinline)) int tour_traced(int x) { return x * 7 + 1; }

}  // namespace

void tour_backtrace() {
    for (const char* name : {"_ZN4core3fmt5write17h0123456789abcdefE", "_KINvNtC5myapp4util7releaseNtNtC5alloc6string6StringE"}) {
        auto d = vesk::backtrace_kelm::demangle::try_demangle(core::Str(name, __builtin_strlen(name)));
        if (d.is_some()) _print(format_args<"{} is {:#}\n">(core::Str(name, __builtin_strlen(name)), *d));
    }

    // The symbolizer looks return addresses up: one past the first byte.
    struct Found {
        bool any = false;
        u32 line = 0;
    } found;
    {
        auto guard = vesk::sys::backtrace::lock();
        vesk::backtrace_kelm::symbolize::dwarf::resolve(
            reinterpret_cast<usize>(&tour_traced) + 1,
            {[](void* data, const vesk::backtrace_kelm::symbolize::Symbol& s) {
                 auto* f = static_cast<Found*>(data);
                 if (f->any) return;
                 f->any = true;
                 auto line = s.lineno();
                 if (line.is_some()) f->line = *line;
             },
             &found});
    }
    _print(format_args<"tour_traced is found: {}, at line {} of its file\n">(found.any, found.line));
    static_cast<void>(tour_traced(1));
}
