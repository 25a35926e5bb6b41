/*
 * Tests the two decisions of the personality routine that need no real exception: how a phase and
 * an action map to a reason code, and how an unknown version is refused. phase_result is called
 * directly with made-up actions, while the version test calls kelm_eh_personality itself and then
 * reads the failure flag that it leaves behind.
 */
#include <vesk/sys/personality/gcc.hpp>

#include <gtest/gtest.h>

namespace {

using namespace vesk::sys::personality;
using dwarf::eh::EHAction;
using dwarf::eh::UnwindAction;

// The search phase only reports whether a handler exists and installs nothing, so a cleanup lets
// the search go on. In a forced unwind a Filter is passed over, but a Cleanup still runs.
TEST(Personality, PhaseTable) {
    const _Unwind_Action search = _UA_SEARCH_PHASE, cleanup = _UA_CLEANUP_PHASE,
                         forced = _UA_CLEANUP_PHASE | _UA_FORCE_UNWIND;
    struct Case {
        _Unwind_Action actions;
        UnwindAction kind;
        _Unwind_Reason_Code want;
        bool install;
    };
    const Case cases[] = {
        {search, UnwindAction::NoAction, _URC_CONTINUE_UNWIND, false},
        {search, UnwindAction::Cleanup, _URC_CONTINUE_UNWIND, false},
        {search, UnwindAction::Catch, _URC_HANDLER_FOUND, false},
        {search, UnwindAction::Filter, _URC_HANDLER_FOUND, false},
        {search, UnwindAction::Terminate, _URC_FATAL_PHASE1_ERROR, false},
        {cleanup, UnwindAction::NoAction, _URC_CONTINUE_UNWIND, false},
        {cleanup, UnwindAction::Cleanup, _URC_INSTALL_CONTEXT, true},
        {cleanup, UnwindAction::Catch, _URC_INSTALL_CONTEXT, true},
        {cleanup, UnwindAction::Filter, _URC_INSTALL_CONTEXT, true},
        {cleanup, UnwindAction::Terminate, _URC_FATAL_PHASE2_ERROR, false},
        {forced, UnwindAction::Filter, _URC_CONTINUE_UNWIND, false},
        {forced, UnwindAction::Cleanup, _URC_INSTALL_CONTEXT, true},
    };
    for (const Case& c : cases) {
        gcc::PhaseResult r = gcc::phase_result(c.actions, EHAction{c.kind, 0x1234});
        EXPECT_EQ(r.code, c.want) << "actions " << c.actions << " kind " << int(c.kind);
        EXPECT_EQ(r.install, c.install) << "actions " << c.actions << " kind " << int(c.kind);
    }
}

TEST(Personality, VersionOtherThanOneFailsAndIsRecorded) {
    (void)gcc::take_search_phase_failure();
    // The exception and context are null, so the version has to be refused before either is used.
    EXPECT_EQ(kelm_eh_personality(2, _UA_SEARCH_PHASE, 0, nullptr, nullptr), _URC_FATAL_PHASE1_ERROR);
    EXPECT_TRUE(gcc::take_search_phase_failure());
    EXPECT_FALSE(gcc::take_search_phase_failure());
    // The return code is the phase 1 error even in the cleanup phase, but the flag is set only for
    // a search.
    EXPECT_EQ(kelm_eh_personality(2, _UA_CLEANUP_PHASE, 0, nullptr, nullptr), _URC_FATAL_PHASE1_ERROR);
    EXPECT_FALSE(gcc::take_search_phase_failure());
}

}  // namespace
