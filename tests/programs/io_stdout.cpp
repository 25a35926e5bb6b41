// Printing to the standard streams as a compiled program does.
//
//   io_stdout MODE
// lines          line buffering seen as write boundaries on a packet socket
// hello          prints "hello\n" and "done\n" (run with descriptor 1 closed)
// closed-inside  closes descriptor 1 itself, then prints and flushes
// broken-pipe    standard output is a pipe whose reader is gone
// reentrant      a value whose Display prints while it is being printed
// capture        output capture on one thread, a second thread unaffected
// exit-flush     prints a partial line and returns
// capture-panic  a panic on a capturing thread reports into the sink
// held-at-exit   another thread holds the standard-output lock at exit
// stdin-closed   closes descriptors 0 and 2 itself, then reads and writes
// tls-dtor       prints from a thread-local destructor after the sink slot died
#include <pthread.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <catch_unwind.hpp>
#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <kelm_main.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/rt.hpp>
#include <vesk/sys/thread_local/destructors/linux_like.hpp>

namespace stdio = ::vesk::io::stdio;

namespace {

struct Noisy {};

void report(const std::string& s) { (void)!write(2, s.data(), s.size()); }

// The next packet on the socket, or "<none>" when nothing is waiting.
std::string next_packet(int fd) {
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    return n < 0 ? "<none>" : std::string(buf, n);
}

int expect_packets(int fd, const char* step, std::initializer_list<const char*> want) {
    int bad = 0;
    for (const char* w : want) {
        std::string got = next_packet(fd);
        if (got != w) {
            report(std::string(step) + ": got '" + got + "' want '" + w + "'\n");
            bad = 1;
        }
    }
    return bad;
}

int lines() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) return 2;
    dup2(sv[1], 1);
    close(sv[1]);
    int bad = 0;
    stdio::_print(::core::fmt::format_args<"abc">());
    bad |= expect_packets(sv[0], "after abc", {"<none>"});
    stdio::_print(::core::fmt::format_args<"de\nf">());
    bad |= expect_packets(sv[0], "after de\\nf", {"abcde\n", "<none>"});
    ::vesk::rt::cleanup();
    bad |= expect_packets(sv[0], "cleanup", {"f", "<none>"});
    stdio::_print(::core::fmt::format_args<"g{}">(1));
    bad |= expect_packets(sv[0], "unbuffered", {"g", "1", "<none>"});
    report(bad ? "failed\n" : "ok\n");
    return bad;
}

int closed_inside() {
    close(1);
    auto out = stdio::stdout();
    auto n = out.write({reinterpret_cast<const u8*>("six..\n"), 6});
    bool ok = n.is_ok() && n.value() == 6 && out.write_all({reinterpret_cast<const u8*>("more\n"), 5}).is_ok() &&
              out.flush().is_ok() && out.write_fmt(::core::fmt::format_args<"{}\n">(5)).is_ok();
    stdio::_print(::core::fmt::format_args<"printed {}\n">("anyway"));
    report(ok ? "ok\n" : "failed\n");
    return ok ? 0 : 1;
}

int broken_pipe() {
    int p[2];
    if (pipe(p) != 0) return 2;
    close(p[0]);
    dup2(p[1], 1);
    close(p[1]);
    stdio::_print(::core::fmt::format_args<"x\n">());
    report("not reached\n");
    return 0;
}

void* other_thread(void*) {
    stdio::_print(::core::fmt::format_args<"other thread\n">());
    return nullptr;
}

int capture() {
    auto sink = stdio::LocalStream::new_();
    auto prev = stdio::set_output_capture(::core::option::Option<stdio::LocalStream>(sink));
    if (prev.is_some()) return 3;
    stdio::_print(::core::fmt::format_args<"to {}\n">("sink"));
    stdio::_eprint(::core::fmt::format_args<"err to sink\n">());
    stdio::_print(::core::fmt::format_args<"while captured {}\n">(Noisy{}));
    pthread_t t;
    pthread_create(&t, nullptr, &other_thread, nullptr);
    pthread_join(t, nullptr);
    auto back = stdio::set_output_capture(::core::option::None);
    if (back.is_none() || !::alloc::sync::Arc<::vesk::sync::poison::mutex::Mutex<::vesk::io::Vec<u8>>>::ptr_eq(*back, sink))
        return 4;
    auto& m = const_cast<::vesk::sync::poison::mutex::Mutex<::vesk::io::Vec<u8>>&>(*sink);
    auto g = m.lock();
    auto& v = *g.value();
    ::core::Str text(v.as_ptr(), v.len());
    stdio::_print(::core::fmt::format_args<"captured: [{}]\n">(text));
    return 0;
}

std::string sink_text(const stdio::LocalStream& sink) {
    auto& m = const_cast<::vesk::sync::poison::mutex::Mutex<::vesk::io::Vec<u8>>&>(*sink);
    auto g = m.lock();
    auto& v = *g.value();
    return std::string(reinterpret_cast<const char*>(v.as_ptr()), v.len());
}

