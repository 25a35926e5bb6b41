// Stacks captured on request: bare instruction addresses at capture,
// symbols resolved once, lazily, at first use.
#pragma once

#include <alloc/vec.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <vesk/backtrace_kelm/backtrace/libunwind.hpp>

namespace vesk::backtrace {

struct BytesOrWide {
    enum class Kind : u8 { Bytes = 0, Wide = 1 };
    Kind kind;
    ::alloc::vec::Vec<u8> bytes;
    ::alloc::vec::Vec<u16> wide;
};

struct BacktraceSymbol {
    ::core::option::Option<::alloc::vec::Vec<u8>> name;
    ::core::option::Option<BytesOrWide> filename;
    ::core::option::Option<u32> lineno;
    ::core::option::Option<u32> colno;
};

}  // namespace vesk::backtrace

// Records that own their bytes through vectors, which move bitwise.
template <>
struct alloc::raw_vec::TriviallyRelocatable<vesk::backtrace::BacktraceSymbol> : std::true_type {};

namespace vesk::backtrace {

struct BacktraceFrame {
    ::vesk::backtrace_kelm::backtrace::libunwind::Frame frame;  // a snapshot
    ::alloc::vec::Vec<BacktraceSymbol> symbols;                 // empty until resolved
};

}  // namespace vesk::backtrace

template <>
struct alloc::raw_vec::TriviallyRelocatable<vesk::backtrace::BacktraceFrame> : std::true_type {};

namespace vesk::backtrace {

struct Capture {
    ::alloc::vec::Vec<BacktraceFrame> frames;  // innermost first
    usize first_user_frame;                    // the first frame of the capturing program
};

enum class BacktraceStatus : u8 { Unsupported = 0, Disabled = 1, Captured = 2 };

class Backtrace {
public:
    // Walks the stack when KELM_LIB_BACKTRACE (or, when it is unset,
    // KELM_BACKTRACE) is set to anything but "0"; decided once per process.
    static Backtrace capture();
    // Walks the stack whatever the environment says.
    static Backtrace force_capture();
    static Backtrace disabled();
    // The walk itself; `ip` is the entry of the public capturing function.
    static Backtrace create(usize ip);

    Backtrace(Backtrace&& o) : status_(o.status_), lazy_(o.lazy_) { o.lazy_ = nullptr; }
    Backtrace(const Backtrace&) = delete;
    ~Backtrace();

    BacktraceStatus status() const { return status_; }
    // Every frame, resolved (once); empty unless captured.
    ::core::Slice<BacktraceFrame> frames() const;
    // The resolved capture, or null.
    const Capture* resolved() const;

    struct Lazy;

private:
    Backtrace(BacktraceStatus s, Lazy* l) : status_(s), lazy_(l) {}
    BacktraceStatus status_;
    Lazy* lazy_;
};

// 0 not yet decided, 1 capturing disabled, 2 enabled.
extern u8 LIB_BACKTRACE_SWITCH;

}  // namespace vesk::backtrace

KELM_FMT_FORM(core::fmt::Display, ::vesk::backtrace::Backtrace);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::backtrace::Backtrace);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::backtrace::BacktraceFrame);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::backtrace::BacktraceSymbol);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::backtrace::BytesOrWide);
