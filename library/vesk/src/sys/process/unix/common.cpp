/*
 * Collects what a child process should be started with, turning each text into an owned C string
 * as it arrives. A text holding a NUL does not fail on the spot: a placeholder takes its place and
 * one flag on the command remembers it, so setters need no error result. The environment is kept
 * as edits and becomes an envp array only on request, which can raise the same flag. The Debug
 * forms at the end print a command either as a shell-like line or as a structure.
 */
#include <vesk/sys/process/unix/common.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/option/debug.hpp>
#include <core/panicking.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::process::unix::common {

namespace {

constexpr ::vesk::io::error::StaticErrorMessage NUL_ERROR =
    KELM_IO_CONST_ERROR(InvalidInput, "nul byte found in provided data");

// A C string of the bytes, or the placeholder when they hold a NUL.
CString os2c(::core::Slice<u8> bytes, bool& saw_nul) {
    auto r = CString::new_(bytes);
    if (r.is_ok()) return static_cast<CString&&>(r.value());
    // The flag is only ever raised here, so a later good text, even one replacing the bad one,
    // does not take it back.
    saw_nul = true;
    // The placeholder itself holds no NUL, so this second conversion has a value to take.
    return static_cast<CString&&>(CString::new_(::core::Str("<string-with-nul>")).value());
}

}  // namespace

::vesk::io::Error nul_error() { return ::vesk::io::Error::from_static(&NUL_ERROR); }

Command::Command(CString program, CStringArray args, bool has_nul)
    : program_(static_cast<CString&&>(program)),
      args_(static_cast<CStringArray&&>(args)),
      has_nul_(has_nul) {}

Command Command::new_(::core::Slice<u8> program) {
    bool saw_nul = false;
    CString p = os2c(program, saw_nul);
    // The program text is stored twice, as the program and as argument 0, so that set_arg_0 can
    // change the latter alone.
    CStringArray args = CStringArray::with_capacity(1);
    args.push(p.as_c_str().to_owned());
    return Command(static_cast<CString&&>(p), static_cast<CStringArray&&>(args), saw_nul);
}

void Command::arg(::core::Slice<u8> a) { args_.push(os2c(a, has_nul_)); }

// Slot 0 exists because new_ filled it, so the bounds check in write passes.
void Command::set_arg_0(::core::Slice<u8> a) { args_.write(0, os2c(a, has_nul_), KELM_HERE()); }

void Command::cwd(::core::Slice<u8> dir) { cwd_ = os2c(dir, has_nul_); }

void Command::chroot(::core::Slice<u8> dir) {
    chroot_ = os2c(dir, has_nul_);
    // An explicit directory wins in either order: one set earlier is kept, and one set later
    // replaces the "/".
    if (cwd_.is_none()) cwd(::core::Slice<u8>{reinterpret_cast<const u8*>("/"), 1});
}

void Command::groups(::core::Slice<u32> ids) {
    auto b = ::alloc::boxed::Box<u32[]>::copy_from_slice(ids);
    groups_ = static_cast<::alloc::boxed::Box<u32[]>&&>(b);
}

CommandArgs Command::get_args() const {
    // Steps over argument 0, so the length of the result counts only the arguments after it.
    auto it = args_.iter();
    it.next();
    return CommandArgs(it);
}

::core::option::Option<const CString*> Command::get_cwd() const {
    if (cwd_.is_none()) return ::core::option::None;
    return &*cwd_;
}

::core::option::Option<const CString*> Command::get_chroot() const {
    if (chroot_.is_none()) return ::core::option::None;
    return &*chroot_;
}

::core::option::Option<::core::Slice<u32>> Command::get_groups() const {
    if (groups_.is_none()) return ::core::option::None;
    return groups_->as_slice();
}

bool Command::program_has_slash() const {
    auto b = program_.as_bytes();
    // The length test answers for an empty program without calling memchr.
    return b.len != 0 && __builtin_memchr(b.ptr, '/', b.len) != nullptr;
}

::core::option::Option<CStringArray> Command::capture_env() {
    // Absent differs from empty: a cleared environment without new variables still gives an array,
    // holding just the final null.
    if (env_.is_unchanged()) return ::core::option::None;
    auto map = env_.capture();
    // An upper bound, since entries with a NUL are skipped below.
    CStringArray envp = CStringArray::with_capacity(map.len());
    auto it = static_cast<::vesk::sys::process::env::ResolvedMap&&>(map).into_iter();
    while (auto p = it.next()) {
        // The map is consumed, so the name's own buffer can be taken and grown into the whole
        // entry.
        auto k = p->key.into_vec();
        auto v = p->value.as_os_str().as_encoded_bytes();
        // Makes room for '=', the value and one byte more. For A and bc that is 4 bytes, of which
        // 3 are used to reach A=bc.
        k.reserve_exact(v.len + 2);
        k.push('=');
        k.extend_from_slice(v);
        auto c = CString::new_(k.as_slice());
        if (c.is_err()) {
            // Raised only during this call, so saw_nul() has to be read after it to cover the
            // environment too.
            has_nul_ = true;
            continue;
        }
        envp.push(static_cast<CString&&>(c.value()));
    }
    return envp;
}

}  // namespace vesk::sys::process::unix::common

