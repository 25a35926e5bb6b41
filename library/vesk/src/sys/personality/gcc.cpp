#include <vesk/sys/personality/gcc.hpp>

namespace vesk::sys::personality::gcc {

namespace {

using dwarf::eh::EHAction;
using dwarf::eh::UnwindAction;

// Per-thread: exceptions are raised and unwound on one thread only.
__thread bool search_phase_failed = false;

usize text_start(void* ctx) { return _Unwind_GetTextRelBase(static_cast<_Unwind_Context*>(ctx)); }
usize data_start(void* ctx) { return _Unwind_GetDataRelBase(static_cast<_Unwind_Context*>(ctx)); }

_Unwind_Reason_Code search_failed() {
    search_phase_failed = true;
    return _URC_FATAL_PHASE1_ERROR;
}

}  // namespace

bool take_search_phase_failure() {
    bool failed = search_phase_failed;
    search_phase_failed = false;
    return failed;
}

PhaseResult phase_result(_Unwind_Action actions, EHAction action) {
    if (actions & _UA_SEARCH_PHASE) {
        switch (action.kind) {
        case UnwindAction::NoAction:
        case UnwindAction::Cleanup: return {_URC_CONTINUE_UNWIND, false};
        case UnwindAction::Catch:
        case UnwindAction::Filter: return {_URC_HANDLER_FOUND, false};
        case UnwindAction::Terminate: break;
        }
        return {_URC_FATAL_PHASE1_ERROR, false};
    }
    switch (action.kind) {
    case UnwindAction::NoAction: return {_URC_CONTINUE_UNWIND, false};
    case UnwindAction::Terminate: return {_URC_FATAL_PHASE2_ERROR, false};
    case UnwindAction::Filter:
        // A forced unwind (thread cancellation, longjmp-style) may pass a
        // frame that a panic may not leave.
        if (actions & _UA_FORCE_UNWIND) return {_URC_CONTINUE_UNWIND, false};
        break;
    case UnwindAction::Cleanup:
    case UnwindAction::Catch: break;
    }
    return {_URC_INSTALL_CONTEXT, true};
}

}  // namespace vesk::sys::personality::gcc

extern "C" _Unwind_Reason_Code kelm_eh_personality(int version, _Unwind_Action actions,
                                                    _Unwind_Exception_Class exception_class,
                                                    _Unwind_Exception* exception_object,
                                                    _Unwind_Context* context) {
    namespace eh = ::vesk::sys::personality::dwarf::eh;
    namespace gcc = ::vesk::sys::personality::gcc;
    bool search = (actions & _UA_SEARCH_PHASE) != 0;
    if (version != 1) return search ? gcc::search_failed() : _URC_FATAL_PHASE1_ERROR;

    const core::u8* lsda = static_cast<const core::u8*>(_Unwind_GetLanguageSpecificData(context));
    int before_insn = 0;
    core::usize ip = _Unwind_GetIPInfo(context, &before_insn);
    // A return address points past its call; step back into it.
    if (before_insn == 0) ip -= 1;
    eh::EHContext ehc{ip, static_cast<core::usize>(_Unwind_GetRegionStart(context)), context, &gcc::text_start,
                      &gcc::data_start};
    ::core::result::Result<eh::EHAction, ::core::Unit> found = eh::find_eh_action(lsda, ehc);
    if (found.is_err()) return search ? gcc::search_failed() : _URC_FATAL_PHASE1_ERROR;

    gcc::PhaseResult r = gcc::phase_result(actions, found.value());
    if (r.code == _URC_FATAL_PHASE1_ERROR) return gcc::search_failed();
    if (r.install) {
        _Unwind_SetGR(context, __builtin_eh_return_data_regno(0), reinterpret_cast<_Unwind_Word>(exception_object));
        _Unwind_SetGR(context, __builtin_eh_return_data_regno(1), 0);
        _Unwind_SetIP(context, found.value().landing_pad);
    }
    return r.code;
}

// The library's own C++ frames name __gxx_personality_v0 in their unwind
// information; this hidden alias makes their cleanup landing pads run under
// the routine above. Hidden, it binds inside the library only, so a C++
// program linking the library keeps its own C++ runtime.
extern "C" __attribute__((visibility("hidden"), alias("kelm_eh_personality"))) _Unwind_Reason_Code
__gxx_personality_v0(int version, _Unwind_Action actions, _Unwind_Exception_Class exception_class,
                     _Unwind_Exception* exception_object, _Unwind_Context* context);
