/*
 * Captures a stack in two stages. The walk stores a snapshot of each frame and notes where the
 * caller's own frames begin; names, files and lines are looked up later, when a formatter or
 * frames() first asks through resolved(). A once word makes that lookup happen a single time, and
 * both the walk and the lookup run under the global backtrace lock. The formatters below then read
 * the resolved capture without changing it.
 */
#include <vesk/backtrace.hpp>

#include <new>

#include <alloc/alloc.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <vesk/backtrace_kelm/print.hpp>
#include <vesk/backtrace_kelm/symbolize/dwarf.hpp>
#include <vesk/env.hpp>
#include <vesk/sync/once.hpp>
#include <vesk/sys/backtrace.hpp>

namespace vesk::backtrace {

namespace bk = ::vesk::backtrace_kelm;
using ::core::option::None;
using ::core::option::Option;
using Frame = bk::backtrace::libunwind::Frame;

u8 LIB_BACKTRACE_SWITCH = 0;

// The lazily resolved capture: the once word guards `capture`'s symbols.
struct Backtrace::Lazy {
    ::vesk::sys::sync::once::futex::Once once;
    Capture capture;
};

namespace {

// Moves the capture into a heap block of its own, which the Backtrace built from it owns and frees
// in its destructor.
Backtrace::Lazy* new_lazy(Capture c) {
    ::core::alloc::layout::Layout l{sizeof(Backtrace::Lazy), alignof(Backtrace::Lazy)};
    u8* p = ::alloc::alloc::alloc_fresh(l);
    if (!p) ::alloc::alloc::handle_alloc_error(l);
    auto* lazy = ::new (p) Backtrace::Lazy{};
    lazy->capture = static_cast<Capture&&>(c);
    return lazy;
}

// The state of one walk, passed to record through the callback's void pointer.
struct Walk {
    ::alloc::vec::Vec<BacktraceFrame> frames;
    usize ip;
    // Index of the frame after the capturing function, or none while that function has not been
    // met.
    Option<usize> start;
};

// The returned true means "go on with the next frame", unlike in the formatters below, where true
// means failure.
bool record(void* data, const Frame& f) {
    auto* w = static_cast<Walk*>(data);
    if (w->frames.capacity() == 0) w->frames.reserve_exact(4);
    // The live frame is valid only during this callback, so a snapshot is stored; its symbols stay
    // empty until resolve.
    w->frames.push(BacktraceFrame{f.clone(), {}});
    // Tested after the push, so the length is already the index of the next frame: if the
    // capturing function is frame 2, the length is 3 and the caller's frame 3 becomes the start.
    // Only the first match counts.
    if (w->start.is_none() && f.symbol_address() == w->ip) w->start = w->frames.len();
    return true;
}

::alloc::vec::Vec<u8> copy(::core::Slice<u8> b) { return ::alloc::vec::Vec<u8>::to_vec(b); }

// Can run several times for one address, since inlined calls each give a symbol. The name and file
// bytes are copied because the record outlives the symbol passed in.
void add_symbol(void* data, const bk::symbolize::Symbol& s) {
    auto* frame = static_cast<BacktraceFrame*>(data);
    BacktraceSymbol out{None, None, s.lineno(), s.colno()};
    if (auto n = s.name(); n.is_some()) out.name = copy(n->bytes);
    if (auto f = s.filename_raw(); f.is_some())
        out.filename = BytesOrWide{BytesOrWide::Kind::Bytes, copy(f->bytes), {}};
    frame->symbols.push(static_cast<BacktraceSymbol&&>(out));
}

// Fills the symbols in place and appends to them, so running it twice on one capture would
// duplicate every symbol; resolved() prevents that.
void resolve(Capture& c) {
    auto guard = ::vesk::sys::backtrace::lock();
    for (usize i = 0; i < c.frames.len(); i++) {
        BacktraceFrame& f = c.frames.as_mut_ptr()[i];
        usize ip = f.frame.ip();
        // A return address points past its call and may already belong to the next line or
        // function, so the lookup uses the byte before it: 0x1005 is looked up as 0x1004. Zero is
        // kept as it is, since subtracting would wrap around.
        bk::symbolize::dwarf::Cache::with_global(ip == 0 ? 0 : ip - 1, {&add_symbol, &f});
    }
}

}  // namespace

Backtrace Backtrace::disabled() { return Backtrace(BacktraceStatus::Disabled, nullptr); }

Backtrace Backtrace::capture() {
    u8 sw = LIB_BACKTRACE_SWITCH;
    if (sw == 0) {
        sw = ::vesk::sys::backtrace::lib_backtrace_enabled_from_env() ? 2 : 1;
        LIB_BACKTRACE_SWITCH = sw;
    }
    if (sw == 1) return disabled();
    // The function passes its own entry address, which record compares with each frame's symbol
    // address to find where the caller begins.
    return create(reinterpret_cast<usize>(&Backtrace::capture));
}

Backtrace Backtrace::force_capture() { return create(reinterpret_cast<usize>(&Backtrace::force_capture)); }

__attribute__((noinline)) Backtrace Backtrace::create(usize ip) {
    Walk w{{}, ip, None};
    {
        auto guard = ::vesk::sys::backtrace::lock();
        bk::backtrace::libunwind::trace({&record, &w});
    }
    // A walk that yields no frame is reported as unsupported and allocates no lazy block.
    if (w.frames.len() == 0) return Backtrace(BacktraceStatus::Unsupported, nullptr);
    // If the capturing function was never recognized, nothing is hidden and printing starts at
    // frame 0.
    usize first = w.start.is_some() ? *w.start : 0;
    return Backtrace(BacktraceStatus::Captured, new_lazy(Capture{static_cast<::alloc::vec::Vec<BacktraceFrame>&&>(w.frames), first}));
}

// A moved-from object has a null pointer and frees nothing. The size and alignment must stay those
// used in new_lazy.
Backtrace::~Backtrace() {
    if (!lazy_) return;
    lazy_->~Lazy();
    __kelmc::__kelm_dealloc(reinterpret_cast<u8*>(lazy_), sizeof(Lazy), alignof(Lazy));
}

// Const for the caller, yet it writes the symbols through the pointer on first use; the once word
// makes concurrent callers share one resolution.
const Capture* Backtrace::resolved() const {
    if (status_ != BacktraceStatus::Captured || !lazy_) return nullptr;
    Lazy* l = lazy_;
    auto body = [l](::vesk::sync::once::OnceState& st) {
        // If an earlier resolution panicked, the capture may be half filled, so later calls panic
        // here instead of using it.
        if (st.is_poisoned()) {
            static constexpr char msg[] = "LazyLock instance has previously been poisoned";
            ::core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof msg - 1, KELM_HERE());
        }
        resolve(l->capture);
    };
    // The true argument lets the body run on a poisoned once, which the test inside it relies on.
    l->once.call(true, ::vesk::sys::sync::once::futex::init_fn(body), KELM_HERE());
    return &l->capture;
}