int capture_panic() {
    auto sink = stdio::LocalStream::new_();
    stdio::set_output_capture(::core::option::Option<stdio::LocalStream>(sink));
    auto r = kelm_test::catch_unwind([] {
        static constexpr char msg[] = "captured panic";
        ::core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, KELM_HERE());
    });
    // The sink is back in the slot after the report.
    stdio::_print(::core::fmt::format_args<"after\n">());
    auto back = stdio::set_output_capture(::core::option::None);
    std::string text = sink_text(sink);
    bool ok = r.is_err() && back.is_some() && text.find("panicked at") != std::string::npos &&
              text.find("captured panic\n") != std::string::npos && text.size() > 6 &&
              text.substr(text.size() - 6) == "after\n";
    report(ok ? "ok\n" : "sink: " + text);
    return ok ? 0 : 1;
}

pthread_mutex_t g_held = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_held_cv = PTHREAD_COND_INITIALIZER;
bool g_is_held = false;

void* hold_stdout(void*) {
    auto lock = stdio::stdout().lock();
    pthread_mutex_lock(&g_held);
    g_is_held = true;
    pthread_cond_signal(&g_held_cv);
    pthread_mutex_unlock(&g_held);
    for (;;) pause();
}

int held_at_exit() {
    stdio::_print(::core::fmt::format_args<"never written">());
    pthread_t t;
    pthread_create(&t, nullptr, &hold_stdout, nullptr);
    pthread_mutex_lock(&g_held);
    while (!g_is_held) pthread_cond_wait(&g_held_cv, &g_held);
    pthread_mutex_unlock(&g_held);
    report("returning\n");
    return 0;
}

int stdin_closed() {
    close(0);
    auto in = stdio::stdin();
    u8 b[4];
    ::vesk::io::String line = ::vesk::io::String::from("keep");
    auto n = in.read({b, 4});
    auto l = in.read_line(line);
    auto e = in.read_exact({b, 1});
    bool ok = n.is_ok() && n.value() == 0 && l.is_ok() && l.value() == 0 && line.len() == 4 && e.is_err() &&
              e.error().kind() == ::core::io::error::ErrorKind::UnexpectedEof;
    // Standard error closed too: a vectored write of 2000 slices counts all.
    close(2);
    std::vector<::vesk::io::IoSlice> slices(2000, ::vesk::io::IoSlice{reinterpret_cast<const u8*>("ab"), 2});
    auto w = stdio::StderrRaw{}.write_vectored({slices.data(), slices.size()});
    ok = ok && w.is_ok() && w.value() == 4000;
    ::core::Str verdict = ok ? ::core::Str("ok") : ::core::Str("failed");
    stdio::_print(::core::fmt::format_args<"{}\n">(verdict));
    return ok ? 0 : 1;
}

// Registered before the capture slot, so it runs after the slot's
// destructor (most recent first).
void late_dtor(void*) {
    stdio::_print(::core::fmt::format_args<"from destructor\n">());
    auto r = stdio::try_set_output_capture(::core::option::Option<stdio::LocalStream>(stdio::LocalStream::new_()));
    ::core::Str verdict = r.is_err() ? ::core::Str("refused") : ::core::Str("accepted");
    stdio::_print(::core::fmt::format_args<"install after destruction: {}\n">(verdict));
}

void* tls_thread(void*) {
    static int token;
    ::vesk::sys::thread_local_::destructors::linux_like::register_(&token, &late_dtor);
    auto sink = stdio::LocalStream::new_();
    stdio::set_output_capture(::core::option::Option<stdio::LocalStream>(sink));
    stdio::_print(::core::fmt::format_args<"into the sink\n">());
    return nullptr;
}

int tls_dtor() {
    pthread_t t;
    pthread_create(&t, nullptr, &tls_thread, nullptr);
    pthread_join(t, nullptr);
    return 0;
}

}  // namespace

// Prints "[inner]" through the standard-output entry point while the
// outer text is being printed.
template <>
struct core::fmt::Display<Noisy> {
    static bool fmt(const void*, Formatter& f) {
        stdio::_print(::core::fmt::format_args<"[inner]">());
        return f.write_str("x");
    }
};

KELM_PROGRAM_MAIN()

int kelm_main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lines") return lines();
    if (mode == "hello") {
        stdio::_print(::core::fmt::format_args<"hello\n">());
        report("done\n");
        return 0;
    }
    if (mode == "closed-inside") return closed_inside();
    if (mode == "broken-pipe") return broken_pipe();
    if (mode == "reentrant") {
        stdio::_print(::core::fmt::format_args<"outer {} end\n">(Noisy{}));
        stdio::_eprint(::core::fmt::format_args<"e{}{}\n">(1, 2));
        return 0;
    }
    if (mode == "capture") return capture();
    if (mode == "capture-panic") return capture_panic();
    if (mode == "held-at-exit") return held_at_exit();
    if (mode == "stdin-closed") return stdin_closed();
    if (mode == "tls-dtor") return tls_dtor();
    if (mode == "exit-flush") {
        stdio::_print(::core::fmt::format_args<"abc">());
        return 0;
    }
    return 100;
}
