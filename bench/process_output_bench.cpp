// Running a child to completion while collecting its output: a child that
// writes 64 MiB to its standard output, read through the library against a
// poll loop over both pipes in C.
#include <benchmark/benchmark.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vesk/process.hpp>

extern "C" char** environ;

#pragma push_macro("unix")
#undef unix

namespace {

constexpr size_t BYTES = size_t{64} << 20;
char* const ARGV[] = {const_cast<char*>("head"), const_cast<char*>("-c"), const_cast<char*>("67108864"),
                      const_cast<char*>("/dev/zero"), nullptr};

// A growing byte buffer as C code keeps one: realloc doubling from 8 KiB,
// reads straight into the spare room.
struct Buf {
    char* p = nullptr;
    size_t len = 0, cap = 0;
    ~Buf() { free(p); }
};

// Reads what `fd` holds into `b`; false at the end.
bool drain(int fd, Buf& b) {
    for (;;) {
        if (b.len == b.cap) {
            b.cap = b.cap == 0 ? 8192 : b.cap * 2;
            b.p = static_cast<char*>(realloc(b.p, b.cap));
            if (b.p == nullptr) abort();
        }
        ssize_t n = read(fd, b.p + b.len, b.cap - b.len);
        if (n > 0) {
            b.len += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) return false;
        if (errno == EAGAIN) return true;
        if (errno != EINTR) abort();
    }
}

void BM_Output_C(benchmark::State& state) {
    for (auto _ : state) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) abort();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        pid_t pid;
        if (posix_spawnp(&pid, ARGV[0], &fa, nullptr, ARGV, environ) != 0) abort();
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        close(err[1]);
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        fcntl(err[0], F_SETFL, O_NONBLOCK);
        Buf ob, eb;
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        int open_ends = 2;
        while (open_ends > 0) {
            if (poll(fds, 2, -1) < 0) abort();
            if (fds[0].revents != 0 && !drain(fds[0].fd, ob)) fds[0].fd = -1, open_ends--;
            if (fds[1].revents != 0 && !drain(fds[1].fd, eb)) fds[1].fd = -1, open_ends--;
        }
        close(out[0]);
        close(err[0]);
        int st;
        if (waitpid(pid, &st, 0) != pid || st != 0 || ob.len != BYTES) abort();
        benchmark::DoNotOptimize(ob.p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BYTES));
}

void BM_Output_Library(benchmark::State& state) {
    vesk::process::Command c = vesk::process::Command::new_(ARGV[0]);
    c.arg(ARGV[1]).arg(ARGV[2]).arg(ARGV[3]);
    for (auto _ : state) {
        auto r = c.output();
        if (r.is_err() || !r.value().status.success() || r.value().stdout.len() != BYTES) abort();
        benchmark::DoNotOptimize(r.value().stdout.as_slice().ptr);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BYTES));
}

BENCHMARK(BM_Output_C)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Output_Library)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

#pragma pop_macro("unix")
