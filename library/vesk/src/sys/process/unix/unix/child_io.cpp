/*
 * Turns stream settings into descriptors ready for a child's standard streams. setup_io converts
 * the three settings one after another through to_child_stdio, each giving a child end and perhaps
 * a parent end, then regroups the results by side. Ownership travels with the end's kind: a move
 * leaves its source as Inherit, so one object at a time closes a descriptor, and an early return
 * closes the earlier ends through their destructors.
 */
#include <vesk/sys/process/unix/unix/child_io.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <vesk/sys/fs/unix/file.hpp>
#include <vesk/sys/pipe/unix.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::process::unix::unix::child_io {

using ::core::option::None;
using ::core::option::Option;
using ::core::result::Err;
using ::vesk::io::Error;
using ::vesk::sys::fd::unix::FileDesc;

ChildStreamEnd& ChildStreamEnd::operator=(ChildStreamEnd&& o) {
    // Without this test a self-move would close the descriptor and leave the end as Inherit.
    if (this != &o) {
        close();
        kind_ = o.kind_;
        fd_ = o.fd_;
        o.kind_ = EndKind::Inherit;
    }
    return *this;
}

void ChildStreamEnd::close() {
    if (kind_ == EndKind::Owned) ::close(fd_);
    // A second close finds Inherit and does nothing, so close_owned followed by the destructor
    // cannot close a number that has since been reused.
    kind_ = EndKind::Inherit;
}

::vesk::io::Result<ChildStdio> to_child_stdio(Setting s, bool readable) {
    switch (s.kind) {
        case SettingKind::Inherit: return ChildStdio{ChildStreamEnd::inherit(), None};
        case SettingKind::Null: {
            ::vesk::sys::fs::unix::OpenOptions o;
            o.read = readable;
            o.write = !readable;
            auto f = ::vesk::sys::fs::unix::File::open_c("/dev/null", o);
            if (f.is_err()) return Err(static_cast<Error&&>(f.error()));
            return ChildStdio{ChildStreamEnd::owned(f.value().into_inner().into_inner().into_raw_fd()), None};
        }
        case SettingKind::MakePipe: {
            auto p = ::vesk::sys::pipe::unix::pipe();
            if (p.is_err()) return Err(static_cast<Error&&>(p.error()));
            // A child reads its stdin, so there it gets the read end and the parent the write end;
            // for stdout and stderr the two are swapped.
            FileDesc& mine = readable ? p.value().read : p.value().write;
            FileDesc& theirs = readable ? p.value().write : p.value().read;
            i32 fd = mine.into_inner().into_raw_fd();
            return ChildStdio{ChildStreamEnd::owned(fd), Option<FileDesc>(static_cast<FileDesc&&>(theirs))};
        }
        case SettingKind::Fd:
            // Take stdout set to descriptor 2 and stderr set to 1: lent as they are, dup2(2, 1)
            // would overwrite descriptor 1 before stderr is copied from it.
            if (s.fd > STDERR_FILENO) return ChildStdio{ChildStreamEnd::borrowed(s.fd), None};
            [[fallthrough]];
        case SettingKind::StaticFd: {
            auto d = ::vesk::sys::fd::unix::dup_cloexec(s.fd);
            if (d.is_err()) return Err(static_cast<Error&&>(d.error()));
            return ChildStdio{ChildStreamEnd::owned(d.value()), None};
        }
    }
    __builtin_unreachable();
}

::vesk::io::Result<SetupIo> setup_io(Setting in, Setting out, Setting err) {
    auto a = to_child_stdio(in, true);
    if (a.is_err()) return Err(static_cast<Error&&>(a.error()));
    auto b = to_child_stdio(out, false);
    if (b.is_err()) return Err(static_cast<Error&&>(b.error()));
    auto c = to_child_stdio(err, false);
    if (c.is_err()) return Err(static_cast<Error&&>(c.error()));
    ChildStdio& x = a.value();
    ChildStdio& y = b.value();
    ChildStdio& z = c.value();
    return SetupIo{
        StdioPipes{static_cast<Option<FileDesc>&&>(x.parent), static_cast<Option<FileDesc>&&>(y.parent),
                   static_cast<Option<FileDesc>&&>(z.parent)},
        ChildPipes{static_cast<ChildStreamEnd&&>(x.child), static_cast<ChildStreamEnd&&>(y.child),
                   static_cast<ChildStreamEnd&&>(z.child)},
    };
}

}  // namespace vesk::sys::process::unix::unix::child_io

#pragma pop_macro("unix")
