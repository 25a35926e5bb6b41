// The stack walk over the unwinder: every frame of the calling thread,
// innermost first, handed to a callback.
#pragma once

#include <core/primitive.hpp>

struct _Unwind_Context;

namespace vesk::backtrace_kelm::backtrace::libunwind {

// A frame being walked (valid only inside the callback) or a copy of one.
class Frame {
public:
    static Frame live(_Unwind_Context* ctx) { return Frame{ctx, 0, 0, 0}; }
    static Frame snapshot(usize ip, usize sp, usize symbol_address) { return Frame{nullptr, ip, sp, symbol_address}; }

    bool is_live() const { return ctx_ != nullptr; }
    usize ip() const;
    usize sp() const;
    usize symbol_address() const;
    // A Snapshot of this frame.
    Frame clone() const;

private:
    Frame(_Unwind_Context* c, usize ip, usize sp, usize sym) : ctx_(c), ip_(ip), sp_(sp), symbol_address_(sym) {}
    _Unwind_Context* ctx_;
    usize ip_, sp_, symbol_address_;
};

// Answers true to go on with the next frame, false to stop.
struct TraceCallback {
    bool (*call)(void* data, const Frame& frame);
    void* data;
};

// Walks the calling thread's stack; the first frame is trace's caller. A
// panic in the callback aborts the process ("cannot panic during the
// backtrace function").
void trace(TraceCallback cb);

}  // namespace vesk::backtrace_kelm::backtrace::libunwind
