/*
 * Implements the standard streams in layers: stateless platform operations on the descriptors,
 * wrappers that absorb EBADF, and locked handles over process-wide objects. A print first offers
 * its text to the calling thread's capture sink, and otherwise formats it piece by piece into the
 * locked stream. Output and input objects are created on first use, while the standard error
 * object is statically initialised. At exit, cleanup replaces the output writer with an unbuffered
 * one, so it has to run after the output that is meant to be buffered.
 */
#include <vesk/io/stdio.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/fmt.hpp>
#include <core/panicking.hpp>

// ---------------------------------------------------------------- the platform streams

// The operations the platform streams build from their single calls: the
// shared algorithms of vesk::io over descriptors 0, 1 and 2.
namespace vesk::sys::stdio::unix {

namespace {

using ::vesk::io::BorrowedBuf;

// The platform streams hold no state, so these callbacks ignore their context pointer and build a
// fresh handle per call; that is why nullptr is passed as context throughout this section.
Result<usize> stdin_read(void*, SliceMut<u8> b) { return Stdin{}.read(b); }
Result<usize> stdin_read_to_end(void*, Vec<u8>& b) { return Stdin{}.read_to_end(b); }

template <i32 FD>
Result<usize> out_write(void*, Slice<u8> b) { return OutputStream<FD>{}.write(b); }
template <i32 FD>
Result<usize> out_write_vectored(void*, Slice<IoSlice> b) { return OutputStream<FD>{}.write_vectored(b); }
template <i32 FD>
Result<Unit> out_write_all(void*, Slice<u8> b) { return ::vesk::io::default_write_all(nullptr, &out_write<FD>, b); }
template <i32 FD>
Result<Unit> out_write_all_vectored(SliceMut<IoSlice> b) {
    return ::vesk::io::default_write_all_vectored(nullptr, &out_write_vectored<FD>, b);
}
// Formatting is stacked on the functions above: each formatted piece goes to out_write_all, which
// in turn is driven by out_write on the descriptor.
template <i32 FD>
Result<Unit> out_write_fmt(::core::fmt::Arguments a) {
    return ::vesk::io::default_write_fmt::write_fmt(nullptr, &out_write_all<FD>, a);
}

}  // namespace

Result<usize> Stdin::read_to_end(Vec<u8>& buf) const {
    return ::vesk::io::default_read_to_end(nullptr, &stdin_read, buf, ::core::option::None);
}
Result<Unit> Stdin::read_exact(SliceMut<u8> buf) const {
    return ::vesk::io::default_read_exact(nullptr, &stdin_read, buf);
}
Result<Unit> Stdin::read_buf_exact(BorrowedBuf& cursor) const {
    return ::vesk::io::default_read_buf_exact(
        nullptr, [](void*, BorrowedBuf& c) { return Stdin{}.read_buf(c); }, cursor);
}
// Uses the read-to-end callback rather than the single read, so the shared string routine gets the
// whole input from one callback.
Result<usize> Stdin::read_to_string(String& buf) const {
    return ::vesk::io::default_read_to_string(nullptr, &stdin_read_to_end, buf);
}

Result<Unit> Stdout::write_all(Slice<u8> b) const { return out_write_all<STDOUT_FD>(nullptr, b); }
Result<Unit> Stdout::write_all_vectored(SliceMut<IoSlice> b) const { return out_write_all_vectored<STDOUT_FD>(b); }
Result<Unit> Stdout::write_fmt(::core::fmt::Arguments a) const { return out_write_fmt<STDOUT_FD>(a); }
Result<Unit> Stderr::write_all(Slice<u8> b) const { return out_write_all<STDERR_FD>(nullptr, b); }
Result<Unit> Stderr::write_all_vectored(SliceMut<IoSlice> b) const { return out_write_all_vectored<STDERR_FD>(b); }
Result<Unit> Stderr::write_fmt(::core::fmt::Arguments a) const { return out_write_fmt<STDERR_FD>(a); }

}  // namespace vesk::sys::stdio::unix

