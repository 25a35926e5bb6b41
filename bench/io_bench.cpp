// Printing and reading to the end beside the direct system calls.
//
// Printing: one short line per iteration through _print, through printf on
// a line-buffered stdout, and through one write(2) per line, to /dev/null
// and to a pipe drained by a second thread, and through one write per
// line issued as _print issues it, under a lock (the part of the cost that
// the path's shape fixes). Write system calls per line are
// taken from the kernel's per-process counter (syscw in /proc/self/io).
// Reading: a 64 MiB file read to the end, by the library (with and without
// a size hint) and by plain read(2) loops; the file is removed at exit.
#include <benchmark/benchmark.h>
#include <atomic>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <core/fmt/builder.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/sys/fd/unix.hpp>

#include "peers.hpp"

namespace {

long write_syscalls() {
    FILE* f = fopen("/proc/self/io", "r");
    if (!f) return -1;
    char line[128];
    long v = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "syscw: %ld", &v) == 1) break;
    fclose(f);
    return v;
}

// Points descriptor 1 at /dev/null or at a drained pipe while a benchmark
// runs, and restores it afterwards.
struct Target {
    int saved = -1;
    int pipe_rd = -1;
    pthread_t drain{};
    long calls0 = 0;

    static void* drain_loop(void* p) {
        int fd = static_cast<int>(reinterpret_cast<intptr_t>(p));
        char buf[65536];
        while (read(fd, buf, sizeof buf) > 0) {
        }
        return nullptr;
    }

    explicit Target(bool to_pipe) {
        fflush(stdout);
        saved = dup(1);
        int fd;
        if (to_pipe) {
            int p[2];
            if (pipe(p) != 0) abort();
            pipe_rd = p[0];
            fd = p[1];
            pthread_create(&drain, nullptr, &drain_loop, reinterpret_cast<void*>(static_cast<intptr_t>(p[0])));
        } else {
            fd = open("/dev/null", O_WRONLY);
        }
        dup2(fd, 1);
        close(fd);
        calls0 = write_syscalls();
    }
    void finish(benchmark::State& state) {
        long calls = write_syscalls() - calls0;
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        if (pipe_rd >= 0) {
            pthread_join(drain, nullptr);
            close(pipe_rd);
        }
        state.counters["writes/line"] =
            benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
    }
};

void BM_Print(benchmark::State& state) {
    Target t(state.range(0) != 0);
    u64 i = 0;
    for (auto _ : state) vesk::io::stdio::_print(core::fmt::format_args<"line {}\n">(i++));
    t.finish(state);
}

void BM_PrintfLineBuffered(benchmark::State& state) {
    Target t(state.range(0) != 0);
    setvbuf(stdout, nullptr, _IOLBF, 1024);
    unsigned long long i = 0;
    for (auto _ : state) printf("line %llu\n", i++);
    t.finish(state);
}

// "line <i>\n" ending at `end`, digits made by hand so that the peers
// cost only their calls; returns the start.
inline char* line_text(char* end, unsigned long long v) {
    char* p = end;
    *--p = '\n';
    do *--p = static_cast<char>('0' + v % 10); while ((v /= 10) != 0);
    memcpy(p -= 5, "line ", 5);
    return p;
}

void BM_WritePerLine(benchmark::State& state) {
    Target t(state.range(0) != 0);
    unsigned long long i = 0;
    char buf[32];
    for (auto _ : state) {
        char* p = line_text(buf + sizeof buf, i++);
        (void)!write(1, p, buf + sizeof buf - p);
    }
    t.finish(state);
}

// The part of _print's cost that its shape fixes: the same write issued as
// _print issues it, in place from one call frame down (the piece sink, which
// the format walk reaches by a tail call), between a lock's
// compare-and-swap and its swap. The kernel leaves the return predictor
// empty, so each frame left after the system call costs a mispredicted
// return. BM_Print over this is what the library's own code costs per line.
std::atomic<unsigned> floor_lock{0};

