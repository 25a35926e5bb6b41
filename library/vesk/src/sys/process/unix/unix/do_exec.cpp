#include <vesk/sys/process/unix/unix/do_exec.hpp>

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <vesk/sys/pal/unix/init.hpp>

extern "C" char** environ;

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::process::unix::unix::do_exec {

using ::vesk::io::Error;

namespace {
// The installation of one stream. dup2 onto the descriptor's own number
// does nothing, so that descriptor would keep its close-on-exec flag and
// vanish at exec: clear the flag instead.
int install(i32 fd, int target) {
    if (fd == target) {
        int flags = fcntl(fd, F_GETFD);
        if (flags == -1) return -1;
        return fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    int r;
    do {
        r = dup2(fd, target);
    } while (r == -1 && errno == EINTR);
    return r;
}

Error steps(const ExecPlan& p, child_io::ChildPipes& ends) {
    for (usize i = 0; i < 3; i++) {
        const child_io::ChildStreamEnd& e = ends.at(i);
        if (e.kind() == child_io::EndKind::Inherit) continue;
        if (install(e.fd(), static_cast<int>(i)) == -1) return Error::last_os_error();
    }
    if (p.has_groups && setgroups(p.groups_len, reinterpret_cast<const gid_t*>(p.groups)) == -1)
        return Error::last_os_error();
    if (p.gid.is_some() && setgid(*p.gid) == -1) return Error::last_os_error();
    if (p.uid.is_some()) {
        if (!p.has_groups && setgroups(0, nullptr) == -1) {
            // Not allowed to drop the supplementary groups: harmless only
            // when the user stays the same. A child that changes user must
            // not keep the groups of the one it leaves.
            bool same_user = *p.uid == getuid() && *p.uid == geteuid();
            if (errno != EPERM || !same_user) return Error::last_os_error();
        }
        if (setuid(*p.uid) == -1) return Error::last_os_error();
    }
    if (p.chroot != nullptr && chroot(p.chroot) == -1) return Error::last_os_error();
    if (p.cwd != nullptr && chdir(p.cwd) == -1) return Error::last_os_error();
    if (p.pgroup.is_some() && setpgid(0, *p.pgroup) == -1) return Error::last_os_error();
    if (p.new_session && setsid() == -1) return Error::last_os_error();
    if (!::vesk::sys::pal::unix::SIGPIPE_POLICY_CHOSEN && signal(SIGPIPE, SIG_DFL) == SIG_ERR)
        return Error::last_os_error();
    for (usize i = 0; i < p.hooks_len; i++) {
        auto r = p.run_hook(p.hooks, i);
        if (r.is_err()) return static_cast<Error&&>(r.error());
    }
    // execvp searches PATH in `environ`: the child's own environment must
    // be in place for the search, and is put back when exec fails.
    char** kept = environ;
    if (p.envp != nullptr) environ = const_cast<char**>(p.envp);
    execvp(p.program, p.argv);
    Error e = Error::last_os_error();
    if (p.envp != nullptr) environ = kept;
    return e;
}
}  // namespace

Error do_exec(const ExecPlan& plan, child_io::ChildPipes& ends) {
    Error e = steps(plan, ends);
    ends.close_owned();
    return e;
}

}  // namespace vesk::sys::process::unix::unix::do_exec

#pragma pop_macro("unix")
