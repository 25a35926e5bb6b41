/*
 * Prints the calling thread's stack for reports and decides from environment variables whether and
 * in what style to do so. The Display at the end sets up a Printer and starts the unwinder;
 * on_frame takes each frame, the resolver hands the symbols it finds to on_symbol, and print_path
 * writes file names. These callbacks share the one Printer through a void pointer, so it must stay
 * in place until the trace returns. The Display does not take the process-wide lock itself.
 */
#include <vesk/sys/backtrace.hpp>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <core/fmt/builder.hpp>
#include <core/str/converts.hpp>
#include <core/str/lossy.hpp>
#include <core/str/pattern.hpp>
#include <vesk/backtrace_kelm/backtrace/libunwind.hpp>
#include <vesk/backtrace_kelm/print.hpp>
#include <vesk/backtrace_kelm/symbolize/dwarf.hpp>
#include <vesk/env.hpp>

namespace vesk::sys::backtrace {

BacktraceLockState BACKTRACE_LOCK{};

namespace {
// errno is thread-local, so its address differs between live threads and is not null, which leaves
// 0 free to mean no holder.
usize current_identity() { return reinterpret_cast<usize>(__errno_location()); }
}  // namespace

BacktraceLock lock() {
    BACKTRACE_LOCK.mutex.lock();
    // Stored only once the mutex is held, so a waiting thread cannot replace the holder's
    // identity.
    BACKTRACE_LOCK.owner.store(current_identity(), std::memory_order_relaxed);
    return BacktraceLock(BACKTRACE_LOCK.poison.guard());
}

BacktraceLock::~BacktraceLock() {
    // Flag and owner are both updated before the unlock: storing 0 after it could wipe out the
    // identity the next holder has just written.
    BACKTRACE_LOCK.poison.done(poison_);
    BACKTRACE_LOCK.owner.store(0, std::memory_order_relaxed);
    BACKTRACE_LOCK.mutex.unlock();
}

bool lock_held_by_current_thread() {
    return BACKTRACE_LOCK.owner.load(std::memory_order_relaxed) == current_identity();
}

bool lib_backtrace_enabled_from_env() {
    // The return value says whether the variable settles the question, the out parameter how. An
    // empty value settles it as enabled. With KELM_LIB_BACKTRACE=0 and KELM_BACKTRACE=1 the first
    // one decides and the result is false.
    auto decided = [](const char* name, bool* enabled) {
        const char* v = getenv(name);
        if (v == nullptr) return false;
        ::core::Slice<u8> bytes{reinterpret_cast<const u8*>(v), strlen(v)};
        if (::core::str::converts::from_utf8(bytes).is_err()) return false;
        *enabled = !(v[0] == '0' && v[1] == 0);
        return true;
    };
    bool enabled = false;
    if (decided("KELM_LIB_BACKTRACE", &enabled)) return enabled;
    if (decided("KELM_BACKTRACE", &enabled)) return enabled;
    return false;
}

::vesk::panic::BacktraceStyle backtrace_style_from_env() {
    using ::vesk::panic::BacktraceStyle;
    const char* v = getenv("KELM_BACKTRACE");
    if (v == nullptr) return BacktraceStyle::Off;
    if (v[0] == '0' && v[1] == 0) return BacktraceStyle::Off;
    // The chain stops at the first mismatch, so a short value such as "fu" is not read past its
    // terminator.
    if (v[0] == 'f' && v[1] == 'u' && v[2] == 'l' && v[3] == 'l' && v[4] == 0) return BacktraceStyle::Full;
    return BacktraceStyle::Short;
}

}  // namespace vesk::sys::backtrace

