#include <vesk_detect/detect/auxvec.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <alloc/vec.hpp>

namespace vesk_detect::detect::auxvec {

namespace {

constexpr usize READ_CHUNK = 4096;

// The whole file, or false when it cannot be opened or read. Plain open,
// read-only and not close-on-exec; EINTR is not retried.
bool read_file(const char* path, ::alloc::vec::Vec<u8>& out) {
    // A NUL-terminated copy on the heap, as every path handed to the C
    // library is built.
    usize n = __builtin_strlen(path);
    ::alloc::vec::Vec<u8> cpath = ::alloc::vec::Vec<u8>::with_capacity(n + 1);
    for (usize i = 0; i < n; i++) cpath.push(static_cast<u8>(path[i]));
    cpath.push(0);
    int fd = ::open(reinterpret_cast<const char*>(cpath.as_ptr()), O_RDONLY);
    if (fd == -1) return false;
    bool ok = true;
    for (;;) {
        if (out.capacity() - out.len() < READ_CHUNK) out.reserve(READ_CHUNK);
        ssize_t r = ::read(fd, out.as_mut_ptr() + out.len(), out.capacity() - out.len());
        if (r == 0) break;
        if (r < 0) {
            ok = false;
            break;
        }
        out.set_len(out.len() + static_cast<usize>(r));
    }
    ::close(fd);
    return ok;
}

}  // namespace

AuxVec parse_auxv(const u8* bytes, usize len) {
    // Whole words plus one zero word, so that a trailing partial or missing
    // word reads as 0.
    usize words = len / 8 + 1;
    ::alloc::vec::Vec<u64> w = ::alloc::vec::Vec<u64>::with_capacity(words);
    for (usize i = 0; i < words; i++) w.push(0);
    __builtin_memcpy(w.as_mut_ptr(), bytes, len);
    AuxVec v{0, 0};
    bool found = false;
    // A lone key in the last word has no value word: the walk stops there.
    for (usize i = 0; i + 1 < words; i += 2) {
        u64 key = w.as_ptr()[i], value = w.as_ptr()[i + 1];
        if (key == 0) break;
        if (key == AT_HWCAP_KEY) {
            v.hwcap = value;
            found = true;
        } else if (key == AT_HWCAP2_KEY) {
            v.hwcap2 = value;
        }
    }
    if (!found) return AuxVec{0, 0};
    return v;
}

AuxVec auxv(unsigned long (*getauxval_fn)(unsigned long), const char* auxv_path) {
    AuxVec v{getauxval_fn(AT_HWCAP_KEY), getauxval_fn(AT_HWCAP2_KEY)};
    if (v.hwcap != 0 || v.hwcap2 != 0) return v;
    ::alloc::vec::Vec<u8> bytes;
    if (!read_file(auxv_path, bytes)) return AuxVec{0, 0};
    return parse_auxv(bytes.as_ptr(), bytes.len());
}

}  // namespace vesk_detect::detect::auxvec
