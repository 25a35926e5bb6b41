/*
 * Checks reading, setting and listing environment variables, the process arguments, the well-known
 * directories and the splitting of path lists. Many tests swap process-wide state, such as
 * environ, the recorded argument vector, the working directory or a variable, and put it back
 * before they end, so they must not run side by side in one process. Iterators over variables and
 * arguments work on a snapshot, and the text forms check for UTF-8 only when an item is taken.
 */
#include <vesk/env.hpp>

#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <catch_unwind.hpp>
#include <fmt_text.hpp>
#include <gtest/gtest.h>
#include <temp_dir.hpp>

#include <vesk/sys/args/unix.hpp>
#include <vesk/sys/env/unix.hpp>
#include <vesk/sys/paths/unix.hpp>
#include <std_text.hpp>

extern "C" char** environ;

#pragma push_macro("unix")
#undef unix

namespace {

namespace senv = ::vesk::sys::env::unix;
namespace argsimp = ::vesk::sys::args::unix::imp;

// Borrows the string's bytes without copying. A temporary argument lives only to the end of the
// full expression, so a view that is used later needs a named string behind it.
core::Slice<u8> bytes(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }
std::string str(core::Slice<u8> b) { return std::string(reinterpret_cast<const char*>(b.ptr), b.len); }
std::string str(const vesk::ffi::os_str::OsString& s) { return str(s.as_os_str().as_encoded_bytes()); }
std::string str(const vesk::path::PathBuf& p) { return str(p.as_os_str().as_encoded_bytes()); }
std::string str(const alloc::string::String& s) { return kelm_test::std_string(s); }

// Replaces `environ` for one scope; the test is the only thread touching it.
struct FakeEnviron {
    // The member initializer runs before the constructor body, so the old pointer is stored before
    // it is replaced. The array passed in is not copied and must outlive the scope.
    char** saved = environ;
    explicit FakeEnviron(char** e) { environ = e; }
    ~FakeEnviron() { environ = saved; }
};

// The search for '=' starts at the second byte. So "=x" has no separator and is dropped, "=="
// gives the name "=" with an empty value, and "A=B=C" splits into A and B=C. Entries without a
// separator, the empty one included, are skipped, which leaves four of the eight. The name A
// appears three times, and each entry is kept in order.
TEST(EnvSnapshot, SplitsEntriesAtFirstEqualsAfterFirstByte) {
    char e0[] = "=x", e1[] = "==", e2[] = "A=", e3[] = "A=B=C", e4[] = "NOEQ", e5[] = "", e6[] = "Z",
         e7[] = "A=again";
    char* fake[] = {e0, e1, e2, e3, e4, e5, e6, e7, nullptr};
    std::vector<std::pair<std::string, std::string>> got;
    {
        FakeEnviron f(fake);
        auto it = vesk::env::vars_os();
        EXPECT_EQ(it.len(), 4u);
        for (auto p = it.next(); p.is_some(); p = it.next()) got.emplace_back(str(p->name), str(p->value));
    }
    std::vector<std::pair<std::string, std::string>> want = {{"=", ""}, {"A", ""}, {"A", "B=C"}, {"A", "again"}};
    EXPECT_EQ(got, want);

    char* none[] = {nullptr};
    FakeEnviron f(none);
    EXPECT_EQ(vesk::env::vars_os().len(), 0u);
    // A null environ counts as an empty environment. The guard still restores the pointer it
    // saved, whatever is assigned here.
    environ = nullptr;
    EXPECT_EQ(vesk::env::vars().len(), 0u);
}

TEST(EnvSnapshot, DebugListsRemainingPairs) {
    char e0[] = "A=1", e1[] = "B=x\"y";
    char* fake[] = {e0, e1, nullptr};
    FakeEnviron f(fake);
    auto vars = vesk::env::vars();
    EXPECT_EQ(kelm_test::fmt<"{:?}">(vars), R"(Vars { inner: [("A", "1"), ("B", "x\"y")] })");
    auto first = vars.next();
    ASSERT_TRUE(first.is_some());
    EXPECT_EQ(str(first->name), "A");
    EXPECT_EQ(str(first->value), "1");
    // Taking an item shortens what Debug lists, whereas the vars_os call below starts a new
    // snapshot and shows both pairs again.
    EXPECT_EQ(kelm_test::fmt<"{:?}">(vars), R"(Vars { inner: [("B", "x\"y")] })");
    EXPECT_EQ(kelm_test::fmt<"{:?}">(vesk::env::vars_os()), R"(VarsOs { inner: [("A", "1"), ("B", "x\"y")] })");
}

