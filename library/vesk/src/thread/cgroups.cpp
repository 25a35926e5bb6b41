// The control-group reader keeps the platform's names but lives among the
// thread services: it reads files through vesk's file and buffered readers,
// which the platform layer does not use.
#include <vesk/sys/thread/unix/cgroups.hpp>

#include <alloc/vec.hpp>
#include <core/num/int_parse.hpp>
#include <core/str.hpp>
#include <core/str/converts.hpp>
#include <vesk/fs.hpp>
#include <vesk/io/buffered/bufreader.hpp>
#include <vesk/sys/fs.hpp>

namespace vesk::sys::thread::unix::cgroups {

const Roots SYSTEM_ROOTS{"/proc/self/cgroup", "/proc/self/mountinfo", "/sys/fs/cgroup", "/sys/fs/cgroup/cpu",
                         "/sys/fs/cgroup/cpu,cpuacct"};

namespace {

using ::alloc::string::String;
using ::alloc::vec::Vec;
using ::core::Slice;
using ::core::option::None;
using ::core::option::Option;
using ::vesk::path::Path;
using ::vesk::path::PathBuf;

constexpr usize NO_QUOTA = ~usize{0};

enum class Version { V1, V2 };

// A piece of a byte range, split at `sep`: the part before it, and the rest
// after it (none when `sep` does not occur).
struct Cut {
    Slice<u8> head;
    Option<Slice<u8>> tail;
};
Cut cut(Slice<u8> s, u8 sep) {
    for (usize i = 0; i < s.len; i++)
        if (s.ptr[i] == sep) return {{s.ptr, i}, Slice<u8>{s.ptr + i + 1, s.len - i - 1}};
    return {s, None};
}

bool eq(Slice<u8> s, const char* t) {
    usize n = __builtin_strlen(t);
    return s.len == n && __builtin_memcmp(s.ptr, t, n) == 0;
}

bool is_space(u8 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

Slice<u8> trim(Slice<u8> s) {
    while (s.len > 0 && is_space(s.ptr[0])) s = {s.ptr + 1, s.len - 1};
    while (s.len > 0 && is_space(s.ptr[s.len - 1])) s.len--;
    return s;
}

// True when one of the `,`-separated items is exactly `name`.
bool lists(Slice<u8> items, const char* name) {
    for (;;) {
        Cut c = cut(items, ',');
        if (eq(c.head, name)) return true;
        if (!c.tail) return false;
        items = *c.tail;
    }
}

// Unsigned decimal (an optional '+', digits, no overflow).
Option<usize> parse_usize(Slice<u8> s) {
    auto r = ::core::str::traits::FromStr<usize>::from_str(::core::Str(s.ptr, s.len));
    if (r.is_err()) return None;
    return r.value();
}

Path path_of(const char* s) { return Path::from_str(s); }
Path path_of(Slice<u8> s) { return Path::new_(s); }

bool has_metadata(const PathBuf& p) { return ::vesk::sys::fs::metadata(p.as_path()).is_ok(); }

// The file's text, appended to `buf` (cleared first); false on any failure.
bool read_text(Path p, String& buf) {
    buf.clear();
    auto f = ::vesk::fs::File::open(p);
    if (f.is_err()) return false;
    return f.value().read_to_string(buf).is_ok();
}

struct Found {
    PathBuf group;
    Version version;
};

// One line of /proc/self/cgroup: "hierarchy:controllers:path".
void fold_line(Slice<u8> line, Option<Found>& found) {
    Cut first = cut(line, ':');
    if (!first.tail) return;
    Cut second = cut(*first.tail, ':');
    Slice<u8> controllers = second.head;
    // The path may itself contain ':'; an empty path counts as none.
    Option<Slice<u8>> path = second.tail;
    if (path && path->len == 0) path = None;
    auto stored = [&](Version v) -> Option<Found> {
        if (!path) return None;
        Slice<u8> p{path->ptr + 1, path->len - 1};  // without its leading '/'
        return Found{path_of(p).to_path_buf(), v};
    };
    if (controllers.len == 0) {
        if (!found) found = stored(Version::V2);
        return;
    }
    if (!::core::str::converts::from_utf8(controllers).is_ok() || !lists(controllers, "cpu")) return;
    // A cpu line replaces what came before, also a V2 line.
    found = stored(Version::V1);
}

usize quota_v2(Path group, const Roots& roots) {
    PathBuf path = PathBuf::with_capacity(128);
    path._push(path_of(roots.cgroup_root));
    path._push(group);
    path._push(path_of("cgroup.controllers"));
    if (!has_metadata(path)) return NO_QUOTA;  // not a version 2 hierarchy
    path.pop();
    usize quota = NO_QUOTA;
    String text = String::with_capacity(20);
    while (path.as_path()._starts_with(path_of(roots.cgroup_root))) {
        path._push(path_of("cpu.max"));
        if (read_text(path.as_path(), text)) {
            Slice<u8> all{text.as_str().ptr, text.len()};
            if (all.len == 0) break;  // no line: stop the walk
            Slice<u8> first = cut(all, '\n').head;
            if (first.len > 0 && first.ptr[first.len - 1] == '\r') first.len--;
            Cut fields = cut(first, ' ');
            if (!fields.tail) break;  // no period: stop, keeping what was found
            Option<usize> limit = parse_usize(fields.head);
            Option<usize> period = parse_usize(cut(*fields.tail, ' ').head);
            if (limit && period && *period > 0) {
                usize q = *limit / *period;
                if (q < quota) quota = q;
            }
        }
        path.pop();
        path.pop();
    }
    return quota;
}

// A limit file of the directory in `path`: its trimmed decimal value.
Option<usize> read_limit(PathBuf& path, String& text, const char* name) {
    path._push(path_of(name));
    bool ok = read_text(path.as_path(), text);
    path.pop();
    if (!ok) return None;
    Slice<u8> t = trim(Slice<u8>{text.as_str().ptr, text.len()});
    return parse_usize(t);
}

usize quota_v1(Path group, const Roots& roots) {
    PathBuf path = PathBuf::with_capacity(128);
    Option<String> mount;
    const char* fixed[] = {roots.v1_cpu, roots.v1_cpu_cpuacct};
    for (const char* m : fixed) {
        path.as_mut_vec().clear();
        path._push(path_of(m));
        path._push(group);
        if (has_metadata(path)) {
            mount = String::from(::core::Str(m, __builtin_strlen(m)));
            break;
        }
    }
    if (!mount) {
        Option<MountPoint> mp = find_mountpoint(group, roots);
        if (!mp) return NO_QUOTA;
        path.as_mut_vec().clear();
        path._push(path_of(Slice<u8>{mp->mount.as_str().ptr, mp->mount.len()}));
        path._push(mp->group.as_path());
        if (!has_metadata(path)) return NO_QUOTA;
        mount = static_cast<String&&>(mp->mount);
    }
    Path mount_path = path_of(Slice<u8>{mount->as_str().ptr, mount->len()});
    usize quota = NO_QUOTA;
    String text = String::with_capacity(20);
    while (path.as_path()._starts_with(mount_path)) {
        Option<usize> q = read_limit(path, text, "cpu.cfs_quota_us");
        Option<usize> p = read_limit(path, text, "cpu.cfs_period_us");
        if (q && p && *p > 0 && *q / *p < quota) quota = *q / *p;
        path.pop();
    }
    return quota;
}

}  // namespace

Option<MountPoint> find_mountpoint(Path group, const Roots& roots) {
    auto f = ::vesk::fs::File::open(path_of(roots.proc_self_mountinfo));
    if (f.is_err()) return None;
    ::vesk::io::buffered::bufreader::BufReader<::vesk::fs::File> reader(8192, static_cast<::vesk::fs::File&&>(f.value()));
    String line = String::with_capacity(256);
    for (;;) {
        line.clear();
        auto r = reader.read_line(line);
        if (r.is_err() || r.value() == 0) return None;
        // Fields: id parent major:minor root mount-point options ... - type source super-options
        Slice<u8> rest = trim(Slice<u8>{line.as_str().ptr, line.len()});
        // The first five pieces and the last three (the type is the third from
        // the end, the super options the last).
        Slice<u8> head[5], tail[3];
        usize n = 0;
        for (;;) {
            Cut c = cut(rest, ' ');
            if (n < 5) head[n] = c.head;
            tail[n % 3] = c.head;
            n++;
            if (!c.tail) break;
            rest = *c.tail;
        }
        if (n < 5) return None;
        Slice<u8> root = head[3], mount = head[4], super_opts = tail[(n - 1) % 3], fstype = tail[(n - 3) % 3];
        if (!eq(fstype, "cgroup") || !lists(super_opts, "cpu")) continue;
        if (root.len == 0 || root.ptr[0] != '/') return None;
        Path root_rel = path_of(Slice<u8>{root.ptr + 1, root.len - 1});
        if (!group._starts_with(root_rel)) continue;  // a bind mount of another subtree
        auto rel = group._strip_prefix(root_rel);
        if (rel.is_err()) continue;
        return MountPoint{String::from(::core::Str(mount.ptr, mount.len)), rel.value().to_path_buf()};
    }
}

usize quota(const Roots& roots) {
    auto f = ::vesk::fs::File::open(path_of(roots.proc_self_cgroup));
    if (f.is_err()) return NO_QUOTA;
    Vec<u8> bytes = Vec<u8>::with_capacity(128);
    if (f.value().read_to_end(bytes).is_err()) return NO_QUOTA;
    Option<Found> found;
    Slice<u8> rest{bytes.as_ptr(), bytes.len()};
    for (;;) {
        Cut c = cut(rest, '\n');
        if (c.head.len != 0) fold_line(c.head, found);
        if (!c.tail) break;
        rest = *c.tail;
    }
    if (!found) return NO_QUOTA;
    Path group = found->group.as_path();
    return found->version == Version::V1 ? quota_v1(group, roots) : quota_v2(group, roots);
}

}  // namespace vesk::sys::thread::unix::cgroups
