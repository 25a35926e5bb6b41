// Files and paths: lexical path operations, a small directory tree made,
// written, copied, listed and removed again.
#include <unistd.h>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>
#include <vesk/fs.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/path.hpp>

using core::fmt::format_args;
using vesk::io::stdio::_print;
using vesk::path::Path;

void tour_fs() {
    // The doubled slash and the "." give the component parser something to deal with. The path is
    // handled as text, so it need not exist.
    Path src = Path::from_str("/srv//data/./report.tar.gz");
    _print(format_args<"{:?} has the components {:?}\n">(src, src.components()));
    _print(format_args<"parent {:?}, stem {:?}, extension {:?}\n">(*src.parent(), *src.file_stem(),
                                                                    *src.extension()));
    _print(format_args<"normalised: {:?}\n">(Path::from_str("a/b/../c").normalize_lexically().value()));

    // The process id in the name keeps tours running at the same time out of each other's
    // directories.
    auto base = alloc::fmt::format::format_inner(format_args<"/tmp/kelm-tour-{}">(static_cast<i64>(getpid())));
    Path root = Path::new_(base.as_bytes());
    vesk::path::PathBuf deep = root._join(Path::from_str("x/y"));
    vesk::fs::DirBuilder b;
    // Neither the root nor x exists yet, so creating x/y needs the missing parents made as well.
    b.recursive = true;
    if (b._create(deep.as_path()).is_err()) return;
    vesk::path::PathBuf file = deep.as_path()._join(Path::from_str("note.txt"));
    (void)vesk::fs::write::inner(file.as_path(), Path::from_str("written by the tour\n").as_bytes());
    // The text written is 20 bytes with its newline, which is the size to expect here and for the
    // copy.
    auto meta = vesk::fs::File::open(file.as_path()).value().metadata();
    _print(format_args<"wrote {} bytes\n">(meta.value().len()));
    auto copied = vesk::sys::fs::copy(file.as_path(), root._join(Path::from_str("copy.txt")).as_path());
    _print(format_args<"copied {} bytes\n">(copied.value()));
    auto text = vesk::fs::read_to_string::inner(root._join(Path::from_str("copy.txt")).as_path());
    _print(format_args<"the copy says {:?}\n">(text.value().as_str()));
    u64 entries = 0;
    // The cast moves the system-level listing into the wrapper that the loop reads from.
    vesk::fs::ReadDir list(static_cast<vesk::sys::fs::unix::ReadDir&&>(vesk::sys::fs::read_dir(root).value()));
    // The top level holds the directory x and copy.txt; note.txt lies deeper and is not counted.
    for (auto e = list.next(); e.is_some(); e = list.next()) entries++;
    // The tree is removed while the arguments of this print are evaluated, so dropping the print
    // would leave it in /tmp.
    _print(format_args<"{} entries at the top, removed: {}\n">(entries, vesk::sys::fs::remove_dir_all(root).is_ok()));
}