TEST(EnvSnapshot, VarsPanicsOnNonUtf8) {
    char e0[] = "OK=\xff";
    char* fake[] = {e0, nullptr};
    FakeEnviron f(fake);
    // Building the snapshot accepts the bad byte. The panic comes from next, so only that call
    // needs to be caught.
    auto vars = vesk::env::vars();
    auto r = kelm_test::catch_unwind([&] { vars.next(); });
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(std::string(kelm_test::payload_text(r.error()).c_ptr(), kelm_test::payload_text(r.error()).len),
              "called `Result::unwrap()` on an `Err` value: \"\\xFF\"");
}

TEST(EnvVar, GetSetRemove) {
    const std::string name = "VESK_ENV_TEST_GSR";
    ASSERT_TRUE(senv::setenv(bytes(name), bytes("v1")).is_ok());
    EXPECT_EQ(str(*vesk::env::_var_os(bytes(name))), "v1");
    ASSERT_TRUE(senv::setenv(bytes(name), bytes("")).is_ok());
    auto empty = vesk::env::_var_os(bytes(name));
    ASSERT_TRUE(empty.is_some()) << "an empty value is present";
    EXPECT_EQ(empty->len(), 0u);
    ASSERT_TRUE(senv::unsetenv(bytes(name)).is_ok());
    EXPECT_TRUE(vesk::env::_var_os(bytes(name)).is_none());
    EXPECT_TRUE(senv::unsetenv(bytes(name)).is_ok()) << "removing an unset name succeeds";

    auto absent = vesk::env::_var(bytes(name));
    ASSERT_TRUE(absent.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(absent.error()), "environment variable not found");

    ASSERT_TRUE(senv::setenv(bytes(name), bytes("caf\xc3\xa9")).is_ok());
    auto text = vesk::env::_var(bytes(name));
    ASSERT_TRUE(text.is_ok());
    EXPECT_EQ(str(text.value()), "caf\xc3\xa9");

    // The same variable holds bytes that are not UTF-8. The error differs from that of an absent
    // name, and its text carries the value in escaped form.
    ASSERT_TRUE(senv::setenv(bytes(name), bytes("a\xff")).is_ok());
    auto bad = vesk::env::_var(bytes(name));
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(bad.error().kind, vesk::env::VarError::Kind::InvalidUnicode);
    EXPECT_EQ(kelm_test::fmt<"{}">(bad.error()), "environment variable was not valid unicode: \"a\\xFF\"");
    senv::unsetenv(bytes(name));

    // A long name goes through the heap conversion.
    std::string long_name(500, 'L');
    ASSERT_TRUE(senv::setenv(bytes(long_name), bytes("long")).is_ok());
    EXPECT_EQ(str(*vesk::env::_var_os(bytes(long_name))), "long");
    senv::unsetenv(bytes(long_name));
}

TEST(EnvVar, RefusedNamesAndValues) {
    // The explicit lengths keep the NUL inside the strings: VESK, NUL and X make 6 bytes, where a
    // plain C string would end after 4.
    const std::string nul_name("VESK\0X", 6), nul_value("a\0b", 3);
    // The calls run while the table is built, so each result is already there when the loop checks
    // it. A NUL is refused with a message that has no OS error number, while '=' in a name and an
    // empty name give error 22.
    struct Case {
        const char* what;
        vesk::io::Result<core::Unit> r;
        const char* text;
    } cases[] = {
        {"NUL in name", senv::setenv(bytes(nul_name), bytes("v")), "file name contained an unexpected NUL byte"},
        {"NUL in value", senv::setenv(bytes("VESK_ENV_NV"), bytes(nul_value)),
         "file name contained an unexpected NUL byte"},
        {"NUL in removed name", senv::unsetenv(bytes(nul_name)), "file name contained an unexpected NUL byte"},
        {"'=' in name", senv::setenv(bytes("A=B"), bytes("v")), "Invalid argument (os error 22)"},
        {"empty name", senv::setenv(bytes(""), bytes("v")), "Invalid argument (os error 22)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.r.is_err());
        EXPECT_EQ(kelm_test::fmt<"{}">(c.r.error()), c.text);
    }
    EXPECT_EQ(cases[0].r.error().kind(), core::io::error::ErrorKind::InvalidInput);
    EXPECT_EQ(getenv("VESK_ENV_NV"), nullptr) << "nothing set when the value is refused";

    // Reading a name with a NUL is absent, not an error.
    EXPECT_TRUE(vesk::env::_var_os(bytes(nul_name)).is_none());
    auto r = vesk::env::_var(bytes(nul_name));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind, vesk::env::VarError::Kind::Absent);
}

