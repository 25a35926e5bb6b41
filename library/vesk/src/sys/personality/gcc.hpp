// The personality routine named by the unwind information of every Kelm
// frame, and the library's own C++ frames (see gcc.cpp).
#pragma once

#include <unwind.h>

#include <core/primitive.hpp>
#include <vesk/sys/personality/dwarf/eh.hpp>

extern "C" _Unwind_Reason_Code kelm_eh_personality(int version, _Unwind_Action actions,
                                                    _Unwind_Exception_Class exception_class,
                                                    _Unwind_Exception* exception_object,
                                                    _Unwind_Context* context);

namespace vesk::sys::personality::gcc {

// What the routine does for one frame in one phase, once the frame's LSDA
// has been read: the reason code to return and whether to enter
// `landing_pad` first (only with _URC_INSTALL_CONTEXT).
struct PhaseResult {
    _Unwind_Reason_Code code;
    bool install;
};
PhaseResult phase_result(_Unwind_Action actions, dwarf::eh::EHAction action);

// True, and cleared, when a search phase on this thread failed since the
// last call: the personality returned _URC_FATAL_PHASE1_ERROR. Read by the
// raise after _Unwind_RaiseException returns, because on ppc64le that
// function's own return value is not reliable on failure.
bool take_search_phase_failure();

}  // namespace vesk::sys::personality::gcc
