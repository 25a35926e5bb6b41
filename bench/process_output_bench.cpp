// Running a child to completion while collecting its output: a child that
// writes 64 MiB to its standard output, read through the library against a
// poll loop over both pipes in C.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <vesk/process.hpp>

// Both benchmarks run the same `head` command once per iteration, keep its whole output in memory
// and abort unless it exits with success and delivers exactly BYTES bytes. The C version spells
// out the work: pipes, spawn, a poll loop that calls drain on whichever end is ready, then the
// wait. Growing the buffers is part of the measured time.
extern "C" char** environ;

#pragma push_macro("unix")
#undef unix

namespace {

// 64 << 20 is 67,108,864, the number written out in ARGV; the two must change together.
constexpr size_t BYTES = size_t{64} << 20;
char* const ARGV[] = {const_cast<char*>("head"), const_cast<char*>("-c"), const_cast<char*>("67108864"),
                      const_cast<char*>("/dev/zero"), nullptr};

// Reads what `fd` holds into `buf`, growing it by doubling; false at the end.
bool drain(int fd, std::vector<char>& buf, size_t& len) {
    for (;;) {
        // A full buffer must grow first: a read of zero bytes would return 0 and pass for the end
        // of the output.
        if (len == buf.size()) buf.resize(buf.size() < 32 ? 32 : buf.size() * 2);
        ssize_t n = read(fd, buf.data() + len, buf.size() - len);
        if (n > 0) {
            len += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) return false;
        // An empty but still open pipe gives EAGAIN, and true sends the caller back to poll.
        if (errno == EAGAIN) return true;
        abort();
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
        // The parent must drop its write ends, or the pipes would stay open after the child exits
        // and the loop would never see their end.
        close(out[1]);
        close(err[1]);
        // Without O_NONBLOCK, drain would block on one pipe instead of returning to poll for both.
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        fcntl(err[0], F_SETFL, O_NONBLOCK);
        std::vector<char> ob, eb;
        size_t on = 0, en = 0;
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        int open_ends = 2;
        while (open_ends > 0) {
            if (poll(fds, 2, -1) < 0) abort();
            // poll skips entries with a negative descriptor, so a finished pipe reports nothing
            // more and is counted once.
            if (fds[0].revents != 0 && !drain(fds[0].fd, ob, on)) fds[0].fd = -1, open_ends--;
            if (fds[1].revents != 0 && !drain(fds[1].fd, eb, en)) fds[1].fd = -1, open_ends--;
        }
        close(out[0]);
        close(err[0]);
        int st;
        if (waitpid(pid, &st, 0) != pid || st != 0 || on != BYTES) abort();
        benchmark::DoNotOptimize(ob.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BYTES));
}

void BM_Output_Library(benchmark::State& state) {
    // The command is built once and run again in each iteration.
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
