#include <vesk/backtrace_kelm/backtrace/libunwind.hpp>

#include <unwind.h>

#include <core/panicking.hpp>

namespace vesk::backtrace_kelm::backtrace::libunwind {

usize Frame::ip() const { return ctx_ ? usize(_Unwind_GetIP(ctx_)) : ip_; }
usize Frame::sp() const { return ctx_ ? usize(_Unwind_GetCFA(ctx_)) : sp_; }
usize Frame::symbol_address() const {
    return ctx_ ? reinterpret_cast<usize>(_Unwind_FindEnclosingFunction(reinterpret_cast<void*>(_Unwind_GetIP(ctx_))))
                : symbol_address_;
}
Frame Frame::clone() const { return snapshot(ip(), sp(), symbol_address()); }

namespace {

// Armed while the callback runs: dropped armed means the callback is
// unwinding out of a function the unwinder called, which must not go on.
struct Bomb {
    bool armed = true;
    ~Bomb() noexcept(false) {
        static constexpr char msg[] = "cannot panic during the backtrace function";
        if (armed) core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof msg - 1, KELM_HERE());
    }
};

_Unwind_Reason_Code trace_fn(_Unwind_Context* ctx, void* arg) {
    const TraceCallback& cb = *static_cast<const TraceCallback*>(arg);
    Frame f = Frame::live(ctx);
    Bomb bomb;
    bool go_on = cb.call(cb.data, f);
    bomb.armed = false;
    // 9 is the failure code: any code but 0 stops the walk.
    return go_on ? _URC_NO_REASON : static_cast<_Unwind_Reason_Code>(9);
}

}  // namespace

void trace(TraceCallback cb) { _Unwind_Backtrace(&trace_fn, &cb); }

}  // namespace vesk::backtrace_kelm::backtrace::libunwind
