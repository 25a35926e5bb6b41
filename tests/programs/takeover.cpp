// Taking a standard stream's descriptor over, as a compiled program does.
//
//   takeover MODE
// stdout   "par" buffered on standard output, then its descriptor taken;
//          a report goes to the taken descriptor, later prints nowhere
// stdin    one line read of two, then standard input's descriptor taken;
//          the buffered rest is still read, then the end of input
// stderr   standard error taken through its handle
// broken   standard output is a pipe whose reader is gone: the flush of
//          "par" fails, and nothing changes
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <core/fmt/builder.hpp>
#include <kelm_main.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/os/unix/io.hpp>
#include <std_text.hpp>

namespace stdio = ::vesk::io::stdio;
using ::vesk::os::unix::io::StdioExt;

namespace {

void put(int fd, const std::string& s) { (void)!write(fd, s.data(), s.size()); }

// What a descriptor is: number class, close-on-exec, and what it names.
std::string describe(int fd) {
    char link[64], target[256];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    target[n < 0 ? 0 : n] = 0;
    std::string t = target;
    if (t.rfind("pipe:", 0) == 0) t = "pipe";
    return std::string(fd >= 3 ? ">=3" : "<3") + ((fcntl(fd, F_GETFD) & FD_CLOEXEC) ? " cloexec " : " inherited ") + t;
}

}  // namespace

int kelm_main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stdout") {
        stdio::_print(::core::fmt::format_args<"par">());
        auto r = StdioExt<stdio::Stdout>::take_fd(stdio::stdout());
        if (r.is_err()) return 2;
        int fd = r.value().as_raw_fd();
        put(fd, "|taken " + describe(fd) + "|fd 1 " + describe(1) + "\n");
        stdio::_print(::core::fmt::format_args<"discarded\n">());
        return 0;
    }
    if (mode == "stdin") {
        stdio::Stdin in = stdio::stdin();
        ::alloc::string::String line;
        (void)in.read_line(line);
        auto r = StdioExt<stdio::Stdin>::take_fd(in);
        if (r.is_err()) return 2;
        std::string out = "first " + kelm_test::std_string(line);
        ::alloc::string::String rest;
        auto n = in.read_line(rest);
        out += "rest " + kelm_test::std_string(rest);
        ::alloc::string::String after;
        auto m = in.read_line(after);
        out += "then " + std::to_string(m.is_ok() ? m.value() : 999) + "\n";
        out += "taken " + describe(r.value().as_raw_fd()) + "\nfd 0 " + describe(0) + "\n";
        (void)n;
        put(1, out);
        return 0;
    }
    if (mode == "broken") {
        int p[2];
        if (pipe(p) != 0) return 2;
        close(p[0]);
        dup2(p[1], 1);
        close(p[1]);
        std::string before = describe(1);
        int probe = dup(0);  // the lowest free number: where a leak would land
        close(probe);
        stdio::_print(::core::fmt::format_args<"par">());
        auto r = StdioExt<stdio::Stdout>::take_fd(stdio::stdout());
        int again = dup(0);
        close(again);
        std::string out = r.is_err() && r.error().kind() == ::core::io::error::ErrorKind::BrokenPipe ? "broken pipe" : "no error";
        out += again == probe ? ", nothing left open" : ", a descriptor left open";
        out += describe(1) == before ? ", fd 1 unchanged\n" : ", fd 1 changed\n";
        put(2, out);
        return 0;
    }
    if (mode == "stderr") {
        auto r = StdioExt<stdio::Stderr>::take_fd(stdio::Stderr());
        if (r.is_err()) return 2;
        stdio::_eprint(::core::fmt::format_args<"discarded\n">());
        put(r.value().as_raw_fd(), "via taken\n");
        put(1, "taken " + describe(r.value().as_raw_fd()) + "\nfd 2 " + describe(2) + "\n");
        return 0;
    }
    return 100;
}

KELM_PROGRAM_MAIN()
