/*
 * Fills buffers with kernel randomness and panics when it cannot. A request goes to getrandom
 * first, and whatever that leaves unfilled is read from "/dev/urandom". Secure requests wait for
 * the pool before that read, while insecure ones skip the wait. Process-wide flags remember which
 * calls the kernel refused, so later requests go straight to what works.
 */
#include <vesk/sys/random/linux.hpp>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <vesk/io/error.hpp>
#include <vesk/sys/fs/unix/file.hpp>

// The C library's wrapper when it has one; the raw call otherwise.
extern "C" ssize_t getrandom(void* buf, size_t len, unsigned int flags) __attribute__((weak));


namespace vesk::sys::random::linux {

// Relaxed access is enough for this flag and the next, since no other data hangs on them: a thread
// that still reads a stale true makes one more refused call and learns the same fact.
std::atomic<bool> GETRANDOM_USABLE{true};
std::atomic<bool> GRND_INSECURE_USABLE{true};
std::atomic<bool> URANDOM_SEEDED{false};
::vesk::sync::once_lock::OnceLock<i32> URANDOM_FILE;

namespace {

using ::core::panic::location::Location;
using ::vesk::io::error::Error;

[[noreturn]] void fail(const Location* loc) {
    ::core::panicking::panic("failed to generate random data", loc);
}

[[noreturn]] void fail_with(const char* msg, usize len, const Error& e, const Location* loc) {
    ::core::result::unwrap_failed(reinterpret_cast<const u8*>(msg), len, ::core::panicking::debug_object(e), loc);
}

// Both routes return -1 and set errno on failure, so the caller handles them alike.
ssize_t call_getrandom(u8* buf, usize len, unsigned flags) {
    if (::getrandom != nullptr) return ::getrandom(buf, len, flags);
    return ::syscall(SYS_getrandom, buf, len, flags);
}

// Read-only through the platform file open (close-on-exec, EINTR
// repeated); the caller owns the descriptor.
::core::result::Result<i32, Error> open_readonly(const char* path) {
    ::vesk::sys::fs::unix::OpenOptions opts;
    opts.read = true;
    auto f = ::vesk::sys::fs::unix::File::open_c(path, opts);
    if (f.is_err()) return ::core::result::Err(static_cast<Error&&>(f.error()));
    // Gives up the File's ownership, so its destructor does not close the descriptor being
    // returned.
    return f.value().into_inner().into_inner().into_raw_fd();
}

// Waits once per process until the kernel's pool is initialised, which is
// when "/dev/random" first reads as ready.
void wait_for_seeded_pool(const Location* loc) {
    auto opened = open_readonly("/dev/random");
    if (opened.is_err()) {
        static constexpr char msg[] = "failed to open /dev/random";
        fail_with(msg, sizeof(msg) - 1, opened.error(), loc);
    }
    int fd = opened.value();
    // Acquire pairs with the release store of whichever thread saw the
    // pool ready first.
    while (!URANDOM_SEEDED.load(std::memory_order_acquire)) {
        // No timeout (-1): this blocks until the device is ready. An interrupted poll goes back
        // through the loop test, so it also notices another thread's success.
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, -1);
        if (r == -1 && errno == EINTR) continue;
        if (r != 1) {
            // `fd` is a plain integer with no owner, so each way out must close it by hand, before
            // the panic too.
            close(fd);
            ::core::panicking::panic("poll(\"/dev/random\") failed", loc);
        }
        // An exact comparison: POLLIN together with an error bit also fails.
        if (p.revents != POLLIN) {
            close(fd);
            i16 revents = p.revents, want = POLLIN;
            ::core::panicking::assert_failed(::core::panicking::AssertionKind::Equal, revents, want,
                                             ::core::option::None, loc);
        }
        URANDOM_SEEDED.store(true, std::memory_order_release);
    }
    close(fd);
}

void read_urandom(u8* buf, usize len, const Location* loc) {
    static constexpr char msg[] = "failed to generate random data";
    // Threads share this one descriptor, so it must not be closed here.
    auto cell = URANDOM_FILE.get_or_try_init<Error>([] { return open_readonly("/dev/urandom"); }, loc);
    if (cell.is_err()) fail_with(msg, sizeof(msg) - 1, cell.error(), loc);
    int fd = *cell.value();
    while (len > 0) {
        ssize_t n = read(fd, buf, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            Error e = Error::last_os_error();
            fail_with(msg, sizeof(msg) - 1, e, loc);
        }
        // End of file would otherwise loop forever, as `len` would never shrink.
        if (n == 0) {
            Error e = Error::from_static(&::vesk::io::error::UNEXPECTED_EOF);
            fail_with(msg, sizeof(msg) - 1, e, loc);
        }
        buf += n;
        len -= static_cast<usize>(n);
    }
}

// Fills from getrandom; false when the devices must serve the rest (the
// buffer is then advanced past what getrandom gave).
bool fill_getrandom(u8*& buf, usize& len, bool insecure, const Location* loc) {
    while (len > 0) {
        unsigned flags = 0;
        // Secure calls keep flags 0 and may block until the pool is ready. Insecure ones use
        // GRND_INSECURE, or GRND_NONBLOCK once that has been refused.
        if (insecure) flags = GRND_INSECURE_USABLE.load(std::memory_order_relaxed) ? GRND_INSECURE : GRND_NONBLOCK;
        ssize_t n = call_getrandom(buf, len, flags);
        if (n >= 0) {
            // A short count is normal: if 16 bytes are wanted and 10 arrive, the next turn asks
            // for 6 at buf + 10. The caller sees both updates through the references.
            buf += n;
            len -= static_cast<usize>(n);
            continue;
        }
        int e = errno;
        if (e == EINTR) continue;
        // The call is missing or forbidden, which will not change, so later requests skip it.
        if (e == EPERM || e == ENOSYS) {
            GETRANDOM_USABLE.store(false, std::memory_order_relaxed);
            return false;
        }
        if (!insecure) fail(loc);
        // Only the flag was refused: the retry picks GRND_NONBLOCK, and getrandom itself stays
        // usable.
        if (e == EINVAL && flags == GRND_INSECURE) {
            GRND_INSECURE_USABLE.store(false, std::memory_order_relaxed);
            continue;
        }
        // Not yet initialised: hash keys need not wait for it.
        if (e == EAGAIN && flags == GRND_NONBLOCK) return false;
        fail(loc);
    }
    return true;
}

}  // namespace

void getrandom(u8* buf, usize len, bool insecure, const Location* loc) {
    if (GETRANDOM_USABLE.load(std::memory_order_relaxed)) {
        if (len == 0) return;
        if (fill_getrandom(buf, len, insecure, loc)) return;
    }
    // Reading "/dev/urandom" does not wait for the pool, so a secure request must do so first. An
    // insecure one arriving here after EAGAIN goes straight to the read.
    if (!insecure && !URANDOM_SEEDED.load(std::memory_order_acquire)) wait_for_seeded_pool(loc);
    read_urandom(buf, len, loc);
}

Keys hashmap_random_keys() {
    u8 bytes[16];
    getrandom(bytes, sizeof bytes, true);
    Keys k;
    // Copied bytewise in native order, which needs no alignment of `bytes`.
    __builtin_memcpy(&k.k0, bytes, 8);
    __builtin_memcpy(&k.k1, bytes + 8, 8);
    return k;
}

}  // namespace vesk::sys::random::linux
