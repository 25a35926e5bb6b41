// Random bytes through an interposed getrandom, open64 and poll that log
// what the library asks for.
//   random ACTION   (the interposed getrandom's behaviour: env MODE)
// MODE real             forward every call
// MODE einval-insecure  EINVAL for GRND_INSECURE, else forward
// MODE eperm            EPERM for every call (as under a seccomp filter)
// MODE eagain           EAGAIN for GRND_NONBLOCK, EINVAL for GRND_INSECURE
// ACTION zero     a 0-byte secure request
// ACTION keys     two hash-key requests
// ACTION secure   two 32-byte secure requests
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>
#include <kelm_main.hpp>
#include <vesk/hash/random.hpp>
#include <vesk/random.hpp>
#include <vesk/sys/random/linux.hpp>

namespace {
bool LOGGING = false;
int RANDOM_FD = -1;
void log_line(const char* fmt, ...) {
    if (!LOGGING) return;
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
}
template <class Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" ssize_t getrandom(void* buf, size_t len, unsigned int flags) {
    const char* mode = getenv("MODE");
    mode = mode ? mode : "real";
    int err = 0;
    if (!strcmp(mode, "eperm")) err = EPERM;
    if (!strcmp(mode, "einval-insecure") && (flags & GRND_INSECURE)) err = EINVAL;
    if (!strcmp(mode, "eagain")) err = (flags & GRND_INSECURE) ? EINVAL : (flags & GRND_NONBLOCK) ? EAGAIN : 0;
    log_line("getrandom(%zu, flags %u)%s\n", len, flags, err == EPERM ? ": EPERM" : err == EINVAL ? ": EINVAL" : err == EAGAIN ? ": EAGAIN" : "");
    if (err != 0) {
        errno = err;
        return -1;
    }
    static auto real = next<ssize_t (*)(void*, size_t, unsigned)>("getrandom");
    return real(buf, len, flags);
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t m = va_arg(ap, mode_t);
    va_end(ap);
    static auto real = next<int (*)(const char*, int, ...)>("open64");
    int fd = real(path, flags, m);
    if (!strncmp(path, "/dev/", 5)) {
        log_line("open %s%s\n", path, (flags & O_CLOEXEC) ? " (close-on-exec)" : "");
        if (!strcmp(path, "/dev/random")) RANDOM_FD = fd;
    }
    return fd;
}

extern "C" int poll(struct pollfd* fds, nfds_t n, int timeout) {
    if (n == 1 && fds[0].fd == RANDOM_FD) log_line("poll /dev/random for POLLIN, timeout %d\n", timeout);
    static auto real = next<int (*)(struct pollfd*, nfds_t, int)>("poll");
    return real(fds, n, timeout);
}

namespace {
bool all_zero(const u8* b, usize n) {
    for (usize i = 0; i < n; i++)
        if (b[i] != 0) return false;
    return true;
}
}  // namespace

KELM_PROGRAM_MAIN()

int kelm_main(int argc, char** argv) {
    const char* action = argc > 1 ? argv[1] : "";
    LOGGING = true;
    u8 buf[32] = {};
    if (!strcmp(action, "zero")) {
        vesk::random::DefaultRandomSource{}.fill_bytes(buf, 0);
        log_line("done\n");
    } else if (!strcmp(action, "keys")) {
        auto a = vesk::sys::random::linux::hashmap_random_keys();
        auto b = vesk::sys::random::linux::hashmap_random_keys();
        log_line("keys differ: %s\n", (a.k0 != b.k0 || a.k1 != b.k1) ? "yes" : "no");
    } else if (!strcmp(action, "secure")) {
        vesk::random::DefaultRandomSource{}.fill_bytes(buf, sizeof buf);
        bool first_zero = all_zero(buf, sizeof buf);
        memset(buf, 0, sizeof buf);
        vesk::random::DefaultRandomSource{}.fill_bytes(buf, sizeof buf);
        log_line("bytes filled: %s\n", !first_zero && !all_zero(buf, sizeof buf) ? "yes" : "no");
    } else if (!strcmp(action, "debug")) {
        vesk::hash::random::RandomState s{1, 2};
        alloc::string::String t = alloc::fmt::format::format_inner(core::fmt::format_args<"{:?}\n">(s));
        fwrite(t.as_str().ptr, 1, t.len(), stdout);
    }
    LOGGING = false;
    return 0;
}
