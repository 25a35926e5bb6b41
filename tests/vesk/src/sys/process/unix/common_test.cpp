/*
 * Checks what a command records and reports without starting a child, and how the output of two
 * pipes is collected. Each command is built through the public setters or its inner object, then
 * read back as debug text, accessor results or the arrays meant for the child. Environment changes
 * are followed through three views: the pending changes, the result of merging them with the
 * parent's variables, and the "NAME=value" array. The descriptor tests note raw numbers before
 * ownership moves, so they can later ask the kernel whether each one was closed.
 */
#include <vesk/process.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <thread>

#include <fmt_sink.hpp>
#include <fmt_text.hpp>
#include <gtest/gtest.h>
#include <std_text.hpp>
#include <vesk/sys/pipe/unix.hpp>

#pragma push_macro("unix")
#undef unix

namespace {

using vesk::process::Command;
using vesk::process::Stdio;
namespace common = vesk::sys::process::unix::common;

// Copies by pointer and length, so the text needs no terminating NUL.
std::string text(vesk::ffi::os_str::OsStr s) {
    auto b = s.as_encoded_bytes();
    return std::string(reinterpret_cast<const char*>(b.ptr), b.len);
}

// The slice only points into the string, which must outlive its use; a temporary lasts until the
// end of the full statement.
core::Slice<u8> bytes(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }

TEST(Command, ShellForm) {
    struct Case {
        const char* name;
        std::function<Command()> make;
        const char* form;
    } cases[] = {
        {"program only", [] { return Command::new_("ls"); }, "\"ls\""},
        {"empty program", [] { return Command::new_(""); }, "\"\""},
        {"cwd, removal and set",
         [] {
             Command c = Command::new_("ls");
             // The printed order is fixed and not the call order: directory, then removals, then
             // settings, then program and arguments.
             c.arg("-l").current_dir("/tmp").env("FOO", "bar").env_remove("X");
             return c;
         },
         "cd \"/tmp\" && env -u X FOO=\"bar\" \"ls\" \"-l\""},
        {"cleared",
         [] {
             Command c = Command::new_("ls");
             // Clearing discards both the earlier setting and the removal of X, so only the FOO
             // set afterwards is printed, and "-i" takes the place of "-u X".
             c.arg("-l").current_dir("/tmp").env("FOO", "bar").env_remove("X").env_clear().env("FOO", "bar");
             return c;
         },
         "cd \"/tmp\" && env -i FOO=\"bar\" \"ls\" \"-l\""},
        {"argument 0 differs",
         [] {
             Command c = Command::new_("ls");
             c.arg("-l");
             // Once argument 0 differs from the program, the program moves into brackets and the
             // new argument 0 is printed after it.
             c.inner.set_arg_0(bytes("x"));
             return c;
         },
         "[\"ls\"] \"x\" \"-l\""},
        {"argument 0 a longer copy",
         [] {
             Command c = Command::new_("ls");
             // "lsx" begins with "ls", so a comparison limited to the program's length would
             // wrongly find them equal.
             c.inner.set_arg_0(bytes("lsx"));
             return c;
         },
         "[\"ls\"] \"lsx\""},
        {"removals in name order, lossy names, quoted values",
         [] {
             Command c = Command::new_("sh");
             // The byte 0xff is not valid UTF-8 and prints as the replacement character, ef bf bd.
             // The name sorts before "b" although it is removed second.
             c.env_remove("b").env_remove(core::Slice<u8>{reinterpret_cast<const u8*>("a\xff"), 2});
             c.env("Q", "say \"hi\"\n").arg("it's");
             return c;
         },
         "env -u a\xef\xbf\xbd -u b Q=\"say \\\"hi\\\"\\n\" \"sh\" \"it's\""},
        {"NUL in the program",
         [] { return Command::new_(core::Slice<u8>{reinterpret_cast<const u8*>("a\0b"), 3}); },
         "\"<string-with-nul>\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kelm_test::fmt<"{:?}">(c.make()), c.form);
    }
}

// A sink that fails stops the line at that piece and reports the failure.
TEST(Command, ShellFormStopsAtAFailedWrite) {
    Command c = Command::new_("ls");
    c.arg("-l").current_dir("/tmp").env("FOO", "bar").env_remove("X");
    fmt_test::Sink all;
    // This first run succeeds and counts the pieces written, which gives the loop below one
    // failure point for each piece.
    ASSERT_FALSE(fmt_test::write(all, core::fmt::format_args<"{:?}">(c)));
    int calls = all.str_calls + all.char_calls;
    for (int k = 0; k < calls; k++) {
        SCOPED_TRACE(k);
        fmt_test::Sink s;
        s.fail_at = k;
        EXPECT_TRUE(fmt_test::write(s, core::fmt::format_args<"{:?}">(c)));
        // Exactly the k pieces before the failure are counted. One more would mean that writing
        // went on after the sink had refused a piece.
        EXPECT_EQ(s.str_calls + s.char_calls, k);
        // What was written before the failure must be a prefix of the full text.
        EXPECT_EQ(all.text.compare(0, s.text.size(), s.text), 0);
    }
}

TEST(Command, AlternateForm) {
    EXPECT_EQ(kelm_test::fmt<"{:#?}">(Command::new_("ls")),
              "Command {\n    program: \"ls\",\n    args: [\n        \"ls\",\n    ],\n    create_pidfd: false,\n}");

    Command c = Command::new_("ls");
    c.arg("-l").current_dir("/tmp").env("FOO", "bar").stdout(Stdio::piped());
    u32 ids[] = {4, 5};
    // The slice takes two ids, and the text below lists both in the order given.
    c.inner.groups({ids, 2});
    c.inner.uid(7);
    c.inner.gid(8);
    c.inner.pgroup(0);
    c.inner.create_pidfd(true);
    c.inner.chroot(bytes("/jail"));
    c.inner.new_session(true);
    // The root directory and the new session are set above but have no line in the expected text.
    // Argument 0 appears in the argument list, and create_pidfd is printed even when false, as the
    // first case shows.
    EXPECT_EQ(kelm_test::fmt<"{:#?}">(c),
              "Command {\n"
              "    program: \"ls\",\n"
              "    args: [\n        \"ls\",\n        \"-l\",\n    ],\n"
              "    env: CommandEnv {\n        clear: false,\n        vars: {\n"
              "            \"FOO\": Some(\n                \"bar\",\n            ),\n        },\n    },\n"
              "    cwd: Some(\n        \"/tmp\",\n    ),\n"
              "    uid: Some(\n        7,\n    ),\n"
              "    gid: Some(\n        8,\n    ),\n"
              "    groups: Some(\n        [\n            4,\n            5,\n        ],\n    ),\n"
              "    stdout: Some(\n        MakePipe,\n    ),\n"
              "    pgroup: Some(\n        0,\n    ),\n"
              "    create_pidfd: true,\n"
              "}");
    // A cleared environment counts as changed even with no entries.
    Command e = Command::new_("ls");
    e.env_clear();
    // Searching for the block alone keeps this check independent of the fields around it.
    EXPECT_NE(kelm_test::fmt<"{:#?}">(e).find("env: CommandEnv {\n        clear: true,\n        vars: {},"),
              std::string::npos);
}

TEST(Command, TextsWithNulAreRememberedNotRejected) {
    // The explicit length keeps all three bytes; without it the string would end at the NUL and
    // hold just "a".
    const std::string with_nul("a\0b", 3);
    struct Case {
        const char* name;
        std::function<void(Command&)> set;
    } cases[] = {
        {"argument", [&](Command& c) { c.inner.arg(bytes(with_nul)); }},
        {"argument 0", [&](Command& c) { c.inner.set_arg_0(bytes(with_nul)); }},
        {"working directory", [&](Command& c) { c.inner.cwd(bytes(with_nul)); }},
        {"root directory", [&](Command& c) { c.inner.chroot(bytes(with_nul)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Command c = Command::new_("ls");
        // Checking the flag before the setter runs ties the later true to that one call.
        EXPECT_FALSE(c.inner.saw_nul());
        k.set(c);
        EXPECT_TRUE(c.inner.saw_nul());
    }
    Command c = Command::new_("ls");
    c.inner.arg(bytes(with_nul));
    auto a = c.get_args();
    // A placeholder stands in for the rejected text, so the argument keeps its position. Argument
    // 0 is not part of this iterator, which makes the placeholder its first item.
    EXPECT_EQ(text(*a.next()), "<string-with-nul>");
    EXPECT_EQ(kelm_test::fmt<"{}">(common::nul_error()), "nul byte found in provided data");
    EXPECT_EQ(common::nul_error().kind(), core::io::error::ErrorKind::InvalidInput);
}

TEST(Command, Accessors) {
    Command c = Command::new_("ls");
    // The argument vector already holds "ls" as argument 0, but this iterator leaves it out.
    EXPECT_EQ(c.get_args().len(), 0u);
    EXPECT_TRUE(c.get_current_dir().is_none());
    c.arg("-l").arg("x");
    c.inner.set_arg_0(bytes("zero"));
    // Replacing argument 0 does not change which program is reported.
    EXPECT_EQ(text(c.get_program()), "ls");
    auto a = c.get_args();
    EXPECT_EQ(a.len(), 2u);
    EXPECT_EQ(kelm_test::fmt<"{:?}">(a), "[\"-l\", \"x\"]");
    EXPECT_EQ(text(*a.next()), "-l");
    // The length is what remains, so taking "-l" lowers it from 2 to 1, and the debug text below
    // shrinks with it.
    EXPECT_EQ(a.len(), 1u);
    EXPECT_EQ(kelm_test::fmt<"{:?}">(a), "[\"x\"]");

    // The argv the child gets: argument 0 first, then a null.
    char* const* argv = c.inner.get_argv().as_ptr();
    // The vector is "zero", "-l", "x", null: the two arguments sit at 1 and 2, and index 3 ends
    // the list.
    EXPECT_STREQ(argv[0], "zero");
    EXPECT_STREQ(argv[2], "x");
    EXPECT_EQ(argv[3], nullptr);

    // The root directory brings "/" as working directory unless one is set.
    c.inner.chroot(bytes("/jail"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.get_current_dir()->ptr), c.get_current_dir()->len), "/");
    Command d = Command::new_("ls");
    d.current_dir("/w");
    d.inner.chroot(bytes("/jail"));
    // A directory chosen earlier is kept when the root directory is set afterwards.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.get_current_dir()->ptr), d.get_current_dir()->len), "/w");
    EXPECT_STREQ((*d.inner.get_chroot())->as_ptr(), "/jail");

    u32 none[1] = {};
    // An empty group list is a setting of its own and must read back as present with length 0, not
    // as unset. The array has one element because C++ has no zero-length arrays.
    d.inner.groups({none, 0});
    ASSERT_TRUE(d.inner.get_groups().is_some());
    EXPECT_EQ(d.inner.get_groups()->len, 0u);
}

TEST(Command, ProgramSearchFlags) {
    struct Case {
        const char* name;
        bool path_changed;
    } cases[] = {{"PATH", true}, {"Path", false}, {"PATHS", false}, {"PAT", false}};
    // The name must match PATH exactly: other case, a longer name and a shorter one do not count.
    // Setting and removing are tried on separate commands so that neither hides the other.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Command set = Command::new_("ls");
        set.env(k.name, "/bin");
        EXPECT_EQ(set.inner.env().have_changed_path(), k.path_changed);
        Command removed = Command::new_("ls");
        removed.env_remove(k.name);
        EXPECT_EQ(removed.inner.env().have_changed_path(), k.path_changed);
    }
    Command c = Command::new_("ls");
    // Clearing drops the pending PATH entry, yet the command must still report that the path
    // changed.
    c.env("PATH", "/bin").env_clear();
    EXPECT_TRUE(c.inner.env().have_changed_path());
    EXPECT_FALSE(c.inner.program_has_slash());
    EXPECT_TRUE(Command::new_("./ls").inner.program_has_slash());
}

TEST(Command, RemovalUnderClearDropsPendingSet) {
    Command c = Command::new_("ls");
    // Once the environment is cleared there is nothing inherited to remove. Removing X therefore
    // just deletes its pending entry, and removing Z leaves no trace.
    c.env_clear().env("X", "1").env("Y", "2").env_remove("X").env_remove("Z");
    EXPECT_EQ(kelm_test::fmt<"{:?}">(c.get_envs()), "CommandEnvs { iter: [(\"Y\", Some(\"2\"))] }");

    Command d = Command::new_("ls");
    // Without a clear, X could still be inherited, so its removal stays in the list as an entry
    // without a value. Entries come out in name order: A before X.
    d.env("X", "1").env_remove("X").env("A", "b");
    auto e = d.get_envs();
    EXPECT_EQ(e.len(), 2u);
    EXPECT_EQ(kelm_test::fmt<"{:?}">(e), "CommandEnvs { iter: [(\"A\", Some(\"b\")), (\"X\", None)] }");
    auto first = e.next();
    EXPECT_EQ(text(first->key), "A");
    EXPECT_EQ(text(*first->value), "b");
    auto second = e.next();
    EXPECT_TRUE(second->value.is_none());
    EXPECT_TRUE(e.next().is_none());
}

// Collecting into a map makes the comparisons independent of the order in which pairs are
// produced.
std::map<std::string, std::string> resolved(const Command& c) {
    std::map<std::string, std::string> m;
    auto it = c.get_resolved_envs();
    while (auto p = it.next()) m[text(p->key.as_os_str())] = text(p->value.as_os_str());
    return m;
}

std::map<std::string, std::string> current_env() {
    std::map<std::string, std::string> m;
    for (char** e = environ; *e != nullptr; e++) {
        std::string s(*e);
        // The search starts at index 1, so a leading '=' belongs to the name: "=A=b" splits into
        // "=A" and "b". An entry with no later '=' is skipped.
        size_t eq = s.find('=', 1);
        if (eq != std::string::npos) m[s.substr(0, eq)] = s.substr(eq + 1);
    }
    return m;
}

TEST(Command, ResolvedEnvironment) {
    // A variable known to exist in the parent gives the removal below something real to take away.
    ASSERT_EQ(setenv("KELM_CMD_T", "parent", 1), 0);
    Command plain = Command::new_("ls");
    EXPECT_EQ(resolved(plain), current_env());

    Command cleared = Command::new_("ls");
    cleared.env_clear();
    EXPECT_TRUE(resolved(cleared).empty());

    Command changed = Command::new_("ls");
    // The last removal names a variable expected to be absent from the parent and must have no
    // effect on the result.
    changed.env_remove("KELM_CMD_T").env("KELM_CMD_NEW", "v").env_remove("KELM_CMD_NEVER");
    auto m = resolved(changed);
    // The parent's environment is read while the test variable is still set, so the expected map
    // must erase it by hand.
    auto want = current_env();
    want.erase("KELM_CMD_T");
    want["KELM_CMD_NEW"] = "v";
    EXPECT_EQ(m, want);
    unsetenv("KELM_CMD_T");

    // Pairs not taken are freed with the iterator.
    auto it = plain.get_resolved_envs();
    EXPECT_TRUE(it.next().is_some());
}

TEST(Command, ChildEnvironmentArray) {
    Command plain = Command::new_("ls");
    // With no changes there is no array to build, which is distinct from an empty one.
    EXPECT_TRUE(plain.inner.capture_env().is_none());

    Command c = Command::new_("ls");
    // These cover a value that contains '=', an empty value that still yields "E=", and names
    // given out of order.
    c.env_clear().env("B", "2").env("A", "1=x").env("E", "");
    auto envp = c.inner.capture_env();
    ASSERT_TRUE(envp.is_some());
    EXPECT_EQ(kelm_test::fmt<"{:?}">(*envp), "[\"A=1=x\", \"B=2\", \"E=\"]");
    EXPECT_EQ(envp->as_ptr()[3], nullptr);
    EXPECT_FALSE(c.inner.saw_nul());

    // A NUL in a name or value leaves the entry out and marks the command.
    c.inner.env_mut().set(bytes(std::string("C", 1)), bytes(std::string("x\0y", 3)));
    envp = c.inner.capture_env();
    EXPECT_EQ(kelm_test::fmt<"{:?}">(*envp), "[\"A=1=x\", \"B=2\", \"E=\"]");
    EXPECT_TRUE(c.inner.saw_nul());
}

// F_GETFD changes nothing and fails when the number is not an open descriptor.
bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(Stdio, SettingsAndTheirDescriptors) {
    // Each call copies standard error to the lowest free number from 3 up, giving two descriptors
    // the test can give away.
    int a = fcntl(2, F_DUPFD_CLOEXEC, 3);
    int b = fcntl(2, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(a, 3);
    ASSERT_GE(b, 3);
    {
        Command c = Command::new_("ls");
        c.stdout(Stdio::from(vesk::os::fd::owned::OwnedFd::from_raw_fd(a)));
        EXPECT_TRUE(fd_open(a));
        // The command owns its stdout setting, so storing a new one closes the descriptor of the
        // old one.
        c.stdout(Stdio::from(vesk::os::fd::owned::OwnedFd::from_raw_fd(b)));
        EXPECT_FALSE(fd_open(a));
        EXPECT_TRUE(fd_open(b));
        EXPECT_EQ(c.inner.stdout_setting()->raw_fd(), b);
        EXPECT_EQ(c.inner.stdin_setting(), nullptr);
    }
    // Leaving the block destroys the command, and the descriptor it still owned goes with it.
    EXPECT_FALSE(fd_open(b));

    EXPECT_EQ(kelm_test::fmt<"{:?}">(common::Stdio::inherit()), "Inherit");
    EXPECT_EQ(kelm_test::fmt<"{:?}">(common::Stdio::null()), "Null");
    EXPECT_EQ(kelm_test::fmt<"{:?}">(common::Stdio::make_pipe()), "MakePipe");
    EXPECT_EQ(kelm_test::fmt<"{:?}">(common::Stdio::static_fd(vesk::os::fd::owned::BorrowedFd{1})),
              "StaticFd(BorrowedFd { fd: 1 })");
    int d = fcntl(2, F_DUPFD_CLOEXEC, 3);
    // The temporary setting owns the descriptor and is destroyed at the end of this statement, so
    // the number must be closed right after.
    EXPECT_EQ(kelm_test::fmt<"{:?}">(common::Stdio::fd(vesk::sys::fd::unix::FileDesc::from_raw_fd(d))),
              "Fd(FileDesc(OwnedFd { fd: " + std::to_string(d) + " }))");
    EXPECT_FALSE(fd_open(d));
    // The public wrapper's debug text does not reveal which setting it holds.
    EXPECT_EQ(kelm_test::fmt<"{:?}">(Stdio::null()), "Stdio { .. }");
}

// ---------------------------------------------------------------- both pipes

std::string as_string(const alloc::vec::Vec<u8>& v) {
    return std::string(reinterpret_cast<const char*>(v.as_slice().ptr), v.len());
}

// The writer fills the second pipe far beyond what a pipe holds before it
// writes a byte to the first: reading the first alone would block forever.
TEST(ReadOutput, DrainsBothPipesAsTheyFill) {
    auto a = vesk::sys::pipe::unix::pipe();
    auto b = vesk::sys::pipe::unix::pipe();
    ASSERT_TRUE(a.is_ok() && b.is_ok());
    // Taking the raw numbers out of the pipe objects leaves the writer thread to close them. Those
    // closes matter: a reader sees the end of a pipe only when its last write end is gone.
    int wa = a.value().write.into_inner().into_raw_fd();
    int wb = b.value().write.into_inner().into_raw_fd();
    // The read ends stay owned by the pipe objects; just their numbers are kept for the checks at
    // the end.
    int ra = a.value().read.as_raw_fd();
    int rb = b.value().read.as_raw_fd();
    // This is 1,048,576 bytes, sixteen times the 65,536 a Linux pipe holds by default.
    const std::string big(1 << 20, 'e');
    std::thread writer([&] {
        // A write to a pipe may take only part of the data, so the offset advances by what was
        // accepted.
        for (size_t off = 0; off < big.size();) off += static_cast<size_t>(write(wb, big.data() + off, big.size() - off));
        close(wb);
        ASSERT_EQ(write(wa, "out", 3), 3);
        close(wa);
    });
    alloc::vec::Vec<u8> out;
    alloc::vec::Vec<u8> err;
    auto r = common::read_output(static_cast<vesk::sys::fd::unix::FileDesc&&>(a.value().read), out,
                                 static_cast<vesk::sys::fd::unix::FileDesc&&>(b.value().read), err);
    // The thread is joined before the first assertion that can return early, because destroying a
    // joinable thread ends the process.
    writer.join();
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(as_string(out), "out");
    EXPECT_EQ(err.len(), big.size());
    EXPECT_EQ(as_string(err), big);
    // The call received both read ends by move and must have closed them by the time it returns.
    EXPECT_FALSE(fd_open(ra));
    EXPECT_FALSE(fd_open(rb));
}

// A read that fails for another reason than an empty pipe ends the
// collection with that error, and both descriptors are still closed.
TEST(ReadOutput, ReadErrorIsReturnedAndBothClosed) {
    auto p = vesk::sys::pipe::unix::pipe();
    ASSERT_TRUE(p.is_ok());
    // A directory can be opened for reading, but read() on it fails with EISDIR, which is error 21
    // on Linux.
    int dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    int r = p.value().read.as_raw_fd();
    alloc::vec::Vec<u8> out;
    alloc::vec::Vec<u8> err;
    // The pipe's write end stays open in p, so the first descriptor is empty without being at its
    // end, and the error can come only from the directory.
    auto res = common::read_output(static_cast<vesk::sys::fd::unix::FileDesc&&>(p.value().read), out,
                                   vesk::sys::fd::unix::FileDesc::from_raw_fd(dir), err);
    ASSERT_TRUE(res.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(res.error()), "Is a directory (os error 21)");
    EXPECT_FALSE(fd_open(r));
    EXPECT_FALSE(fd_open(dir));
}

}  // namespace

#pragma pop_macro("unix")