// Writers replace and remove the values readers copy; under ASan any read
// of a freed value would be reported.
TEST(EnvVar, ConcurrentSetAndGetNeverCrash) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> ts;
    std::atomic<int> reads{0};
    // Threads 0 to 3 write and 4 to 7 read. The name depends on t % 2, so two writers and two
    // readers meet on each of the two variables.
    for (int t = 0; t < 8; t++) {
        ts.emplace_back([&, t] {
            std::string name = "VESK_ENV_RACE_" + std::to_string(t % 2);
            for (int i = 0; i < 2000; i++) {
                if (t < 4) {
                    // Lengths run from 1 to 300 and the letter changes with each step, so a value
                    // pieced together from two writes would show two different letters.
                    std::string v(1 + i % 300, static_cast<char>('a' + i % 26));
                    ASSERT_TRUE(senv::setenv(bytes(name), bytes(v)).is_ok());
                    if (i % 7 == 0) ASSERT_TRUE(senv::unsetenv(bytes(name)).is_ok());
                } else {
                    auto v = vesk::env::_var_os(bytes(name));
                    if (v.is_some()) {
                        std::string s = str(*v);
                        // Every value ever written is one letter repeated.
                        ASSERT_EQ(s.find_first_not_of(s[0]), std::string::npos);
                    }
                    // Copies the whole environment now and then, so that walking the list also
                    // meets the writers, not just the lookup of one name.
                    if (i % 50 == 0) (void)vesk::env::vars_os();
                    reads++;
                }
            }
        });
    }
    for (auto& t : ts) t.join();
    // A failed ASSERT returns from the thread's lambda early, so the full count shows that each of
    // the four readers finished its 2000 rounds.
    EXPECT_EQ(reads.load(), 4 * 2000);
    senv::unsetenv(bytes("VESK_ENV_RACE_0"));
    senv::unsetenv(bytes("VESK_ENV_RACE_1"));
}

TEST(EnvDirs, LongWorkingDirectoryComesBackWhole) {
    kelm_test::TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    // With a null buffer, glibc's getcwd allocates the result, so it is released with free below.
    char* saved = getcwd(nullptr, 0);
    std::string path = tmp.path();
    // Each round adds 61 bytes, a slash and 60 letters, and creates that directory at once, since
    // mkdir makes only the last component.
    while (path.size() < 700) {
        path += "/" + std::string(60, 'd');
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    }
    ASSERT_TRUE(vesk::sys::paths::unix::chdir(bytes(path)).is_ok());
    auto cwd = vesk::env::current_dir();
    // Goes back before the result is checked: a failing ASSERT leaves the test, and the process
    // would otherwise stay in the temporary directory.
    ASSERT_EQ(chdir(saved), 0);
    free(saved);
    ASSERT_TRUE(cwd.is_ok());
    std::string got = str(cwd.value());
    EXPECT_EQ(got.size(), path.size());
    EXPECT_EQ(got.substr(got.size() - 200), path.substr(path.size() - 200));
    auto v = cwd.value().into_os_string();
    EXPECT_EQ(v.capacity(), v.len()) << "the buffer is cut to the text's length";

    // Cut at the NUL, this path would be "/", which exists, so without the check the call would
    // succeed and move the process there.
    auto nul = vesk::sys::paths::unix::chdir(bytes(std::string("/\0tmp", 5)));
    ASSERT_TRUE(nul.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(nul.error()), "file name contained an unexpected NUL byte");
    auto missing = vesk::sys::paths::unix::chdir(bytes(tmp / "missing"));
    ASSERT_TRUE(missing.is_err());
    ASSERT_TRUE(missing.error().raw_os_error().is_some());
    EXPECT_EQ(*missing.error().raw_os_error(), ENOENT);
}

TEST(EnvDirs, CurrentExeIsTheProcLink) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    ASSERT_GT(n, 0);
    auto exe = vesk::env::current_exe();
    ASSERT_TRUE(exe.is_ok());
    // readlink adds no terminating NUL, so the string is built from the returned length.
    EXPECT_EQ(str(exe.value()), std::string(buf, static_cast<size_t>(n)));
}