::core::Slice<BacktraceFrame> Backtrace::frames() const {
    const Capture* c = resolved();
    if (!c) return {nullptr, 0};
    return c->frames.as_slice();
}

}  // namespace vesk::backtrace

namespace {

namespace vb = ::vesk::backtrace;
namespace bk = ::vesk::backtrace_kelm;
using ::core::Str;

// Borrows the working directory from the formatter's stack frame, so it must not outlive that
// call.
struct PathPrinter {
    bk::print::FrameFormat format;
    const ::core::option::Option<::vesk::path::PathBuf>* cwd;
};

bool print_path(void* data, ::core::fmt::Formatter& f, bk::types::BytesOrWideString name) {
    auto* p = static_cast<PathPrinter*>(data);
    return ::vesk::sys::backtrace::output_filename(f, name, p->format, *p->cwd);
}

::core::option::Option<::vesk::path::PathBuf> working_dir() {
    auto d = ::vesk::env::current_dir();
    // A failed lookup is not an error here: paths are then printed without a working directory to
    // relate them to.
    if (d.is_err()) return ::core::option::None;
    return static_cast<::vesk::path::PathBuf&&>(d.value());
}

// The result only points into the vectors of b, which must stay alive and unchanged while it is
// used.
bk::types::BytesOrWideString borrow(const vb::BytesOrWide& b) {
    return {b.kind == vb::BytesOrWide::Kind::Bytes ? bk::types::BytesOrWideString::Kind::Bytes
                                                   : bk::types::BytesOrWideString::Kind::Wide,
            b.bytes.as_slice(), b.wide.as_slice()};
}

}  // namespace

