// Counts the instructions of the regions of backtrace_counts in the log of
// `qemu-ppc64le -singlestep -d exec,nochain,strace`, read from standard
// input: with one guest instruction per translation block and no chaining,
// every executed instruction logs one line starting "Trace ", and the
// system-call log shows the harness's markers as "close(-1000 - id)". Each
// marker ends the open region; a marker with id > 0 opens region id. Prints
// "ID COUNT" per closed region. The log is streamed (it runs to gigabytes),
// so this reads it in large blocks and keeps nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t BLOCK = 1 << 20;

struct Counter {
    long open = -1;  // the open region's id, -1 for none
    unsigned long long count = 0;

    void line(const char* p, size_t n) {
        if (n >= 6 && std::memcmp(p, "Trace ", 6) == 0) {
            count += open >= 0;
            return;
        }
        static const char needle[] = "close(-";
        const char* hit = static_cast<const char*>(memmem(p, n, needle, sizeof needle - 1));
        if (!hit) return;
        long v = std::strtol(hit + sizeof needle - 1, nullptr, 10);
        if (v < 1000 || v > 1099) return;
        if (open >= 0) std::printf("%ld %llu\n", open, count);
        open = v > 1000 ? v - 1000 : -1;
        count = 0;
    }
};

}  // namespace

int main() {
    // A larger pipe lets the emulator run ahead in bursts.
    fcntl(0, F_SETPIPE_SZ, int(BLOCK));
    static char buf[BLOCK];
    std::string carry;  // a line split across reads
    Counter c;
    for (;;) {
        ssize_t got = read(0, buf, BLOCK);
        if (got < 0) {
            std::perror("trace_count");
            return 1;
        }
        if (got == 0) break;
        const char* p = buf;
        const char* end = buf + got;
        if (!carry.empty()) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl) {
                carry.append(p, size_t(end - p));
                continue;
            }
            carry.append(p, size_t(nl - p));
            c.line(carry.data(), carry.size());
            carry.clear();
            p = nl + 1;
        }
        for (;;) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl) break;
            c.line(p, size_t(nl - p));
            p = nl + 1;
        }
        carry.assign(p, size_t(end - p));
    }
    if (!carry.empty()) c.line(carry.data(), carry.size());
    if (c.open >= 0) {
        std::fprintf(stderr, "trace_count: region %ld never ended\n", c.open);
        return 1;
    }
    return 0;
}
