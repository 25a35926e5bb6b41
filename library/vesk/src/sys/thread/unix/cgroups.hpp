// The CPU quota of the control group the process belongs to, version 2
// ("cpu.max") or version 1 ("cpu.cfs_quota_us" / "cpu.cfs_period_us"), the
// smallest over every level from the process's group up to the root. Every
// failure to find or read the files means no quota: usize::MAX. Nothing is
// cached; each call reads the files afresh.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <alloc/string.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/path.hpp>

namespace vesk::sys::thread::unix::cgroups {

// Where the files are looked for; tests give a fake root.
struct Roots {
    const char* proc_self_cgroup;     // "/proc/self/cgroup"
    const char* proc_self_mountinfo;  // "/proc/self/mountinfo"
    const char* cgroup_root;          // "/sys/fs/cgroup"
    const char* v1_cpu;               // "/sys/fs/cgroup/cpu"
    const char* v1_cpu_cpuacct;       // "/sys/fs/cgroup/cpu,cpuacct"
};
extern const Roots SYSTEM_ROOTS;

// The quota in whole CPUs (limit / period, rounded down), usize::MAX when
// no group imposes one.
usize quota(const Roots& roots = SYSTEM_ROOTS);

struct MountPoint {
    ::alloc::string::String mount;   // the mount point
    ::vesk::path::PathBuf group;     // the group path relative to it
};

// The version 1 cpu-controller mount whose root is a prefix of `group`
// (a path relative to the hierarchy's root, without its leading '/').
::core::option::Option<MountPoint> find_mountpoint(::vesk::path::Path group, const Roots& roots = SYSTEM_ROOTS);

}  // namespace vesk::sys::thread::unix::cgroups

#pragma pop_macro("unix")
