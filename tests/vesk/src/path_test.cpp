/*
 * Checks path handling as work on text: splitting into components from either end, comparing,
 * querying names, and building new paths. Nothing touches the file system, so the paths need not
 * exist and no link is followed. Most tests run a table of rows through one loop and name the
 * row's path when it fails. Short helpers at the top turn C strings into paths and results back
 * into std::string.
 */
#include <vesk/path.hpp>

#include <string>
#include <vector>

#include <catch_unwind.hpp>
#include <fmt_text.hpp>
#include <gtest/gtest.h>
#include <std_text.hpp>

namespace {

using ::vesk::path::Component;
using ::vesk::path::ComponentKind;
using ::vesk::path::Components;
using ::vesk::path::Path;
using ::vesk::path::PathBuf;

Path P(const char* s) { return Path::from_str(s); }
::vesk::ffi::os_str::OsStr B(const char* s) { return P(s).as_os_str(); }
std::string S(::core::Slice<u8> b) { return std::string(reinterpret_cast<const char*>(b.ptr), b.len); }
std::string S(const PathBuf& p) { return S(p.as_bytes()); }
std::string S(Path p) { return S(p.as_bytes()); }
// Keeps an absent value apart from an empty one: the extension of "a." is empty, while "a" has
// none.
std::string Opt(::core::option::Option<::vesk::ffi::os_str::OsStr> o) { return o.is_some() ? S(o->as_encoded_bytes()) : "<none>"; }

// Components as text: "/" root, "." cur, ".." parent, names as they are.
std::string Text(const Component& c) { return S(c.text); }

// Calls next until it is empty: "/a/b" gives "/", "a", "b".
std::vector<std::string> Forward(const char* p) {
    std::vector<std::string> out;
    Components it = P(p).components();
    for (auto c = it.next(); c.is_some(); c = it.next()) out.push_back(Text(*c));
    return out;
}

// Drains the same kind of iterator from the other end: "/a/b" gives "b", "a", "/".
std::vector<std::string> Backward(const char* p) {
    std::vector<std::string> out;
    Components it = P(p).components();
    for (auto c = it.next_back(); c.is_some(); c = it.next_back()) out.push_back(Text(*c));
    return out;
}

using V = std::vector<std::string>;

TEST(PathComponents, SplitFromTheFront) {
    // Repeated and trailing separators vanish. A dot survives only at the start of a relative
    // path, so "./a" gives "." and "a", but "/./a" gives "/" and "a". A ".." is kept as a
    // component, and names that merely begin with dots are ordinary.
    struct Case {
        const char* path;
        V want;
    } cases[] = {
        {"", {}},
        {"/", {"/"}},
        {"//", {"/"}},
        {"///a//b/", {"/", "a", "b"}},
        {".", {"."}},
        {"./", {"."}},
        {"./.", {"."}},
        {"./a", {".", "a"}},
        {".//a", {".", "a"}},
        {"a/.", {"a"}},
        {"a/./", {"a"}},
        {"/./a", {"/", "a"}},
        {"..", {".."}},
        {"a/../b", {"a", "..", "b"}},
        {".hidden/...", {".hidden", "..."}},
    };
    for (const Case& c : cases) EXPECT_EQ(Forward(c.path), c.want) << "path '" << c.path << "'";
}

TEST(PathComponents, SplitFromTheBackIsTheReverse) {
    const char* paths[] = {"", "/", "//", "///a//b/", ".", "./", "./a", ".//a", "a/./", "/./a", "a/../b", "a/b/", "/a"};
    for (const char* p : paths) {
        V fwd = Forward(p);
        V back = Backward(p);
        // The forward result turned round is the expectation, so no second table is needed.
        V rev(fwd.rbegin(), fwd.rend());
        EXPECT_EQ(back, rev) << "path '" << p << "'";
    }
    // Kinds: the root and the leading dot come out last from the back.
    Components it = P("./a").components();
    EXPECT_EQ(it.next_back()->kind, ComponentKind::Normal);
    EXPECT_EQ(it.next_back()->kind, ComponentKind::CurDir);
    EXPECT_TRUE(it.next_back().is_none());
    EXPECT_TRUE(it.next().is_none());
}

TEST(PathComponents, BothEndsInterleavedYieldEachOnce) {
    // Both ends eat into one remaining range: "/", "c", "a" and "b" come out in turn, then neither
    // end has anything left.
    Components it = P("/a/b/c").components();
    EXPECT_EQ(it.next()->kind, ComponentKind::RootDir);
    EXPECT_EQ(Text(*it.next_back()), "c");
    EXPECT_EQ(Text(*it.next()), "a");
    EXPECT_EQ(Text(*it.next_back()), "b");
    EXPECT_TRUE(it.next().is_none());
    EXPECT_TRUE(it.next_back().is_none());

    Components r = P("/a").components();
    EXPECT_EQ(Text(*r.next_back()), "a");
    EXPECT_EQ(r.next()->kind, ComponentKind::RootDir);
    EXPECT_TRUE(r.next().is_none());
    EXPECT_TRUE(r.next_back().is_none());

    // The root is yielded once whichever end reaches it.
    Components root = P("/").components();
    EXPECT_EQ(root.next_back()->kind, ComponentKind::RootDir);
    EXPECT_TRUE(root.next().is_none());
}

TEST(PathComponents, AsPathIsWhatIsLeft) {
    // Taking the root also removes its slash, which leaves "a/b". Trailing separators and dots are
    // trimmed even before the first step, so "a/b/./" reads as "a/b", while a leading dot stays.
    Components a = P("/a/b").components();
    a.next();
    EXPECT_EQ(S(a.as_path()), "a/b");
    Components b = P("a/b").components();
    b.next_back();
    EXPECT_EQ(S(b.as_path()), "a");
    EXPECT_EQ(S(P("a/./").components().as_path()), "a");
    EXPECT_EQ(S(P("a/b/./").components().as_path()), "a/b");
    EXPECT_EQ(S(P("/").components().as_path()), "/");
    EXPECT_EQ(S(P("./").components().as_path()), ".");
    EXPECT_EQ(S(P("").components().as_path()), "");
}

TEST(PathComponents, CompareComponentWise) {
    // Whole components are compared, not bytes. "a/b" sorts before "a.b" because "a" is a prefix
    // of "a.b", although as a byte the slash is greater than the dot. The kind counts as well:
    // "/x" and "./a" sort before plain names.
    struct Case {
        const char* a;
        const char* b;
        i32 want;
    } cases[] = {
        {"a/b", "a/b", 0}, {"a//b", "a/b", 0}, {"a//b", "a/b/", 0}, {"a/./b", "a/b", 0}, {"a/b", "a/c", -1},
        {"a", "a/b", -1},  {"a/b", "a.b", -1}, {"./a", "a", -1},    {"/x", "x", -1},     {"/a/b/c", "/a/b/d/", -1},
        {"b", "a", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(::vesk::path::compare_components(P(c.a).components(), P(c.b).components()), c.want)
            << "'" << c.a << "' vs '" << c.b << "'";
        // Swapping the sides must flip the sign, so each row is checked both ways.
        EXPECT_EQ(::vesk::path::compare_components(P(c.b).components(), P(c.a).components()), -c.want)
            << "'" << c.b << "' vs '" << c.a << "'";
    }
}

TEST(PathComponents, DebugForms) {
    EXPECT_EQ(kelm_test::fmt<"{:?}">(P("/a").components()), "Components([RootDir, Normal(\"a\")])");
    EXPECT_EQ(kelm_test::fmt<"{:?}">(P("/a").iter()), "Iter([\"/\", \"a\"])");
    EXPECT_EQ(kelm_test::fmt<"{:?}">(*P("./..").components().next()), "CurDir");
    // 0xFF never occurs in UTF-8, so the Debug form has to escape it. The array has no NUL; its
    // length is passed instead.
    const u8 bad[] = {'x', 0xFF};
    EXPECT_EQ(kelm_test::fmt<"{:?}">(*Path::new_({bad, 2}).components().next()), "Normal(\"x\\xFF\")");
}

TEST(PathQueries, NameStemExtensionPrefix) {
    // Stem and extension split at the last dot, the prefix at the first, and a dot that opens the
    // name does not count as a split. "a.tar.gz" gives "a.tar", "gz" and "a"; ".profile" has no
    // extension. A path ending in "..", a root or a lone dot has no name at all.
    struct Case {
        const char* path;
        const char* name;
        const char* stem;
        const char* ext;
        const char* prefix;
    } cases[] = {
        {"a/b/", "b", "b", "<none>", "b"},
        {"a/.", "a", "a", "<none>", "a"},
        {"a/..", "<none>", "<none>", "<none>", "<none>"},
        {"/", "<none>", "<none>", "<none>", "<none>"},
        {".", "<none>", "<none>", "<none>", "<none>"},
        {"", "<none>", "<none>", "<none>", "<none>"},
        {"a.kelm", "a.kelm", "a", "kelm", "a"},
        {".profile", ".profile", ".profile", "<none>", ".profile"},
        {"a.", "a.", "a", "", "a"},
        {"...", "...", "..", "", "."},
        {"a.tar.gz", "a.tar.gz", "a.tar", "gz", "a"},
        {".a.b", ".a.b", ".a", "b", ".a"},
        {"a", "a", "a", "<none>", "a"},
    };
    for (const Case& c : cases) {
        Path p = P(c.path);
        EXPECT_EQ(Opt(p.file_name()), c.name) << c.path;
        EXPECT_EQ(Opt(p.file_stem()), c.stem) << c.path;
        EXPECT_EQ(Opt(p.extension()), c.ext) << c.path;
        EXPECT_EQ(Opt(p.file_prefix()), c.prefix) << c.path;
    }
}

TEST(PathQueries, Parent) {
    // A null parent means none. "a" has an empty parent, while "/" and "" have none, and "a/.."
    // gives "a" because the last component is removed, not resolved.
    struct Case {
        const char* path;
        const char* parent;
    } cases[] = {{"/a/b", "/a"}, {"/a", "/"}, {"a", ""}, {".", ""}, {"a/b/", "a"}, {"a/..", "a"}, {"/", nullptr}, {"", nullptr}};
    for (const Case& c : cases) {
        auto p = P(c.path).parent();
        if (c.parent == nullptr) EXPECT_TRUE(p.is_none()) << c.path;
        else EXPECT_EQ(p.is_some() ? S(*p) : "<none>", c.parent) << c.path;
    }
}

TEST(PathQueries, PrefixAndSuffixTests) {
    Path p = P("/a/b");
    // Only whole components match, so "/e" is no prefix of "/etc/passwd" although its bytes are. A
    // trailing separator makes no difference, and the empty path matches.
    for (const char* yes : {"/", "/a", "/a/", "", "/a/b/"}) EXPECT_TRUE(p._starts_with(P(yes))) << yes;
    for (const char* no : {"/a/b/c", "a", "/e"}) EXPECT_FALSE(p._starts_with(P(no))) << no;
    EXPECT_TRUE(P("/etc/passwd")._starts_with(P("/etc/")));
    EXPECT_FALSE(P("/etc/passwd")._starts_with(P("/e")));
    for (const char* yes : {"b", "a/b", "/a/b", ""}) EXPECT_TRUE(p._ends_with(P(yes))) << yes;
    // The suffix's root would have to match "a", so an absolute suffix must cover the whole path.
    EXPECT_FALSE(p._ends_with(P("/b")));

    // An empty rest is still a success, as for "/t" without "/t". The rest is trimmed like a
    // component view: "/t//h/./" without "/t/" leaves "h".
    struct Case {
        const char* path;
        const char* base;
        const char* rest;  // null: fails
    } cases[] = {{"/t/h/f.txt", "/t", "h/f.txt"}, {"/t", "/t", ""}, {"a/b/", "", "a/b"}, {"/t", "t", nullptr},
                 {"/t//h/./", "/t/", "h"}};
    for (const Case& c : cases) {
        auto r = P(c.path)._strip_prefix(P(c.base));
        if (c.rest == nullptr) {
            ASSERT_TRUE(r.is_err()) << c.path;
            EXPECT_EQ(kelm_test::fmt<"{}|{:?}">(r.error(), r.error()), "prefix not found|StripPrefixError(())") << c.path;
        } else {
            ASSERT_TRUE(r.is_ok()) << c.path;
            EXPECT_EQ(S(r.value()), c.rest) << c.path;
        }
    }
}

TEST(PathBuild, PushPopAndJoin) {
    // An absolute path replaces the base. Otherwise a separator is added only where one is missing
    // and the base is not empty, so pushing "" onto "a" leaves "a/".
    struct Case {
        const char* base;
        const char* pushed;
        const char* want;
    } cases[] = {{"a", "/b", "/b"}, {"a", "", "a/"}, {"", "b", "b"}, {"/", "b", "/b"}, {"a/", "b", "a/b"}, {"a", "..", "a/.."}};
    for (const Case& c : cases) EXPECT_EQ(S(P(c.base)._join(P(c.pushed))), c.want) << c.base << " + " << c.pushed;

    PathBuf p = P("/a/b").to_path_buf();
    EXPECT_TRUE(p.pop());
    EXPECT_EQ(S(p), "/a");
    EXPECT_TRUE(p.pop());
    EXPECT_EQ(S(p), "/");
    // The root has no parent, so pop reports false and leaves the buffer as it was.
    EXPECT_FALSE(p.pop());
    EXPECT_EQ(S(p), "/");

    // Pushing a view of the buffer itself survives the buffer's growth.
    PathBuf self = P("abcdefgh").to_path_buf();
    self._push(self.as_path());
    EXPECT_EQ(S(self), "abcdefgh/abcdefgh");
}

TEST(PathBuild, FileNameAndExtensionSetters) {
    struct Case {
        const char* path;
        const char* arg;
        const char* want;
        // The expected result of _set_extension; the loop over names does not read it.
        bool ok;
    };
    // Only an ordinary last name is replaced. After a root or "..", the new name is appended, and
    // an absolute argument replaces everything.
    Case names[] = {{"/", "x", "/x", true}, {"a/b/", "x", "a/x", true}, {"a/..", "x", "a/../x", true}, {"", "x", "x", true},
                    {"a/b", "/abs", "/abs", true}};
    for (const Case& c : names) EXPECT_EQ(S(P(c.path)._with_file_name(B(c.arg))), c.want) << c.path;

    // Only the part after the last dot changes, and an empty argument removes that dot too:
    // "a.tar.gz" becomes "a.tar". A path without a file name returns false and stays as it was.
    Case exts[] = {
        {"a.kelm", "txt", "a.txt", true},   {"a.tar.gz", "", "a.tar", true},   {".profile", "x", ".profile.x", true},
        {"dir/a.b/", "c", "dir/a.c", true}, {"a", "tar.gz", "a.tar.gz", true}, {"a/b.c", "", "a/b", true},
        {"/", "x", "/", false},             {"a/..", "x", "a/..", false},
    };
    for (const Case& c : exts) {
        PathBuf p = P(c.path).to_path_buf();
        EXPECT_EQ(p._set_extension(B(c.arg)), c.ok) << c.path;
        EXPECT_EQ(S(p), c.want) << c.path;
        // The copying form must give the same text as the change in place.
        EXPECT_EQ(S(P(c.path)._with_extension(B(c.arg))), c.want) << c.path;
    }
    // Adding keeps the old extension and drops the trailing separator. An empty argument changes
    // nothing but still returns true.
    PathBuf t = P("a.tar/").to_path_buf();
    EXPECT_TRUE(t._add_extension(B("gz")));
    EXPECT_EQ(S(t), "a.tar.gz");
    EXPECT_TRUE(t._add_extension(B("")));
    EXPECT_EQ(S(t), "a.tar.gz");
    PathBuf none = P("..").to_path_buf();
    EXPECT_FALSE(none._add_extension(B("x")));

    // The capacities only give the lambda a number to return; the call with "x/y" panics before
    // there is a sum.
    auto r = kelm_test::catch_unwind([] { return P("a").to_path_buf().capacity() + P("a")._with_extension(B("x/y")).capacity(); });
    ASSERT_TRUE(r.is_err());
    { ::core::Str m = kelm_test::payload_text(r.error()); EXPECT_EQ(std::string(m.c_ptr(), m.len), "extension cannot contain path separators: \"x/y\""); }
}

TEST(PathBuild, NormalizeLexically) {
    // Each ".." removes the ordinary name before it and fails when there is none. "a/b/../c" drops
    // "b" and gives "a/c"; "a/../.." fails at the second "..". A leading dot stays, so "./a/.."
    // gives "." and not an empty path.
    struct Case {
        const char* path;
        const char* want;  // null: fails
    } cases[] = {{"a/b/../c", "a/c"}, {"a/..", ""},  {"./a/..", "."},      {"a//./b/", "a/b"}, {"", ""},
                 {".", "."},          {"/", "/"},    {"/a/../..", nullptr}, {"../a", nullptr},  {"a/../..", nullptr},
                 {"/..", nullptr}};
    for (const Case& c : cases) {
        auto r = P(c.path).normalize_lexically();
        if (c.want == nullptr) {
            ASSERT_TRUE(r.is_err()) << c.path;
            EXPECT_EQ(kelm_test::fmt<"{}">(r.error()), "parent reference `..` points outside of base directory") << c.path;
        } else {
            ASSERT_TRUE(r.is_ok()) << c.path;
            EXPECT_EQ(S(r.value()), c.want) << c.path;
        }
    }
}

TEST(PathBuild, TrailingSeparators) {
    // Removal strips all trailing separators but leaves a path made only of them, such as "//",
    // alone. Adding puts one where none is present and skips the empty path.
    struct Case {
        const char* path;
        const char* popped;
        const char* pushed;
    } cases[] = {{"a//", "a", "a//"}, {"/a/", "/a", "/a/"}, {"/", "/", "/"}, {"//", "//", "//"}, {"a", "a", "a/"}, {"", "", ""}};
    for (const Case& c : cases) {
        PathBuf p = P(c.path).to_path_buf();
        p.set_trailing_sep(false);
        EXPECT_EQ(S(p), c.popped) << c.path;
        PathBuf q = P(c.path).to_path_buf();
        q.set_trailing_sep(true);
        EXPECT_EQ(S(q), c.pushed) << c.path;
    }
}

TEST(PathText, DisplayDebugAndIntoString) {
    const u8 bad[] = {'a', 0xFF, 'b'};
    Path p = Path::new_({bad, 3});
    // The invalid byte is shown as U+FFFD, which is EF BF BD in UTF-8. The literal is split
    // because b is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(kelm_test::fmt<"{}">(p.display()), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(kelm_test::fmt<"{:?}">(p), "\"a\\xFFb\"");
    // The width applies to the path as a whole: two letters in four columns get two spaces in
    // front.
    EXPECT_EQ(kelm_test::fmt<"[{:>4}]">(P("ab").display()), "[  ab]");
    auto s = p.to_path_buf().into_string();
    ASSERT_TRUE(s.is_err());
    // A failed conversion hands the buffer back as the error, with its bytes unchanged.
    EXPECT_EQ(S(s.error()), std::string("a\xFF" "b"));
    auto ok = P("ok").to_path_buf().into_string();
    ASSERT_TRUE(ok.is_ok());
    EXPECT_EQ(kelm_test::std_string(ok.value()), "ok");
}

}  // namespace
