// Files and directories beside the direct C calls a program would
// otherwise make: whole-file reads of many small files, metadata of many
// paths, listing a large directory, copying a large file (against a
// copy_file_range loop and cp), and building and removing a tree (against
// mkdir -p and rm -rf). Fixtures live under $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <vesk/fs.hpp>
#include <vesk/sys/fs.hpp>

#include "peers.hpp"

namespace {

using vesk::path::Path;

// The path is built from the pointer and byte count of s, so the terminating NUL is not counted.
// Callers use the result within the full expression that makes it, which keeps a temporary
// argument, such as the joined names in BM_Tree_Library, alive long enough.
Path P(const std::string& s) { return Path::new_({reinterpret_cast<const u8*>(s.data()), s.size()}); }

// An empty string here means that the base directory has not been made yet. A plain array has no
// destructor, so remove_base can still read it at exit.
char g_base[512];

// base_dir registers this only after g_base is filled, so the command does not run with an empty
// name. The single quotes keep spaces in TMPDIR from splitting the argument.
void remove_base() { (void)system(("rm -rf '" + std::string(g_base) + "'").c_str()); }

// The first call names and creates the directory and later calls return the same name. The process
// id keeps two runs at the same time apart.
std::string base_dir() {
    if (g_base[0] == 0) {
        const char* t = getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp, so process 1234 would get
        // /tmp/kelm-fs-bench-1234.
        snprintf(g_base, sizeof g_base, "%s/kelm-fs-bench-%d", t && *t ? t : "/tmp", static_cast<int>(getpid()));
        mkdir(g_base, 0755);
        atexit(remove_base);
    }
    return g_base;
}

// 10,000 files of 4 KiB, made once.
const std::vector<std::string>& small_files() {
    // The initialiser of the static runs on the first call only. Benchmarks call this function
    // before their timing loop, so making the files is not measured.
    static std::vector<std::string> files = [] {
        std::vector<std::string> v;
        std::string d = base_dir() + "/small";
        mkdir(d.c_str(), 0755);
        std::string block(4096, 'k');
        for (int i = 0; i < 10000; i++) {
            v.push_back(d + "/f" + std::to_string(i));
            int fd = open(v.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // A failed open gives -1, on which write fails too, so this one check stops the run on
            // either error or on a short write.
            if (write(fd, block.data(), block.size()) != 4096) abort();
            close(fd);
        }
        return v;
    }();
    return files;
}

// One iteration reads all the files whole and sums their lengths: 10,000 * 4,096 = 40,960,000.
// Handing the sum to DoNotOptimize keeps the reads' results in use. The rate counts files, not
// bytes.
void BM_ReadSmallFiles_Library(benchmark::State& s) {
    const auto& files = small_files();
    for (auto _ : s) {
        u64 total = 0;
        for (const auto& f : files) total += vesk::fs::read::inner(P(f)).value().len();
        benchmark::DoNotOptimize(total);
    }
    s.SetItemsProcessed(s.iterations() * static_cast<i64>(files.size()));
}

// The C side takes the size from fstat, allocates just that much, reads once and then checks for
// the end of the file.
void BM_ReadSmallFiles_C(benchmark::State& s) {
    const auto& files = small_files();
    for (auto _ : s) {
        u64 total = 0;
        for (const auto& f : files) {
            int fd = open(f.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st;
            fstat(fd, &st);
            char* buf = static_cast<char*>(malloc(static_cast<size_t>(st.st_size)));
            ssize_t n = read(fd, buf, static_cast<size_t>(st.st_size));
            // A read that fills the buffer does not show that the file has ended. This second read
            // goes to a small stack buffer, so the heap block need not grow; at the end it returns
            // 0 and n stays 4096.
            char probe[32];
            n += read(fd, probe, sizeof probe);
            close(fd);
            free(buf);
            total += static_cast<u64>(n);
        }
        benchmark::DoNotOptimize(total);
    }
    s.SetItemsProcessed(s.iterations() * static_cast<i64>(files.size()));
}

// 10^5 metadata requests over the small files.
void BM_Metadata_Library(benchmark::State& s) {
    const auto& files = small_files();
    for (auto _ : s) {
        u64 total = 0;
        // Ten rounds over 10,000 files give the 100,000 requests that SetItemsProcessed counts.
        for (int r = 0; r < 10; r++)
            for (const auto& f : files) total += vesk::sys::fs::metadata(P(f)).value().size();
        benchmark::DoNotOptimize(total);
    }
    s.SetItemsProcessed(s.iterations() * 100000);
}

void BM_Metadata_C(benchmark::State& s) {
    const auto& files = small_files();
    for (auto _ : s) {
        u64 total = 0;
        for (int r = 0; r < 10; r++)
            for (const auto& f : files) {
                struct statx sx;
                // The mask asks for the birth time besides the basic fields, which plain stat does
                // not report. Flags of 0 follow a symbolic link at the end of the path.
                statx(AT_FDCWD, f.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx);
                total += sx.stx_size;
            }
        benchmark::DoNotOptimize(total);
    }
    s.SetItemsProcessed(s.iterations() * 100000);
}

// A directory of 100,000 empty files.
const std::string& big_dir() {
    // Made on the first call and then reused, so both listing benchmarks walk the same directory
    // and neither times its creation.
    static std::string d = [] {
        std::string dir = base_dir() + "/many";
        mkdir(dir.c_str(), 0755);
        // The descriptor is closed in the statement that opens it, so the loop holds one at a time
        // and stays clear of the open-file limit.
        for (int i = 0; i < 100000; i++) close(open((dir + "/e" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644));
        return dir;
    }();
    return d;
}

void BM_ReadDir_Library(benchmark::State& s) {
    const std::string& d = big_dir();
    for (auto _ : s) {
        u64 n = 0;
        // The cast to an rvalue reference does the work of std::move: it hands the opened listing
        // to the iterator that wraps it.
        vesk::fs::ReadDir it(static_cast<vesk::sys::fs::unix::ReadDir&&>(vesk::sys::fs::read_dir(P(d)).value()));
        // An item has two layers: the option is empty at the end of the directory, and the value
        // inside it must itself be unwrapped before the name can be read. Summing name lengths
        // makes the loop look at the name of every entry.
        for (auto e = it.next(); e.is_some(); e = it.next()) n += e->value().file_name_ref().len();
        benchmark::DoNotOptimize(n);
    }
    s.SetItemsProcessed(s.iterations() * 100000);
}

void BM_ReadDir_C(benchmark::State& s) {
    const std::string& d = big_dir();
    for (auto _ : s) {
        u64 n = 0;
        DIR* dir = opendir(d.c_str());
        while (struct dirent64* e = readdir64(dir)) {
            // readdir also delivers the directory itself and its parent, which are not among the
            // 100,000 files. The test goes byte by byte up to the NUL, so ".." is skipped but a
            // name such as "..x" would pass.
            if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
            // The entry keeps its own copy of the name, as an entry value does.
            size_t len = strlen(e->d_name);
            char* copy = static_cast<char*>(malloc(len + 1));
            memcpy(copy, e->d_name, len + 1);
            // Keeps the compiler from removing the copy with its malloc/free pair.
            benchmark::DoNotOptimize(copy);
            n += len;
            free(copy);
        }
        closedir(dir);
        benchmark::DoNotOptimize(n);
    }
    s.SetItemsProcessed(s.iterations() * 100000);
}

// A 256 MiB source file.
const std::string& big_file() {
    // Written once and shared by the three copy benchmarks, which only read it.
    static std::string f = [] {
        std::string path = base_dir() + "/big";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char> chunk(1 << 20);
        for (int i = 0; i < 256; i++) {
            // j is a multiple of 512 and adds nothing to the low byte, so the stored value is i
            // itself: chunk 3 holds 3 at offsets 0, 512, 1024 and so on, with zeros between. The
            // chunks thus differ from one another.
            for (size_t j = 0; j < chunk.size(); j += 512) chunk[j] = static_cast<char>(i + j);
            if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) abort();
        }
        // On disk before timing starts: the first benchmark must not pay
        // for the fixture's write-back.
        fsync(fd);
        close(fd);
        return path;
    }();
    return f;
}

// The destination keeps its name across iterations, so from the second one on the copy meets an
// existing file.
void BM_Copy256MiB_Library(benchmark::State& s) {
    const std::string& src = big_file();
    std::string dst = base_dir() + "/copy-lib";
    for (auto _ : s) benchmark::DoNotOptimize(vesk::sys::fs::copy(P(src), P(dst)).value());
    // The 64-bit 256 shifted by 20 gives 268,435,456 bytes for one copy.
    s.SetBytesProcessed(s.iterations() * (i64{256} << 20));
}

void BM_Copy256MiB_CopyFileRangeLoop(benchmark::State& s) {
    const std::string& src = big_file();
    std::string dst = base_dir() + "/copy-c";
    for (auto _ : s) {
        int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
        // O_TRUNC empties the copy left by the previous iteration, so each pass writes the file
        // from the start.
        int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ssize_t n;
        // With null offsets the kernel uses and advances the two file positions, so the call can
        // simply be repeated. One call asks for up to 1 GiB, more than the file holds, but may
        // copy less; a return of 0 marks the end of the source.
        while ((n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0)) > 0) {
        }
        close(out);
        close(in);
    }
    s.SetBytesProcessed(s.iterations() * (i64{256} << 20));
}

void BM_Copy256MiB_Cp(benchmark::State& s) {
    const std::string& src = big_file();
    // --reflink=never makes cp copy the data instead of sharing blocks with the source. The time
    // measured also covers starting a shell and cp.
    std::string cmd = "cp --reflink=never '" + src + "' '" + base_dir() + "/copy-cp'";
    for (auto _ : s)
        if (system(cmd.c_str()) != 0) abort();
    s.SetBytesProcessed(s.iterations() * (i64{256} << 20));
}

// A tree of 10,000 directories: 100 with 99 children each.
void make_tree_c(const std::string& root) {
    // mkdir creates only the last component of a path, so the order must be root, then d0, then
    // d0/e0 to d0/e98, and so on.
    mkdir(root.c_str(), 0755);
    for (int i = 0; i < 100; i++) {
        std::string a = root + "/d" + std::to_string(i);
        mkdir(a.c_str(), 0755);
        for (int j = 0; j < 99; j++) mkdir((a + "/e" + std::to_string(j)).c_str(), 0755);
    }
}

void BM_Tree_Library(benchmark::State& s) {
    std::string root = base_dir() + "/tree-lib";
    vesk::fs::DirBuilder b;
    // With this set, only the deepest directories need to be named: the first call, for d0/e0,
    // also makes the root and d0.
    b.recursive = true;
    for (auto _ : s) {
        for (int i = 0; i < 100; i++)
            for (int j = 0; j < 99; j++)
                (void)b._create(P(root + "/d" + std::to_string(i) + "/e" + std::to_string(j)));
        // Removal is part of the measured work, and it also lets the next iteration start without
        // a tree.
        if (vesk::sys::fs::remove_dir_all(P(root)).is_err()) abort();
    }
    // 100 parents and 100 * 99 = 9,900 children make 10,000; the root is left out of the count.
    s.SetItemsProcessed(s.iterations() * 10000);
}

// Building uses direct mkdir calls in this process, while removal starts a shell and rm, whose
// start-up is timed too.
void BM_Tree_MkdirThenRmRf(benchmark::State& s) {
    std::string root = base_dir() + "/tree-c";
    std::string rm = "rm -rf '" + root + "'";
    for (auto _ : s) {
        make_tree_c(root);
        if (system(rm.c_str()) != 0) abort();
    }
    s.SetItemsProcessed(s.iterations() * 10000);
}

// Builds the tree just as BM_Tree_MkdirThenRmRf does, so the two differ only in how they remove
// it.
void BM_Tree_MkdirThenRemoveDirAll(benchmark::State& s) {
    std::string root = base_dir() + "/tree-c2";
    for (auto _ : s) {
        make_tree_c(root);
        if (vesk::sys::fs::remove_dir_all(P(root)).is_err()) abort();
    }
    s.SetItemsProcessed(s.iterations() * 10000);
}

}  // namespace

BENCHMARK(BM_ReadSmallFiles_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSmallFiles_C)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Metadata_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Metadata_C)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDir_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDir_C)->Unit(benchmark::kMillisecond);
// The count is fixed because one iteration moves 256 MiB: five of them already write 1.25 GiB.
BENCHMARK(BM_Copy256MiB_Library)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Copy256MiB_CopyFileRangeLoop)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Copy256MiB_Cp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Tree_Library)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Tree_MkdirThenRmRf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Tree_MkdirThenRemoveDirAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// The strings repeat the names of the functions registered above, so renaming a benchmark means
// changing its entry here. A library benchmark may appear with several peers.
const bench_peers::Pairs PEERS{
    {"BM_ReadSmallFiles_Library", "BM_ReadSmallFiles_C"},
    {"BM_Metadata_Library", "BM_Metadata_C"},
    {"BM_ReadDir_Library", "BM_ReadDir_C"},
    {"BM_Copy256MiB_Library", "BM_Copy256MiB_CopyFileRangeLoop"},
    {"BM_Copy256MiB_Library", "BM_Copy256MiB_Cp"},
    {"BM_Tree_Library", "BM_Tree_MkdirThenRmRf"},
};