namespace vesk::sys::backtrace {

namespace bk = ::vesk::backtrace_kelm;
using ::core::Str;
using bk::print::FrameFormat;

// Returns true when a write failed, the convention of the formatter calls it passes on.
bool output_filename(::core::fmt::Formatter& f, bk::types::BytesOrWideString name, FrameFormat format,
                     const ::core::option::Option<::vesk::path::PathBuf>& cwd) {
    if (name.kind == bk::types::BytesOrWideString::Kind::Wide) return f.write_str(Str("<unknown>"));
    ::core::Slice<u8> bytes = name.bytes;
    // With the working directory /work/app, /work/app/src/a.cpp becomes ./src/a.cpp. A path
    // outside it, or a remainder that is not UTF-8, falls through to the lossy text of the whole
    // path.
    if (format == FrameFormat::Short && bytes.len && bytes.ptr[0] == '/' && cwd.is_some()) {
        auto rest = ::vesk::path::Path::new_(bytes)._strip_prefix(cwd->as_path());
        if (rest.is_ok()) {
            auto text = ::core::str::converts::from_utf8(rest.value().as_bytes());
            if (text.is_ok())
                return f.write_fmt(::core::fmt::format_args<".{}{}">(Str("/"), text.value()));
        }
    }
    // Lossy text: each invalid sequence one U+FFFD.
    auto chunks = ::core::str::lossy::Utf8Chunks::of(bytes);
    for (auto c = chunks.next(); c.is_some(); c = chunks.next()) {
        if (f.write_str(c->valid)) return true;
        if (c->invalid.len && f.write_str(Str("\xEF\xBF\xBD"))) return true;
    }
    return false;
}

namespace {

constexpr usize SHORT_FRAME_LIMIT = 100;

struct Printer {
    bk::print::BacktraceFormatter fmt;
    const ::core::option::Option<::vesk::path::PathBuf>* cwd;
    bool printing;
    // Counts symbols hidden since the last printed line, so one frame adds several when the
    // resolver reports more than one symbol for it.
    usize omitted = 0;
    // Stays true until the first hidden run has been passed. That run, normally the frames inside
    // the innermost end marker, is dropped without a notice.
    bool first_omission = true;
    usize idx = 0;
    bool failed = false;
    // Lets on_frame tell whether the current address resolved to any symbol.
    bool hit = false;
    usize ip = 0;
};

bool print_path(void* data, ::core::fmt::Formatter& f, bk::types::BytesOrWideString name) {
    auto* p = static_cast<Printer*>(data);
    return output_filename(f, name, p->fmt.format, *p->cwd);
}

bool contains(::core::Slice<u8> text, const char* needle) {
    auto t = ::core::str::converts::from_utf8(text);
    return t.is_ok() && ::core::str::pattern::is_contained_in(Str(needle, __builtin_strlen(needle)), t.value());
}

// In Short mode marker names work a switch while the walk goes outwards: an end marker turns
// printing on, a begin marker turns it off, and the marker that flips it is neither printed nor
// counted. Frames a, end, b, begin, c therefore print only b. A symbol without a UTF-8 name cannot
// move the switch and just follows its current state.
void on_symbol(void* data, const bk::symbolize::Symbol& s) {
    auto* p = static_cast<Printer*>(data);
    p->hit = true;
    auto name = s.name();
    if (p->fmt.format == FrameFormat::Short && name.is_some() &&
        ::core::str::converts::from_utf8(name->bytes).is_ok()) {
        if (contains(name->bytes, "__kelm_end_short_backtrace")) {
            p->printing = true;
            return;
        }
        if (p->printing && contains(name->bytes, "__kelm_begin_short_backtrace")) {
            p->printing = false;
            return;
        }
        if (!p->printing) p->omitted++;
    }
    if (!p->printing) return;
    // A later hidden run is announced just before the next printed line, so one that lasts to the
    // end of the stack leaves no notice.
    if (p->omitted) {
        if (!p->first_omission)
            (void)p->fmt.fmt->write_fmt(::core::fmt::format_args<"      [... omitted {} frame{} ...]\n">(
                p->omitted, p->omitted > 1 ? Str("s") : Str("")));
        p->first_omission = false;
        p->omitted = 0;
    }
    bk::print::BacktraceFrameFmt line(p->fmt);
    if (line.print_raw_with_column(p->ip, name, s.filename_raw(), s.lineno(), s.colno())) p->failed = true;
}

bool on_frame(void* data, const bk::backtrace::libunwind::Frame& frame) {
    auto* p = static_cast<Printer*>(data);
    // idx counts frames already looked at, hidden ones included; indices 0 to 100 pass, and at 101
    // the walk is told to stop.
    if (p->fmt.format == FrameFormat::Short && p->idx > SHORT_FRAME_LIMIT) return false;
    p->hit = false;
    p->ip = frame.ip();
    bk::symbolize::dwarf::resolve(p->ip, {&on_symbol, p});
    // An address that resolved to nothing still gets a line with just the address, unless printing
    // is switched off.
    if (!p->hit && p->printing) {
        bk::print::BacktraceFrameFmt line(p->fmt);
        if (line.print_raw_with_column(p->ip, ::core::option::None, ::core::option::None, ::core::option::None,
                                       ::core::option::None))
            p->failed = true;
    }
    p->idx++;
    return !p->failed;
}

}  // namespace

}  // namespace vesk::sys::backtrace

bool core::fmt::Display<::vesk::sys::backtrace::DisplayBacktrace>::fmt(const void* value, Formatter& f) {
    using ::core::Str;
    namespace sb = ::vesk::sys::backtrace;
    auto mode = static_cast<const sb::DisplayBacktrace*>(value)->mode;
    sb::FrameFormat format = mode == ::vesk::panic::BacktraceStyle::Full ? sb::FrameFormat::Full : sb::FrameFormat::Short;
    ::core::option::Option<::vesk::path::PathBuf> cwd = ::core::option::None;
    auto dir = ::vesk::env::current_dir();
    // If the lookup fails, cwd stays None and paths are written unshortened.
    if (dir.is_ok()) cwd = static_cast<::vesk::path::PathBuf&&>(dir.value());
    if (f.write_str(Str("stack backtrace:\n"))) return true;
    // Full starts with printing on. Short starts with it off and waits for an end marker, so a
    // stack without one prints no frame lines.
    sb::Printer p{{&f, 0, format, {&sb::print_path, nullptr}}, &cwd, format == sb::FrameFormat::Full};
    // print_path needs the Printer itself, whose address can be filled in only now that p exists.
    p.fmt.print_path.data = &p;
    ::vesk::backtrace_kelm::backtrace::libunwind::trace({&sb::on_frame, &p});
    if (p.failed) return true;
    if (format == sb::FrameFormat::Short)
        return f.write_str(Str("note: Some details are omitted, run with `KELM_BACKTRACE=full` for a verbose backtrace.\n"));
    return false;
}
