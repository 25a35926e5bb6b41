// A non-unwinding panic through the library's real handler: the report
// carries the message and the process aborts instead of unwinding.
#include <core/panicking.hpp>

#include <gtest/gtest.h>

namespace {

TEST(PanicNounwind, ReportsAndAborts) {
    EXPECT_DEATH(core::panicking::panic_misaligned_pointer_dereference(8, 0x1003, KELM_HERE()),
                 "misaligned pointer dereference: address must be a multiple of 0x8 but is 0x1003\n"
                 "(.|\n)*thread caused non-unwinding panic. aborting.");
}

}  // namespace
