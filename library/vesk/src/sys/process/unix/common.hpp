// The description of a child process before it starts (program, argument
// vector, environment changes, directories, identity, process group,
// standard streams, pre-exec callbacks), the settings of its standard
// streams, and the program's own exit code.
#pragma once

#include <alloc/boxed.hpp>
#include <alloc/ffi/c_str.hpp>
#include <alloc/vec.hpp>
#include <core/ffi/c_str.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/ffi/os_str.hpp>
#include <vesk/io/error.hpp>
#include <vesk/os/fd/owned.hpp>
#include <vesk/sys/fd/unix.hpp>
#include <vesk/sys/process/env.hpp>
#include <vesk/sys/process/unix/common/cstring_array.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::process::unix::common {

using ::alloc::ffi::c_str::CString;
using ::core::ffi::c_str::CStr;
using ::vesk::ffi::os_str::OsStr;
using ::vesk::sys::process::env::CommandEnv;
using cstring_array::CStringArray;

struct ExitCode {
    u8 code;
};
static_assert(sizeof(ExitCode) == 1);

// ---------------------------------------------------------------- stdio

// What one standard stream of the child is connected to. Kind -1 is no
// setting (an absent optional setting, or a moved-from one); it owns
// nothing.
class Stdio {
public:
    enum class Kind : i32 { None = -1, Inherit = 0, Null = 1, MakePipe = 2, Fd = 3, StaticFd = 4 };

    static Stdio inherit() { return Stdio(Kind::Inherit); }
    static Stdio null() { return Stdio(Kind::Null); }
    static Stdio make_pipe() { return Stdio(Kind::MakePipe); }
    // Owns `fd`: closed when the setting is replaced or destroyed.
    static Stdio fd(::vesk::sys::fd::unix::FileDesc fd) {
        Stdio s(Kind::Fd);
        ::new (&s.fd_) ::vesk::sys::fd::unix::FileDesc(static_cast<::vesk::sys::fd::unix::FileDesc&&>(fd));
        return s;
    }
    // Borrows `fd`: never closed here.
    static Stdio static_fd(::vesk::os::fd::owned::BorrowedFd fd) {
        Stdio s(Kind::StaticFd);
        s.static_fd_ = fd;
        return s;
    }
    Stdio() : kind_(Kind::None), raw_(-1) {}
    Stdio(Stdio&& o) : kind_(o.kind_), raw_(o.raw_) {
        o.kind_ = Kind::None;
        o.raw_ = -1;
    }
    Stdio& operator=(Stdio&& o) {
        Stdio tmp(static_cast<Stdio&&>(o));
        std::swap(kind_, tmp.kind_);
        std::swap(raw_, tmp.raw_);
        return *this;
    }
    Stdio(const Stdio&) = delete;
    ~Stdio() {
        if (kind_ == Kind::Fd) fd_.~FileDesc();
    }

    Kind kind() const { return kind_; }
    bool is_none() const { return kind_ == Kind::None; }
    // The descriptor of kinds Fd and StaticFd; -1 for the others.
    i32 raw_fd() const { return raw_; }
    // Precondition: kind Fd.
    const ::vesk::sys::fd::unix::FileDesc& owned_fd() const { return fd_; }
    // Precondition: kind StaticFd.
    ::vesk::os::fd::owned::BorrowedFd borrowed_fd() const { return static_fd_; }

private:
    explicit Stdio(Kind k) : kind_(k), raw_(-1) {}
    Kind kind_;
    union {
        i32 raw_;
        ::vesk::sys::fd::unix::FileDesc fd_;
        ::vesk::os::fd::owned::BorrowedFd static_fd_;
    };
};
static_assert(sizeof(Stdio) == 8);

// ---------------------------------------------------------------- hooks

// Dispatch table of a pre-exec callback, a `FnMut() -> io::Result<()>`
// object: [destructor, size, alignment, call_mut]. It runs in the child
// after fork: it must not allocate or take locks.
struct PreExecVTable {
    void (*drop)(void* self);
    usize size;
    usize align;
    ::vesk::io::Result<::vesk::io::error::Unit> (*call_mut)(void* self);
};
static_assert(sizeof(PreExecVTable) == 32);
using PreExecHook = ::alloc::boxed::BoxDyn<PreExecVTable>;

}  // namespace vesk::sys::process::unix::common

namespace alloc::raw_vec {
template <>
struct TriviallyRelocatable<::vesk::sys::process::unix::common::PreExecHook> : std::true_type {};
}  // namespace alloc::raw_vec