[[gnu::noinline]] long floor_sink(const char* p, size_t n) {
    auto r = vesk::sys::fd::unix::raw::write(1, {reinterpret_cast<const u8*>(p), n});
    asm volatile("" ::: "memory");  // no tail call: the frame returns
    return r.is_ok() ? static_cast<long>(r.value()) : -1;
}

[[gnu::noinline]] void floor_print(unsigned long long v) {
    unsigned free_ = 0;
    if (!floor_lock.compare_exchange_strong(free_, 1, std::memory_order_acquire)) abort();
    char buf[32];
    char* p = line_text(buf + sizeof buf, v);
    (void)floor_sink(p, buf + sizeof buf - p);
    if (floor_lock.exchange(0, std::memory_order_release) == 2) abort();
}

void BM_WriteFramesLocked(benchmark::State& state) {
    Target t(state.range(0) != 0);
    unsigned long long i = 0;
    for (auto _ : state) floor_print(i++);
    t.finish(state);
}

BENCHMARK(BM_Print)->Arg(0)->Arg(1)->Iterations(1000000);
BENCHMARK(BM_PrintfLineBuffered)->Arg(0)->Arg(1)->Iterations(1000000);
BENCHMARK(BM_WritePerLine)->Arg(0)->Arg(1)->Iterations(1000000);
BENCHMARK(BM_WriteFramesLocked)->Arg(0)->Arg(1)->Iterations(1000000);

constexpr usize kFileSize = 64u << 20;

const char* big_file() {
    static char path[] = "/tmp/io_bench_XXXXXX";
    static bool made = false;
    if (!made) {
        int fd = mkstemp(path);
        if (fd < 0) abort();
        atexit([] { unlink(path); });
        char* block = static_cast<char*>(malloc(1 << 20));
        memset(block, 'r', 1 << 20);
        for (usize i = 0; i < kFileSize; i += 1 << 20) (void)!write(fd, block, 1 << 20);
        free(block);
        close(fd);
        made = true;
    }
    return path;
}

void BM_ReadToEnd(benchmark::State& state) {
    const bool hinted = state.range(0) != 0;
    for (auto _ : state) {
        int fd = open(big_file(), O_RDONLY | O_CLOEXEC);
        auto f = vesk::sys::fd::unix::FileDesc::from_raw_fd(fd);
        vesk::io::Vec<u8> v;
        if (hinted) v.reserve(kFileSize);
        auto n = vesk::io::default_read_to_end(
            &f,
            [](void* s, core::SliceMut<u8> b) { return static_cast<vesk::sys::fd::unix::FileDesc*>(s)->read(b); }, v,
            hinted ? core::option::Option<usize>(kFileSize) : core::option::Option<usize>());
        if (n.is_err() || n.value() != kFileSize) abort();
        benchmark::DoNotOptimize(v.as_mut_ptr());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// The peer: read(2) until end into a buffer grown by doubling (unknown size)
// or allocated once (size known).
void BM_ReadLoop(benchmark::State& state) {
    const bool sized = state.range(0) != 0;
    for (auto _ : state) {
        int fd = open(big_file(), O_RDONLY | O_CLOEXEC);
        usize cap = sized ? kFileSize + 1 : 8192, len = 0;
        char* buf = static_cast<char*>(malloc(cap));
        for (;;) {
            if (len == cap) buf = static_cast<char*>(realloc(buf, cap *= 2));
            ssize_t n = read(fd, buf + len, cap - len);
            if (n <= 0) break;
            len += n;
        }
        close(fd);
        if (len != kFileSize) abort();
        benchmark::DoNotOptimize(buf);
        free(buf);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_ReadToEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

const bench_peers::Pairs PEERS{
    {"BM_Print", "BM_WritePerLine"},
    {"BM_Print", "BM_PrintfLineBuffered"},
    {"BM_Print", "BM_WriteFramesLocked"},
    {"BM_WriteFramesLocked", "BM_WritePerLine"},
    {"BM_ReadToEnd", "BM_ReadLoop"},
};