// Saves and restores one variable around a test.
struct SavedVar {
    std::string name;
    // Must stay above value: members are initialized in the order of declaration, and value reads
    // had. It also tells an unset variable from an empty one, so the destructor removes a variable
    // that was not there before.
    bool had;
    std::string value;
    explicit SavedVar(const char* n) : name(n), had(getenv(n) != nullptr), value(had ? getenv(n) : "") {}
    ~SavedVar() {
        if (had) setenv(name.c_str(), value.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

TEST(EnvDirs, HomeAndTemp) {
    SavedVar home("HOME"), tmpdir("TMPDIR");
    setenv("HOME", "/some/home", 1);
    EXPECT_EQ(str(*vesk::env::home_dir()), "/some/home");
    // Empty counts as unset: the password database answers.
    setenv("HOME", "", 1);
    struct passwd* pw = getpwuid(getuid());
    auto fallback = vesk::env::home_dir();
    if (pw != nullptr) {
        ASSERT_TRUE(fallback.is_some());
        EXPECT_EQ(str(*fallback), pw->pw_dir);
    } else {
        EXPECT_TRUE(fallback.is_none());
    }

    setenv("TMPDIR", "/var/t", 1);
    EXPECT_EQ(str(vesk::env::temp_dir()), "/var/t");
    setenv("TMPDIR", "", 1);
    // Unlike HOME, where an empty value falls back to another source, only a missing TMPDIR leads
    // to the default /tmp.
    EXPECT_EQ(str(vesk::env::temp_dir()), "") << "an empty TMPDIR is kept";
    unsetenv("TMPDIR");
    EXPECT_EQ(str(vesk::env::temp_dir()), "/tmp");
}

TEST(EnvArgs, CopiesRecordedVector) {
    const isize saved_argc = argsimp::RECORDED_ARGC;
    const u8* const* saved_argv = argsimp::RECORDED_ARGV;
    // The count is set to 4 but the third pointer is null, so two arguments come out and "hidden"
    // is never reached.
    const char* fake[] = {"prog", "caf\xc3\xa9", nullptr, "hidden"};
    argsimp::RECORDED_ARGC = 4;
    argsimp::RECORDED_ARGV = reinterpret_cast<const u8* const*>(fake);
    auto os = vesk::env::args_os();
    EXPECT_EQ(os.len(), 2u) << "stops at the first null pointer";
    EXPECT_EQ(kelm_test::fmt<"{:?}">(os), R"(ArgsOs { inner: ["prog", "café"] })");
    auto a = vesk::env::args();
    // Taking one item from each end uses up both arguments, so the next call from the front finds
    // nothing.
    EXPECT_EQ(str(*a.next_back()), "caf\xc3\xa9");
    EXPECT_EQ(str(*a.next()), "prog");
    EXPECT_TRUE(a.next().is_none());

    const char* bad[] = {"\xfe"};
    argsimp::RECORDED_ARGC = 1;
    argsimp::RECORDED_ARGV = reinterpret_cast<const u8* const*>(bad);
    // As with the variables, the list is built without complaint and the panic comes only when the
    // item is taken.
    auto b = vesk::env::args();
    auto r = kelm_test::catch_unwind([&] { b.next(); });
    EXPECT_TRUE(r.is_err());

    argsimp::RECORDED_ARGV = nullptr;
    EXPECT_EQ(vesk::env::args_os().len(), 0u) << "nothing recorded";
    // Both fields go back together, so the count again fits its vector. The last check then reads
    // the real arguments of the process.
    argsimp::RECORDED_ARGC = saved_argc;
    argsimp::RECORDED_ARGV = saved_argv;
    EXPECT_GE(vesk::env::args().len(), 1u);
}

TEST(EnvPaths, SplitTable) {
    // A list with n separators gives n + 1 pieces, and empty ones are kept: "a::b" has three, ":"
    // has two and the empty list has one.
    struct Case {
        const char* list;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {""}},
        {"a::b", {"a", "", "b"}},
        {"/bin:", {"/bin", ""}},
        {"/usr/bin:/bin", {"/usr/bin", "/bin"}},
        {":", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // A named copy, because the iterator is used over several statements and bytes only
        // borrows.
        const std::string list = c.list;
        auto it = vesk::env::SplitPaths::new_(bytes(list));
        std::vector<std::string> got;
        for (auto p = it.next(); p.is_some(); p = it.next()) got.push_back(str(*p));
        EXPECT_EQ(got, c.pieces);
        EXPECT_TRUE(it.next().is_none());
    }
    const std::string one = "a";
    EXPECT_EQ(kelm_test::fmt<"{:?}">(vesk::env::SplitPaths::new_(bytes(one))), "SplitPaths { .. }");
    EXPECT_EQ(kelm_test::fmt<"{}">(vesk::env::JoinPathsError{}), "path segment contains separator `:`");
}

}  // namespace

#pragma pop_macro("unix")