namespace vesk::sys::process::unix::common {

// ---------------------------------------------------------------- args

// The arguments after argument 0, each without its NUL.
class CommandArgs {
    cstring_array::CStringIter iter_;

public:
    explicit CommandArgs(cstring_array::CStringIter it) : iter_(it) {}
    usize len() const { return iter_.len(); }
    ::core::option::Option<OsStr> next() {
        auto s = iter_.next();
        if (!s) return ::core::option::None;
        return OsStr::new_(s->to_bytes());
    }
    const cstring_array::CStringIter& raw() const { return iter_; }
};

// ---------------------------------------------------------------- command

// Reads both output pipes of a child to their ends at once, so that a
// child filling one pipe while the other is being read is never blocked.
// Both pipes are consumed: closed on every way out.
::vesk::io::Result<::vesk::io::error::Unit> read_output(::vesk::sys::fd::unix::FileDesc out,
                                                        ::alloc::vec::Vec<u8>& out_bytes,
                                                        ::vesk::sys::fd::unix::FileDesc err,
                                                        ::alloc::vec::Vec<u8>& err_bytes);

// InvalidInput "nul byte found in provided data": what starting a child
// reports when some text of the command held a NUL.
::vesk::io::Error nul_error();

class Command {
public:
    // Texts with a NUL anywhere are stored as "<string-with-nul>" and
    // remembered; starting the child then fails.
    static Command new_(::core::Slice<u8> program);
    Command(Command&&) = default;
    Command& operator=(Command&&) = default;
    Command(const Command&) = delete;
    ~Command() noexcept(false) = default;

    void arg(::core::Slice<u8> arg);
    void set_arg_0(::core::Slice<u8> arg);
    void cwd(::core::Slice<u8> dir);
    // Also sets the working directory to "/" when none is set.
    void chroot(::core::Slice<u8> dir);
    void stdin(Stdio s) { stdin_ = static_cast<Stdio&&>(s); }
    void stdout(Stdio s) { stdout_ = static_cast<Stdio&&>(s); }
    void stderr(Stdio s) { stderr_ = static_cast<Stdio&&>(s); }
    void pre_exec(PreExecHook f) { pre_exec_hooks_.push(static_cast<PreExecHook&&>(f)); }
    void uid(u32 id) { uid_ = id; }
    void gid(u32 id) { gid_ = id; }
    void pgroup(i32 pg) { pgroup_ = pg; }
    void create_pidfd(bool v) { create_pidfd_ = v; }
    void new_session(bool v) { new_session_ = v; }
    void groups(::core::Slice<u32> ids);
    CommandEnv& env_mut() { return env_; }

    // What starting a child reads.
    CStr get_program_cstr() const { return program_.as_c_str(); }
    OsStr get_program() const { return OsStr::new_(program_.as_bytes()); }
    CommandArgs get_args() const;
    const CStringArray& get_argv() const { return args_; }
    const CommandEnv& env() const { return env_; }
    ::core::option::Option<const CString*> get_cwd() const;
    ::core::option::Option<const CString*> get_chroot() const;
    ::core::option::Option<u32> get_uid() const { return uid_; }
    ::core::option::Option<u32> get_gid() const { return gid_; }
    ::core::option::Option<::core::Slice<u32>> get_groups() const;
    ::core::option::Option<i32> get_pgroup() const { return pgroup_; }
    bool get_create_pidfd() const { return create_pidfd_; }
    bool get_new_session() const { return new_session_; }
    bool saw_nul() const { return has_nul_; }
    // The program text holds a '/' (no search in PATH).
    bool program_has_slash() const;
    // Null when the stream has no setting.
    const Stdio* stdin_setting() const { return stdin_.is_none() ? nullptr : &stdin_; }
    const Stdio* stdout_setting() const { return stdout_.is_none() ? nullptr : &stdout_; }
    const Stdio* stderr_setting() const { return stderr_.is_none() ? nullptr : &stderr_; }
    // The callbacks in order; the child calls each through its table.
    ::core::SliceMut<PreExecHook> get_closures() { return pre_exec_hooks_.as_mut_slice(); }

    // The child's envp; absent when the environment is unchanged (the
    // child inherits `environ` as it is at the spawn). An entry holding a
    // NUL is left out and sets the NUL flag.
    ::core::option::Option<CStringArray> capture_env();

private:
    Command(CString program, CStringArray args, bool has_nul);

    CString program_;
    CStringArray args_;
    CommandEnv env_;
    ::core::option::Option<CString> cwd_;
    ::core::option::Option<CString> chroot_;
    ::core::option::Option<u32> uid_;
    ::core::option::Option<u32> gid_;
    bool has_nul_;
    ::alloc::vec::Vec<PreExecHook> pre_exec_hooks_;
    ::core::option::Option<::alloc::boxed::Box<u32[]>> groups_;
    Stdio stdin_;
    Stdio stdout_;
    Stdio stderr_;
    bool create_pidfd_ = false;
    ::core::option::Option<i32> pgroup_;
    bool new_session_ = false;

    friend struct ::core::fmt::Debug<Command>;
};

}  // namespace vesk::sys::process::unix::common

KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::process::unix::common::ExitCode);
// Inherit, Null, MakePipe, Fd(FileDesc(..)), StaticFd(BorrowedFd { .. });
// "None" for no setting.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::process::unix::common::Stdio);
// A list of the remaining arguments in the C-string form.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::process::unix::common::CommandArgs);
// Plain: the shell-like line; alternate: the structure of what is set.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::process::unix::common::Command);

#pragma pop_macro("unix")
