// Start-up, exit and abort as a compiled program sees them.
//
//   start POLICY ACTION [ARG]
// (`sigpipe ignored` ignores SIGPIPE before start-up.)
// POLICY is the SigpipePolicy byte handed to lang_start_internal; ACTION
// picks what the main closure does. The C main prints lang_start_internal's
// result to stderr as "returned N" before returning it.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <kelm_main.hpp>
#include <vesk/process/exit.hpp>
#include <vesk/sys/pal/unix/init.hpp>

namespace {

// Descriptor that reports go to when the standard ones are under test.
int report_fd = 1;

void describe_fd(int fd) {
    char link[64], target[256];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0) {
        dprintf(report_fd, "fd %d: closed\n", fd);
        return;
    }
    target[n] = 0;
    if (!strncmp(target, "pipe:", 5)) target[4] = 0;
    int fl = fcntl(fd, F_GETFL), fdfl = fcntl(fd, F_GETFD);
    dprintf(report_fd, "fd %d: %s %s%s\n", fd, target, (fl & O_ACCMODE) == O_RDWR ? "rdwr" : "other",
            (fdfl & FD_CLOEXEC) ? " cloexec" : "");
}

const char* disposition(int sig) {
    struct sigaction sa;
    sigaction(sig, nullptr, &sa);
    if (sa.sa_handler == SIG_IGN) return "ignored";
    if (sa.sa_handler == SIG_DFL) return "default";
    return "handler";
}

void* exit_from_thread(void* code) {
    vesk::process::exit(static_cast<int>(reinterpret_cast<intptr_t>(code)));
}

void reenter_exit() { vesk::process::exit(9); }

int run(const char* action, const char* arg) {
    if (!strcmp(action, "return")) return atoi(arg);
    if (!strcmp(action, "fds")) {
        for (int fd = 0; fd < 3; fd++) describe_fd(fd);
        // Descriptors that share one open file description share its status
        // flags: a flag set through 0 shows through 2.
        int fl0 = fcntl(0, F_GETFL), fl2 = fcntl(2, F_GETFL);
        fcntl(0, F_SETFL, fl0 ^ O_NONBLOCK);
        bool shared = fl0 != -1 && fl2 != -1 && fcntl(2, F_GETFL) != fl2;
        fcntl(0, F_SETFL, fl0);
        dprintf(report_fd, "fd 2 shares fd 0's description: %s\n", shared ? "yes" : "no");
        return 0;
    }
    if (!strcmp(action, "sigpipe")) {
        printf("SIGPIPE %s, chosen %d\n", disposition(SIGPIPE), vesk::sys::pal::unix::SIGPIPE_POLICY_CHOSEN);
        fflush(stdout);
        return 0;
    }
    if (!strcmp(action, "write-closed-pipe")) {
        int p[2];
        if (pipe(p) != 0) return 2;
        close(p[0]);
        ssize_t n = write(p[1], "x", 1);
        printf("write returned %zd\n", n);
        fflush(stdout);
        return 0;
    }
    if (!strcmp(action, "exit-two-threads")) {
        // The second thread claims the exit; this thread's own exit must
        // then never return.
        pthread_t t;
        pthread_create(&t, nullptr, exit_from_thread, reinterpret_cast<void*>(intptr_t{5}));
        usleep(200 * 1000);
        vesk::process::exit(6);
    }
    if (!strcmp(action, "exit-reentrant")) {
        atexit(reenter_exit);
        vesk::process::exit(3);
    }
    if (!strcmp(action, "abort")) {
        printf("pending");
        vesk::process::abort();
    }
    if (!strcmp(action, "kelm-abort")) {
        printf("pending");
        __kelmc::__kelm_abort();
    }
    return 100;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 99;
    u8 policy = static_cast<u8>(atoi(argv[1]));
    const char* action = argv[2];
    const char* arg = argc > 3 ? argv[3] : "0";
    if (!strcmp(action, "sigpipe") && !strcmp(arg, "ignored")) {
        // Ignored before start: a policy that inherits must leave it so.
        signal(SIGPIPE, SIG_IGN);
    }
    if (!strcmp(action, "fds")) {
        // Close the descriptors under test here, before start-up, keeping a
        // copy of stdout to report on.
        report_fd = dup(1);
        for (const char* c = arg; *c; c++)
            if (*c >= '0' && *c <= '2') close(*c - '0');
    }
    isize r = kelm_test::lang_start([&] { return run(action, arg); }, argc, argv, policy);
    fprintf(stderr, "returned %ld\n", static_cast<long>(r));
    return static_cast<int>(r);
}