namespace vesk::io::stdio {

using ::core::result::Err;
using ::vesk::sys::stdio::unix::is_ebadf;
namespace plat = ::vesk::sys::stdio::unix;

// ---------------------------------------------------------------- raw wrappers

namespace {

// Replaces an EBADF error by the given success value and passes every other result through, so
// real I/O errors still reach the caller.
template <class T>
Result<T> ebadf_as(Result<T> r, T value) {
    if (r.is_err() && is_ebadf(r.error())) return value;
    return r;
}

}  // namespace

// Zero bytes read is how a reader signals its end, so a closed descriptor 0 looks like empty
// input.
Result<usize> StdinRaw::read(SliceMut<u8> buf) const { return ebadf_as(plat::Stdin{}.read(buf), usize{0}); }
Result<usize> StdinRaw::read_vectored(SliceMut<IoSliceMut> bufs) const {
    return ebadf_as(plat::Stdin{}.read_vectored(bufs), usize{0});
}
Result<Unit> StdinRaw::read_buf(BorrowedBuf& cursor) const {
    return ebadf_as(plat::Stdin{}.read_buf(cursor), Unit{});
}
Result<usize> StdinRaw::read_to_end(Vec<u8>& buf) const {
    return ebadf_as(plat::Stdin{}.read_to_end(buf), usize{0});
}
Result<usize> StdinRaw::read_to_string(String& buf) const {
    return ebadf_as(plat::Stdin{}.read_to_string(buf), usize{0});
}
// An exact read has no success value to offer when the input is closed, because the buffer would
// remain unfilled. EBADF therefore becomes the error of an input that ended too early.
Result<Unit> StdinRaw::read_exact(SliceMut<u8> buf) const {
    Result<Unit> r = plat::Stdin{}.read_exact(buf);
    if (r.is_err() && is_ebadf(r.error())) return Err(Error::from_static(&error::UNEXPECTED_EOF));
    return r;
}
// Follows read_exact: claiming success here would leave the cursor short of what the caller asked
// for.
Result<Unit> StdinRaw::read_buf_exact(BorrowedBuf& cursor) const {
    Result<Unit> r = plat::Stdin{}.read_buf_exact(cursor);
    if (r.is_err() && is_ebadf(r.error())) return Err(Error::from_static(&error::UNEXPECTED_EOF));
    return r;
}

// On EBADF the claimed count has to cover the whole request, or a caller that loops until
// everything is written would see a short write. Slices of 3, 0 and 5 bytes report 8.
template <i32 FD>
Result<usize> StdOutputRaw<FD>::write_vectored(Slice<IoSlice> bufs) const {
    Result<usize> r = plat::OutputStream<FD>{}.write_vectored(bufs);
    if (r.is_err() && is_ebadf(r.error())) {
        // Every slice counts, those beyond the 1024 passed included.
        usize total = 0;
        for (usize i = 0; i < bufs.len; i++) total += bufs[i].len;
        return total;
    }
    return r;
}
template <i32 FD>
Result<Unit> StdOutputRaw<FD>::write_all_vectored(SliceMut<IoSlice> bufs) const {
    // The shared loop may already have written some slices when EBADF arrives; the result is plain
    // success either way.
    return ebadf_as(plat::OutputStream<FD>{}.write_all_vectored(bufs), Unit{});
}
template <i32 FD>
Result<Unit> StdOutputRaw<FD>::write_fmt(::core::fmt::Arguments args) const {
    return ebadf_as(plat::OutputStream<FD>{}.write_fmt(args), Unit{});
}

// The header declares these two instantiations extern, so the out-of-line members above are
// emitted here and other sources link to them.
template struct StdOutputRaw<1>;
template struct StdOutputRaw<2>;
}  // namespace vesk::io::stdio
// The namespace is closed around this line because an explicit instantiation must stand in a
// namespace that encloses its template, and the shared pointer belongs to alloc::sync.
template void ::vesk::io::stdio::LocalStream::drop_slow();
namespace vesk::io::stdio {

// ---------------------------------------------------------------- process-wide objects

constinit ::vesk::sync::once_lock::OnceLock<Leaked<StdoutInner>> STDOUT_CELL;
// Both cells are constinit, so they are usable from any static constructor whatever the
// initialisation order; only the first use builds the contents.
constinit ::vesk::sync::once_lock::OnceLock<Leaked<StdinInner>> STDIN_CELL;

namespace stderr {
// Needs no once-cell: there is no buffer to allocate, so the whole object can be a constant
// initialiser.
constinit StderrInner INSTANCE{};
}  // namespace stderr

namespace {

// The capacity is a parameter because there are two creators: stdout() passes
// STDOUT_BUFFER_CAPACITY and cleanup() passes 0. Leaked cannot be copied, so the value has to be
// returned as a temporary that is built directly in its destination.
Leaked<StdoutInner> make_stdout(usize capacity) { return Leaked<StdoutInner>(StdoutWriter(capacity, StdoutRaw{})); }

Leaked<StdinInner> make_stdin() { return Leaked<StdinInner>(IO_CHUNK_SIZE, StdinRaw{}); }

}  // namespace

Stdout stdout() {
    // If cleanup() filled the cell first, this closure does not run and the handle refers to the
    // unbuffered writer.
    const Leaked<StdoutInner>& v = STDOUT_CELL.get_or_init([] { return make_stdout(STDOUT_BUFFER_CAPACITY); });
    // The cell hands out a const reference, but locking and writing need a mutable pointer. The
    // pointer stays valid for the rest of the process because Leaked never destroys its contents.
    return Stdout(const_cast<Leaked<StdoutInner>&>(v).get());
}

Stdin stdin() {
    const Leaked<StdinInner>& v = STDIN_CELL.get_or_init([] { return make_stdin(); });
    return Stdin(const_cast<Leaked<StdinInner>&>(v).get());
}

// ---------------------------------------------------------------- standard output

StdoutLock::StdoutLock(StdoutInner* l) : guard_(l->lock()) {}

// Each primitive borrows the cell for its own duration only.
Result<usize> StdoutLock::write(Slice<u8> buf) { return cell().borrow_mut(KELM_HERE())->write(buf); }
Result<usize> StdoutLock::write_vectored(Slice<IoSlice> bufs) {
    return cell().borrow_mut(KELM_HERE())->write_vectored(bufs);
}
// Pushes out the buffered bytes directly; the raw stream beneath has a flush that does nothing, so
// it is not called.
Result<Unit> StdoutLock::flush() { return cell().borrow_mut(KELM_HERE())->get_buf_writer().flush_buf(); }
Result<Unit> StdoutLock::write_all(Slice<u8> buf) { return cell().borrow_mut(KELM_HERE())->write_all(buf); }
Result<Unit> StdoutLock::write_all_vectored(SliceMut<IoSlice> bufs) {
    // The borrow is named so that it outlives the whole loop below, which keeps a raw pointer to
    // the writer. That is acceptable here because the slices are already bytes and no formatting
    // code runs meanwhile.
    auto w = cell().borrow_mut(KELM_HERE());
    return default_write_all_vectored(
        &*w, [](void* s, Slice<IoSlice> b) { return static_cast<StdoutWriter*>(s)->write_vectored(b); }, bufs);
}
namespace {

// The shared format adapter over a standard-output lock: each piece is one
// write_all on the writer, in a cell borrow of its own. The piece writer is
// a direct call, so the borrow and the line writer's short-piece path are
// inlined into the sink.
Result<Unit> stdout_write_fmt(::core::cell::RefCell<StdoutWriter>& cell, ::core::fmt::Arguments args) {
    // The context is the cell, not the writer, so that no borrow is open between pieces, when
    // argument formatting code runs.
    return default_write_fmt::write_fmt_with(
        &cell,
        [](void* c, Slice<u8> b) {
            // The temporary borrow ends with this call. If it were held across pieces, a nested
            // print to standard output from a Display routine would find the cell borrowed and
            // panic.
            return static_cast<::core::cell::RefCell<StdoutWriter>*>(c)->borrow_mut(KELM_HERE())->write_all(b);
        },
        args);
}

}  // namespace

Result<Unit> StdoutLock::write_fmt(::core::fmt::Arguments args) { return stdout_write_fmt(cell(), args); }

// Each of these handle methods locks for one call only, so output from another thread may fall
// between two calls but not inside one. Callers needing several calls kept together should hold a
// StdoutLock.
Result<usize> Stdout::write(Slice<u8> buf) const { return lock().write(buf); }
Result<usize> Stdout::write_vectored(Slice<IoSlice> bufs) const { return lock().write_vectored(bufs); }
Result<Unit> Stdout::flush() const { return lock().flush(); }
Result<Unit> Stdout::write_all(Slice<u8> buf) const { return lock().write_all(buf); }
Result<Unit> Stdout::write_all_vectored(SliceMut<IoSlice> bufs) const { return lock().write_all_vectored(bufs); }
Result<Unit> Stdout::write_fmt(::core::fmt::Arguments args) const {
    // Named so that the lock lasts until the return; an unnamed guard would be released at once
    // and let other threads write between the pieces.
    auto guard = inner_->lock();
    return stdout_write_fmt(inner_->data, args);
}

// ---------------------------------------------------------------- standard error

StderrLock::StderrLock(StderrInner* l) : guard_(l->lock()) {}

Result<usize> StderrLock::write(Slice<u8> buf) { return cell().borrow_mut(KELM_HERE())->write(buf); }
Result<usize> StderrLock::write_vectored(Slice<IoSlice> bufs) {
    return cell().borrow_mut(KELM_HERE())->write_vectored(bufs);
}
// Borrowing panics if the cell is in use; the temporary is released at the end of its statement.
Result<Unit> StderrLock::flush() {
    (void)cell().borrow_mut(KELM_HERE());
    return Unit{};
}
Result<Unit> StderrLock::write_all(Slice<u8> buf) { return cell().borrow_mut(KELM_HERE())->write_all(buf); }
Result<Unit> StderrLock::write_all_vectored(SliceMut<IoSlice> bufs) {
    return cell().borrow_mut(KELM_HERE())->write_all_vectored(bufs);
}
Result<Unit> StderrLock::write_fmt(::core::fmt::Arguments args) {
    // Pieces go through this lock's own write_all, so each one takes and releases the cell borrow
    // by itself, as on standard output.
    return default_write_fmt::write_fmt(
        this, [](void* s, Slice<u8> b) { return static_cast<StderrLock*>(s)->write_all(b); }, args);
}

Result<usize> Stderr::write(Slice<u8> buf) const { return lock().write(buf); }
Result<usize> Stderr::write_vectored(Slice<IoSlice> bufs) const { return lock().write_vectored(bufs); }
Result<Unit> Stderr::flush() const { return lock().flush(); }
Result<Unit> Stderr::write_all(Slice<u8> buf) const { return lock().write_all(buf); }
Result<Unit> Stderr::write_all_vectored(SliceMut<IoSlice> bufs) const { return lock().write_all_vectored(bufs); }
// The temporary lock lives until the full expression ends, which keeps the whole formatted text
// under one lock.
Result<Unit> Stderr::write_fmt(::core::fmt::Arguments args) const { return lock().write_fmt(args); }

// ---------------------------------------------------------------- standard input


StdinLock::StdinLock(StdinInner* m) : guard_(::vesk::sync::poison::mutex::lock_ignoring_poison(*m)) {}

// These forward to the shared buffered reader. The guard is already held, so bytes read ahead by
// one call remain for the next, whichever handle makes it.
Result<usize> StdinLock::read(SliceMut<u8> buf) { return reader().read(buf); }
Result<usize> StdinLock::read_vectored(SliceMut<IoSliceMut> bufs) { return reader().read_vectored(bufs); }
Result<Unit> StdinLock::read_buf(BorrowedBuf& cursor) { return reader().read_buf(cursor); }
Result<Unit> StdinLock::read_exact(SliceMut<u8> buf) { return reader().read_exact(buf); }
Result<Unit> StdinLock::read_buf_exact(BorrowedBuf& cursor) { return reader().read_buf_exact(cursor); }
Result<usize> StdinLock::read_to_end(Vec<u8>& buf) { return reader().read_to_end(buf); }
Result<usize> StdinLock::read_to_string(String& buf) { return reader().read_to_string(buf); }
// The Stdin handle offers neither fill_buf nor consume: the pair only makes sense under one
// continuous lock, since another thread could otherwise read between looking at the bytes and
// consuming them.
Result<Slice<u8>> StdinLock::fill_buf() { return reader().fill_buf(); }
void StdinLock::consume(usize n) { reader().consume(n); }
Result<usize> StdinLock::read_until(u8 delim, Vec<u8>& buf) { return reader().read_until(delim, buf); }
Result<usize> StdinLock::read_line(String& buf) { return reader().read_line(buf); }

Result<usize> Stdin::read(SliceMut<u8> buf) const { return lock().read(buf); }
Result<usize> Stdin::read_vectored(SliceMut<IoSliceMut> bufs) const { return lock().read_vectored(bufs); }
Result<Unit> Stdin::read_buf(BorrowedBuf& cursor) const { return lock().read_buf(cursor); }
Result<Unit> Stdin::read_exact(SliceMut<u8> buf) const { return lock().read_exact(buf); }
Result<Unit> Stdin::read_buf_exact(BorrowedBuf& cursor) const { return lock().read_buf_exact(cursor); }
// Keeps standard input locked until its end is reached, so other threads' reads wait for that
// long.
Result<usize> Stdin::read_to_end(Vec<u8>& buf) const { return lock().read_to_end(buf); }
Result<usize> Stdin::read_to_string(String& buf) const { return lock().read_to_string(buf); }
Result<usize> Stdin::read_line(String& buf) const { return lock().read_line(buf); }

// ---------------------------------------------------------------- printing and capture

constinit std::atomic<u8> CAPTURE_EVER_ENABLED{0};
__thread ::vesk::sys::thread_local_::native::eager::EagerSlot<Option<LocalStream>> THREAD_CAPTURE_SINK;

// Returns false whenever the text still has to go to the real stream. Once a sink is found the
// answer is true even if formatting fails, because the result of the write is discarded.
bool print_to_buffer_if_capture_used(::core::fmt::Arguments args) {
    // Relaxed: a thread that installs a sink sets the flag itself before
    // it prints; others lose nothing by reading a stale 0.
    if (CAPTURE_EVER_ENABLED.load(std::memory_order_relaxed) == 0) return false;
    // A null slot means this thread's storage is no longer usable, which is treated like having no
    // sink.
    Option<LocalStream>* slot = THREAD_CAPTURE_SINK.get();
    if (slot == nullptr || slot->is_none()) return false;
    // The slot stays empty while formatting runs, so text printed by the
    // formatting code itself goes to the real stream.
    LocalStream sink = slot->take_value();
    {
        // A panic in earlier formatting may have poisoned this mutex; ignoring that keeps the sink
        // usable. The inner scope releases the lock before the sink is moved back.
        auto guard = ::vesk::sync::poison::mutex::lock_ignoring_poison(*sink.get());
        (void)vec_writer::write_fmt(*guard, args);
    }
    // Looked up again because formatting can run arbitrary code in between. If the slot is gone,
    // the sink's reference is dropped on return; otherwise the sink goes back and replaces
    // whatever was installed meanwhile.
    slot = THREAD_CAPTURE_SINK.get();
    if (slot != nullptr) *slot = Option<LocalStream>(static_cast<LocalStream&&>(sink));
    return true;
}

::core::result::Result<Option<LocalStream>, ::vesk::thread::local::AccessError> try_set_output_capture(
    Option<LocalStream> sink) {
    // Removing a sink when none was ever installed has nothing to do, so it succeeds without
    // touching thread-local storage, even on a thread where that storage is already gone.
    if (sink.is_none() && CAPTURE_EVER_ENABLED.load(std::memory_order_relaxed) == 0) return Option<LocalStream>();
    // Set before the slot is filled, because printing tests this flag first and would otherwise
    // overlook the new sink.
    CAPTURE_EVER_ENABLED.store(1, std::memory_order_relaxed);
    Option<LocalStream>* slot = THREAD_CAPTURE_SINK.get();
    if (slot == nullptr) return Err(::vesk::thread::local::AccessError{});  // `sink` is released here
    Option<LocalStream> prev;
    // The old sink is moved out first, so its reference passes to the caller instead of being
    // dropped by the assignment below.
    if (slot->is_some()) prev = Option<LocalStream>(slot->take_value());
    *slot = static_cast<Option<LocalStream>&&>(sink);
    return prev;
}

Option<LocalStream> set_output_capture(Option<LocalStream> sink) {
    auto r = try_set_output_capture(static_cast<Option<LocalStream>&&>(sink));
    if (r.is_err()) {
        // The length passed on is sizeof(msg) - 1, which leaves out the terminating zero byte.
        static constexpr char msg[] = "cannot access a Thread Local Storage value during or after destruction";
        ::core::result::unwrap_failed(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1,
                                      ::core::panicking::debug_object(r.error()), KELM_HERE());
    }
    return static_cast<Option<LocalStream>&&>(r.value());
}

namespace {

// Takes the location from the caller, so the panic names the printing function and not this shared
// helper.
[[noreturn]] KELM_COLD void print_failed(::core::Str label, const Error& e, const ::core::panic::location::Location* loc) {
    ::core::panicking::panic_fmt(::core::fmt::format_args<"failed printing to {}: {}">(label, e), loc);
}

}  // namespace

void _print(::core::fmt::Arguments args) {
    // The flag is tested here as well, so a process that never captured
    // pays one byte load.
    if (CAPTURE_EVER_ENABLED.load(std::memory_order_relaxed) != 0 && print_to_buffer_if_capture_used(args)) return;
    // Reached when no sink took the text. The first such call in the process creates the buffered
    // writer, and bytes may stay in it after a successful return.
    Result<Unit> r = stdout().write_fmt(args);
    if (r.is_err()) print_failed("stdout", r.error(), KELM_HERE());
}

void _eprint(::core::fmt::Arguments args) {
    // Calls the capture function directly, which tests the same flag itself.
    if (print_to_buffer_if_capture_used(args)) return;
    Result<Unit> r = Stderr().write_fmt(args);
    if (r.is_err()) print_failed("stderr", r.error(), KELM_HERE());
}

void attempt_print_to_stderr(::core::fmt::Arguments args) {
    // Captured text takes the same route as in _eprint; only the final write differs, since its
    // result is dropped and cannot cause a panic.
    if (print_to_buffer_if_capture_used(args)) return;
    (void)Stderr().write_fmt(args);
}

// ---------------------------------------------------------------- exit-time cleanup

void cleanup() {
    // Set by the closure, which runs only if the cell was still empty, so it tells a fresh writer
    // from one that may hold bytes.
    bool created_here = false;
    const Leaked<StdoutInner>& v = STDOUT_CELL.get_or_init([&] {
        created_here = true;
        // Capacity 0 makes anything printed after this point go out without waiting in a buffer.
        return make_stdout(0);
    });
    // Standard output was never used: it is unbuffered now and nothing can
    // be pending.
    if (created_here) return;
    StdoutInner* inner = const_cast<Leaked<StdoutInner>&>(v).get();
    // Never wait: a thread holding the lock keeps its bytes unwritten.
    auto guard = inner->try_lock();
    // The lock is re-entrant, so this gives up only when another thread holds it, not when the
    // exiting thread does.
    if (guard.is_none()) return;
    // Declared after the guard, so it is destroyed before it: the cell borrow ends while the lock
    // is still held.
    auto w = inner->data.borrow_mut(KELM_HERE());
    // The old writer is flushed (unless its inner writer panicked; an error
    // is ignored) and its buffer freed by the assignment.
    *w = StdoutWriter(0, StdoutRaw{});
}

}  // namespace vesk::io::stdio

// ---------------------------------------------------------------- Debug forms

namespace core::fmt {

// The generated body ignores the value pointer and prints only the name, as in "Stdin { .. }". It
// takes no lock, so debug-printing a handle cannot block on that handle's stream.
#define KELM_NON_EXHAUSTIVE_DEBUG(T, name)                       \
    bool Debug<::vesk::io::stdio::T>::fmt(const void*, Formatter& f) { \
        return f.debug_struct(name).finish_non_exhaustive();     \
    }
KELM_NON_EXHAUSTIVE_DEBUG(Stdin, "Stdin")
KELM_NON_EXHAUSTIVE_DEBUG(StdinLock, "StdinLock")
KELM_NON_EXHAUSTIVE_DEBUG(Stdout, "Stdout")
KELM_NON_EXHAUSTIVE_DEBUG(StdoutLock, "StdoutLock")
KELM_NON_EXHAUSTIVE_DEBUG(Stderr, "Stderr")
KELM_NON_EXHAUSTIVE_DEBUG(StderrLock, "StderrLock")
#undef KELM_NON_EXHAUSTIVE_DEBUG

}  // namespace core::fmt
