// The child's side of its three standard streams, made before the child
// exists, and the parent's ends of the pipes among them.
#pragma once

#pragma push_macro("unix")
#undef unix

#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>
#include <vesk/sys/fd/unix.hpp>

namespace vesk::sys::process::unix::unix::child_io {

// The kinds of a stream setting, by their stored values.
enum class SettingKind : u32 { Inherit = 0, Null = 1, MakePipe = 2, Fd = 3, StaticFd = 4 };

// One stream setting as the spawn reads it: an owned descriptor (Fd) stays
// with the setting; a borrowed one (StaticFd) with its owner.
struct Setting {
    SettingKind kind;
    i32 fd;
};

enum class EndKind : u32 { Inherit = 0, Borrowed = 1, Owned = 2 };

// What the child installs on one standard descriptor. An Owned end was made
// for this spawn (close-on-exec) and is closed when the end is destroyed;
// a Borrowed one belongs to the command's setting.
class ChildStreamEnd {
public:
    static ChildStreamEnd inherit() { return ChildStreamEnd(EndKind::Inherit, -1); }
    static ChildStreamEnd borrowed(i32 fd) { return ChildStreamEnd(EndKind::Borrowed, fd); }
    static ChildStreamEnd owned(i32 fd) { return ChildStreamEnd(EndKind::Owned, fd); }
    ChildStreamEnd(ChildStreamEnd&& o) : kind_(o.kind_), fd_(o.fd_) { o.kind_ = EndKind::Inherit; }
    ChildStreamEnd& operator=(ChildStreamEnd&& o);
    ChildStreamEnd(const ChildStreamEnd&) = delete;
    ~ChildStreamEnd() { close(); }

    EndKind kind() const { return kind_; }
    // The descriptor to install, -1 for Inherit.
    i32 fd() const { return kind_ == EndKind::Inherit ? -1 : fd_; }
    // Closes an Owned descriptor (async-signal-safe); the end becomes Inherit.
    void close();

private:
    ChildStreamEnd(EndKind k, i32 fd) : kind_(k), fd_(fd) {}
    EndKind kind_;
    i32 fd_;
};
static_assert(sizeof(ChildStreamEnd) == 8);

struct ChildPipes {
    ChildStreamEnd stdin_;
    ChildStreamEnd stdout_;
    ChildStreamEnd stderr_;

    ChildStreamEnd& at(usize i) { return i == 0 ? stdin_ : i == 1 ? stdout_ : stderr_; }
    const ChildStreamEnd& at(usize i) const { return i == 0 ? stdin_ : i == 1 ? stdout_ : stderr_; }
    void close_owned() {
        stdin_.close();
        stdout_.close();
        stderr_.close();
    }
};

// The parent's ends: the write end of the child's stdin pipe and the read
// ends of its stdout and stderr pipes, each absent when not a pipe.
struct StdioPipes {
    ::core::option::Option<::vesk::sys::fd::unix::FileDesc> stdin_;
    ::core::option::Option<::vesk::sys::fd::unix::FileDesc> stdout_;
    ::core::option::Option<::vesk::sys::fd::unix::FileDesc> stderr_;
};

struct ChildStdio {
    ChildStreamEnd child;
    ::core::option::Option<::vesk::sys::fd::unix::FileDesc> parent;
};

// One setting as the child's end and maybe a parent end: Null opens
// "/dev/null" (read-only when `readable`, else write-only), MakePipe makes
// a pipe and keeps the other end for the parent, an owned descriptor of 3
// or more is lent as it is, and descriptors 0 to 2 and borrowed ones are
// duplicated to a new close-on-exec descriptor numbered 3 or more, so that
// installing one stream never overwrites the source of another.
::vesk::io::Result<ChildStdio> to_child_stdio(Setting s, bool readable);

struct SetupIo {
    StdioPipes parent;
    ChildPipes child;
};

// The three settings converted in the order stdin (readable), stdout,
// stderr; on failure what was made so far is closed.
::vesk::io::Result<SetupIo> setup_io(Setting in, Setting out, Setting err);

}  // namespace vesk::sys::process::unix::unix::child_io

#pragma pop_macro("unix")
