/*
 * Checks the CPU quota, in whole CPUs, that is computed from cgroup files, using small fake file
 * trees. A Fixture writes the files below a temporary directory and passes their paths through
 * Roots, so each test decides what the group membership, the mount table and the limits say. The
 * results are quota divided by period, rounded down, or NONE where no limit applies.
 */
#include <vesk/sys/thread/unix/cgroups.hpp>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <temp_dir.hpp>
#include <std_text.hpp>

namespace {

namespace cg = vesk::sys::thread::unix::cgroups;
// The largest usize, so a minimum taken with a real quota yields the real quota.
constexpr usize NONE = ~usize{0};

// A fake root: files given as (path below the root, content); directories
// are made on the way.
struct Fixture {
    kelm_test::TempDir dir;
    std::string cgroup, mountinfo, root, v1, v1acct;

    explicit Fixture(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [rel, text] : files) {
            std::string p = dir / rel;
            // ofstream does not create directories and would drop the text silently if the open
            // failed, so the parent is made first.
            std::string mk = "mkdir -p '" + p.substr(0, p.rfind('/')) + "'";
            EXPECT_EQ(system(mk.c_str()), 0);
            std::ofstream(p) << text;
        }
        // These paths are set whether or not the files exist, which lets a test leave files out.
        cgroup = dir / "proc/self/cgroup";
        mountinfo = dir / "proc/self/mountinfo";
        root = dir / "sys/fs/cgroup";
        v1 = dir / "sys/fs/cgroup/cpu";
        v1acct = dir / "sys/fs/cgroup/cpu,cpuacct";
    }
    // The pointers belong to this Fixture's strings, so use the result only while the Fixture
    // lives and the strings are unchanged.
    cg::Roots roots() const { return {cgroup.c_str(), mountinfo.c_str(), root.c_str(), v1.c_str(), v1acct.c_str()}; }
    usize quota() const { return cg::quota(roots()); }
};

TEST(CgroupQuota, Version2AtTheRoot) {
    struct Row {
        const char* name;
        const char* cpu_max;
        usize want;
    } rows[] = {
        {"max: no quota", "max 100\n", NONE},
        {"150/100 rounds down", "150 100\n", 1},
        {"50/100 is 0 (raised to 1 by the caller)", "50 100\n", 0},
        {"period 0 is no quota", "100 0\n", NONE},
        {"CRLF line", "400 100\r\n", 4},
    };
    for (const Row& r : rows) {
        Fixture f({{"proc/self/cgroup", "0::/\n"},
                   {"sys/fs/cgroup/cgroup.controllers", "cpu\n"},
                   {"sys/fs/cgroup/cpu.max", r.cpu_max}});
        EXPECT_EQ(f.quota(), r.want) << r.name;
    }
}

TEST(CgroupQuota, Version2NestedTakesTheSmallest) {
    // Group /a allows 200/100 = 2 and the root 100/100 = 1; the parent's limit binds its children,
    // so the answer is 1.
    Fixture f({{"proc/self/cgroup", "0::/a\n"},
               {"sys/fs/cgroup/cgroup.controllers", ""},
               {"sys/fs/cgroup/cpu.max", "100 100\n"},
               {"sys/fs/cgroup/a/cgroup.controllers", ""},
               {"sys/fs/cgroup/a/cpu.max", "200 100\n"}});
    EXPECT_EQ(f.quota(), 1u);
}

// A level whose first line has no space ends the walk, keeping the quota
// of the levels below it.
TEST(CgroupQuota, Version2LineWithoutSpaceStopsTheWalk) {
    // a/b gives 300/100 = 3, then the walk ends at a, so the root's quota of 1 does not lower the
    // result.
    Fixture f({{"proc/self/cgroup", "0::/a/b\n"},
               {"sys/fs/cgroup/a/b/cgroup.controllers", ""},
               {"sys/fs/cgroup/a/b/cpu.max", "300 100\n"},
               {"sys/fs/cgroup/a/cpu.max", "garbage\n"},
               {"sys/fs/cgroup/cpu.max", "100 100\n"}});
    EXPECT_EQ(f.quota(), 3u);
}

TEST(CgroupQuota, GroupSelection) {
    // The version 1 group /a gives 200000/100000 = 2, its parent's -1 meaning no limit, and the
    // version 2 group /b gives 700/100 = 7. The different numbers show which version was chosen:
    // with both lines present, version 1 wins in either order.
    const std::vector<std::pair<std::string, std::string>> v1_files = {
        {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_quota_us", "200000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/b/cgroup.controllers", ""},
        {"sys/fs/cgroup/b/cpu.max", "700 100\n"},
    };
    struct Row {
        const char* name;
        const char* cgroup;
        usize want;
    } rows[] = {
        {"v1 line then v2 line", "3:cpu,cpuacct:/a\n0::/b\n", 2},
        {"v2 line then v1 line", "0::/b\n3:cpu,cpuacct:/a\n", 2},
        {"v2 alone", "0::/b\n", 7},
        {"a line that names memory only", "4:memory:/a\n", NONE},
        {"nothing after the first ':'", "0:\n", NONE},
        {"v2 line with an empty path", "0::\n", NONE},
        {"no ':' at all", "garbage\n", NONE},
    };
    for (const Row& r : rows) {
        auto files = v1_files;
        files.push_back({"proc/self/cgroup", r.cgroup});
        Fixture f(files);
        EXPECT_EQ(f.quota(), r.want) << r.name;
    }
}

// No fixed v1 mount holds the group: the mount table names one whose root
// is a prefix of the group (a bind mount of the subtree /a).
TEST(CgroupQuota, Version1ThroughTheMountTable) {
    // Group /a/b minus the mount's root /a leaves b below mnt/cpu. There 350000/100000 is 3.5,
    // rounded down to 3, and the parent allows 5, so 3 is the smaller. The spaces around the
    // period must be tolerated.
    Fixture f({{"proc/self/cgroup", "5:cpu:/a/b\n"},
               {"mnt/cpu/b/cpu.cfs_quota_us", "350000\n"},
               {"mnt/cpu/b/cpu.cfs_period_us", " 100000 \n"},
               {"mnt/cpu/cpu.cfs_quota_us", "500000\n"},
               {"mnt/cpu/cpu.cfs_period_us", "100000\n"}});
    std::string mount = f.dir / "mnt/cpu";
    // Written after the Fixture is built, because the lines need the absolute temporary path;
    // proc/self already exists thanks to the cgroup file. The first cgroup line names only memory
    // and must be passed over.
    std::ofstream(f.mountinfo) << "22 1 0:20 / /proc rw - proc proc rw\n"
                               << "30 22 0:26 /x " << mount << " rw - cgroup cgroup rw,memory\n"
                               << "31 22 0:27 /a " << mount << " rw,nosuid shared:9 - cgroup cgroup rw,cpu,cpuacct\n";
    EXPECT_EQ(f.quota(), 3u);
    auto mp = cg::find_mountpoint(vesk::path::Path::from_str("a/b"), f.roots());
    ASSERT_TRUE(mp.is_some());
    EXPECT_EQ(kelm_test::std_string(mp->mount), mount);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mp->group.as_bytes().ptr), mp->group.as_bytes().len), "b");
    // /c does not lie below /a, the root of the only cpu mount.
    EXPECT_FALSE(cg::find_mountpoint(vesk::path::Path::from_str("c"), f.roots()).is_some());
}

TEST(CgroupQuota, MissingFilesMeanNoQuota) {
    Fixture f({});
    EXPECT_EQ(f.quota(), NONE);
}

}  // namespace