using ::core::fmt::Formatter;
namespace common = ::vesk::sys::process::unix::common;

bool core::fmt::Debug<common::ExitCode>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple("unix_exit_status").field(static_cast<const common::ExitCode*>(value)->code).finish();
}

bool core::fmt::Debug<common::Stdio>::fmt(const void* value, Formatter& f) {
    const auto& s = *static_cast<const common::Stdio*>(value);
    switch (s.kind()) {
        case common::Stdio::Kind::Inherit: return f.write_str("Inherit");
        case common::Stdio::Kind::Null: return f.write_str("Null");
        case common::Stdio::Kind::MakePipe: return f.write_str("MakePipe");
        // The switch on the kind is what meets the precondition of owned_fd, and of borrowed_fd
        // below.
        case common::Stdio::Kind::Fd: return f.debug_tuple("Fd").field(s.owned_fd()).finish();
        case common::Stdio::Kind::StaticFd: return f.debug_tuple("StaticFd").field(s.borrowed_fd()).finish();
        case common::Stdio::Kind::None: break;
    }
    return f.write_str("None");
}

bool core::fmt::Debug<common::CommandArgs>::fmt(const void* value, Formatter& f) {
    // A copy of the iterator, so printing does not advance the one being printed.
    auto it = static_cast<const common::CommandArgs*>(value)->raw();
    auto l = f.debug_list();
    while (auto s = it.next()) l.entry(*s);
    return l.finish();
}

namespace {

using ::core::option::Option;

// Gives a stream setting the shape of an Option, so it prints like the other optional fields.
Option<const common::Stdio*> opt(const common::Stdio& s) {
    if (s.is_none()) return ::core::option::None;
    return &s;
}

}  // namespace

bool core::fmt::Debug<common::Command>::fmt(const void* value, Formatter& f) {
    const auto& c = *static_cast<const common::Command*>(value);
    // Each write answers true when the sink failed: stop there.
    if (f.alternate()) {
        auto d = f.debug_struct("Command");
        d.field("program", c.program_).field("args", c.args_);
        // Optional parts appear only when set, while program, args and create_pidfd are printed
        // regardless.
        if (!c.env_.is_unchanged()) d.field("env", c.env_);
        if (c.cwd_.is_some()) d.field("cwd", c.cwd_);
        if (c.uid_.is_some()) d.field("uid", c.uid_);
        if (c.gid_.is_some()) d.field("gid", c.gid_);
        if (c.groups_.is_some()) d.field("groups", c.groups_);
        if (!c.stdin_.is_none()) d.field("stdin", opt(c.stdin_));
        if (!c.stdout_.is_none()) d.field("stdout", opt(c.stdout_));
        if (!c.stderr_.is_none()) d.field("stderr", opt(c.stderr_));
        if (c.pgroup_.is_some()) d.field("pgroup", c.pgroup_);
        bool pidfd = c.create_pidfd_;
        d.field("create_pidfd", pidfd);
        return d.finish();
    }

    // With directory /tmp, A removed, B set to x, program ls and argument -l, the line reads: cd
    // "/tmp" && env -u A B="x" "ls" "-l".
    if (c.cwd_.is_some() && f.write_fmt(::core::fmt::format_args<"cd {:?} && ">(c.cwd_->as_c_str()))) return true;
    if (c.env_.does_clear()) {
        // No removals need printing here: clear() empties the map, and a later remove() drops an
        // entry instead of adding one.
        if (f.write_str("env -i ")) return true;
    } else {
        bool first = true;
        auto it = c.env_.iter();
        while (auto e = it.next()) {
            if (e->value.is_some()) continue;
            // The word env goes out once, before the first removal; with sets alone it is left out
            // and the assignments stand by themselves.
            if (first && f.write_str("env ")) return true;
            first = false;
            if (f.write_fmt(::core::fmt::format_args<"-u {} ">(e->key.display()))) return true;
        }
    }
    {
        auto it = c.env_.iter();
        while (auto e = it.next()) {
            if (e->value.is_none()) continue;
            if (f.write_fmt(::core::fmt::format_args<"{}={:?} ">(e->key.display(), *e->value))) return true;
        }
    }
    core::ffi::c_str::CStr arg0 = c.args_[0];
    core::ffi::c_str::CStr prog = c.program_.as_c_str();
    // The program is shown in brackets only when argument 0 differs from it: sh run as -sh prints
    // ["sh"] "-sh". Equal lengths are established first, so the compare stays inside both strings.
    if ((prog.len != arg0.len || __builtin_memcmp(prog.ptr, arg0.ptr, prog.len) != 0) &&
        f.write_fmt(::core::fmt::format_args<"[{:?}] ">(prog)))
        return true;
    if (f.write_fmt(::core::fmt::format_args<"{:?}">(arg0))) return true;
    auto args = c.get_args();
    while (auto a = args.next())
        if (f.write_fmt(::core::fmt::format_args<" {:?}">(*a))) return true;
    return false;
}

#pragma pop_macro("unix")