// The alternate form {:#} prints full paths and starts at frame 0; the plain form is short and
// skips the frames of the capture itself. Returns true as soon as a write fails.
bool core::fmt::Display<vb::Backtrace>::fmt(const void* value, Formatter& f) {
    const auto& bt = *static_cast<const vb::Backtrace*>(value);
    if (bt.status() == vb::BacktraceStatus::Unsupported) return f.write_str(Str("unsupported backtrace"));
    if (bt.status() == vb::BacktraceStatus::Disabled) return f.write_str(Str("disabled backtrace"));
    const vb::Capture* c = bt.resolved();
    bool full = f.alternate();
    auto cwd = working_dir();
    PathPrinter pp{full ? bk::print::FrameFormat::Full : bk::print::FrameFormat::Short, &cwd};
    bk::print::BacktraceFormatter bf{&f, 0, pp.format, {&print_path, &pp}};
    for (usize i = full ? 0 : c->first_user_frame; i < c->frames.len(); i++) {
        const vb::BacktraceFrame& fr = c->frames.as_slice()[i];
        usize ip = fr.frame.ip();
        // A frame without symbols still gets a line, with its address alone.
        if (fr.symbols.len() == 0) {
            bk::print::BacktraceFrameFmt line(bf);
            if (line.print_raw_with_column(ip, ::core::option::None, ::core::option::None, ::core::option::None,
                                           ::core::option::None))
                return true;
            continue;
        }
        // One line per symbol, so inlined calls appear separately under the same address.
        for (usize k = 0; k < fr.symbols.len(); k++) {
            const vb::BacktraceSymbol& s = fr.symbols.as_slice()[k];
            ::core::option::Option<bk::symbolize::SymbolName> name = ::core::option::None;
            if (s.name.is_some()) name = bk::symbolize::SymbolName::new_(s.name->as_slice());
            ::core::option::Option<bk::types::BytesOrWideString> file = ::core::option::None;
            if (s.filename.is_some()) file = borrow(*s.filename);
            bk::print::BacktraceFrameFmt line(bf);
            if (line.print_raw_with_column(ip, name, file, s.lineno, s.colno)) return true;
        }
    }
    return false;
}

// Unlike Display, it hides the capture's own frames even in the alternate form, and a frame
// without symbols leaves no trace in the list.
bool core::fmt::Debug<vb::Backtrace>::fmt(const void* value, Formatter& f) {
    const auto& bt = *static_cast<const vb::Backtrace*>(value);
    if (bt.status() == vb::BacktraceStatus::Unsupported) return f.write_str(Str("<unsupported>"));
    if (bt.status() == vb::BacktraceStatus::Disabled) return f.write_str(Str("<disabled>"));
    const vb::Capture* c = bt.resolved();
    if (f.write_str(Str("Backtrace "))) return true;
    auto list = f.debug_list();
    for (usize i = c->first_user_frame; i < c->frames.len(); i++) {
        const vb::BacktraceFrame& fr = c->frames.as_slice()[i];
        if (fr.frame.ip() == 0) continue;
        for (usize k = 0; k < fr.symbols.len(); k++) list.entry(fr.symbols.as_slice()[k]);
    }
    return list.finish();
}

bool core::fmt::Debug<vb::BacktraceFrame>::fmt(const void* value, Formatter& f) {
    const auto& fr = *static_cast<const vb::BacktraceFrame*>(value);
    auto list = f.debug_list();
    for (usize k = 0; k < fr.symbols.len(); k++) list.entry(fr.symbols.as_slice()[k]);
    return list.finish();
}

bool core::fmt::Debug<vb::BacktraceSymbol>::fmt(const void* value, Formatter& f) {
    const auto& s = *static_cast<const vb::BacktraceSymbol*>(value);
    if (f.write_str(Str("{ "))) return true;
    if (s.name.is_some()) {
        auto n = bk::symbolize::SymbolName::new_(s.name->as_slice());
        if (f.write_fmt(core::fmt::format_args<"fn: \"{:#}\"">(n))) return true;
    } else if (f.write_str(Str("fn: <unknown>"))) {
        return true;
    }
    if (s.filename.is_some() && f.write_fmt(core::fmt::format_args<", file: \"{:?}\"">(*s.filename))) return true;
    if (s.lineno.is_some() && f.write_fmt(core::fmt::format_args<", line: {:?}">(*s.lineno))) return true;
    return f.write_str(Str(" }"));
}

// Asks for the working directory on each call, as no caller can pass one in through the Debug
// interface.
bool core::fmt::Debug<vb::BytesOrWide>::fmt(const void* value, Formatter& f) {
    auto cwd = working_dir();
    return ::vesk::sys::backtrace::output_filename(f, borrow(*static_cast<const vb::BytesOrWide*>(value)),
                                                   bk::print::FrameFormat::Short, cwd);
}
