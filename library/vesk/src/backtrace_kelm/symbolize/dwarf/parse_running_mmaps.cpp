/*
 * Parses the kernel's list of memory mappings into entries with a range, a file offset and a
 * pathname. read_maps loads the text and cuts it at newlines, and from_str takes each line apart.
 * One malformed line discards the entire list, so callers never see a partial one.
 */
#include <vesk/backtrace_kelm/symbolize/dwarf/parse_running_mmaps.hpp>

#include <core/num/int_parse.hpp>
#include <vesk/fs.hpp>

namespace vesk::backtrace_kelm::symbolize::dwarf::parse_running_mmaps {

using core::result::Err;
using core::result::Result;

namespace {

core::Str invalid() { return core::Str("invalid map entry"); }

bool is_ascii_whitespace(u8 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool hex(core::Slice<u8> field, u64* out) {
    auto r = core::num::from_ascii_radix<u64>(field, 16, KELM_HERE());
    if (r.is_err()) return false;
    *out = r.value();
    return true;
}

}  // namespace

Result<MapsEntry, core::Str> MapsEntry::from_str(core::Str line) {
    const u8* s = line.ptr;
    usize n = line.len, i = 0;
    while (i < n && s[i] == ' ') i++;
    if (i == n) return Err(invalid());
    // Four fields each followed by a run of spaces and more text.
    core::Slice<u8> fields[4];
    // Range, permissions, offset and device, in that order; only the range and the offset are
    // interpreted later, the other two need only be present.
    for (auto& f : fields) {
        usize start = i;
        while (i < n && s[i] != ' ') i++;
        if (i == start || i == n) return Err(invalid());
        f = {s + start, i - start};
        while (i < n && s[i] == ' ') i++;
        if (i == n) return Err(invalid());
    }
    // The inode, then one space and the pathname without its leading
    // whitespace; the rest, spaces included, belongs to the pathname.
    usize inode = i;
    while (i < n && s[i] != ' ') i++;
    if (i == inode) return Err(invalid());
    // Stays empty when the line ends with the inode, as it can for an anonymous mapping.
    core::Slice<u8> path{s + n, 0};
    if (i < n) {
        i++;
        while (i < n && is_ascii_whitespace(s[i])) i++;
        path = {s + i, n - i};
    }
    core::Slice<u8> range = fields[0];
    usize dash = 0;
    while (dash < range.len && range.ptr[dash] != '-') dash++;
    if (dash == range.len) return Err(invalid());
    u64 start, end, offset;
    // "00400000-0040b000" splits at the dash into start 0x400000 and end 0x40b000; an empty or
    // non-hexadecimal half rejects the line.
    if (!hex({range.ptr, dash}, &start) || !hex({range.ptr + dash + 1, range.len - dash - 1}, &end) ||
        !hex(fields[2], &offset))
        return Err(invalid());
    return MapsEntry{vesk::ffi::os_str::OsString::from_vec(::alloc::vec::Vec<u8>::to_vec(path)), usize(start),
                     usize(end), offset};
}

core::option::Option<::alloc::vec::Vec<MapsEntry>> read_maps() {
    auto text = vesk::fs::read_to_string::inner(vesk::path::Path::from_str("/proc/self/maps"));
    if (text.is_err()) return core::option::None;
    core::Str t = text.value().as_str();
    ::alloc::vec::Vec<MapsEntry> out;
    usize start = 0;
    for (usize i = 0; i < t.len; i++) {
        // An entry is made only at a newline, so text after the last one is ignored.
        if (t.ptr[i] != '\n') continue;
        auto e = MapsEntry::from_str(core::Str(t.ptr + start, i - start));
        if (e.is_err()) return core::option::None;
        out.push(static_cast<MapsEntry&&>(e.value()));
        start = i + 1;
    }
    return out;
}

}  // namespace vesk::backtrace_kelm::symbolize::dwarf::parse_running_mmaps
