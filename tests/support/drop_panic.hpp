// A value whose drop panics with "drop panicked", to check that a panic in
// a destructor unwinds out of the container that runs it.
//
//     EXPECT_EQ(text_test::panic_text([] { Vec<PanicOnDrop> v; v.push(...); }), "drop panicked");
//
// Moved-from values are disarmed, so only the one held value panics.
#pragma once

#include <alloc/raw_vec.hpp>
#include <core/panic/location.hpp>
#include <core/panicking.hpp>

namespace kelm_test {

struct PanicOnDrop {
    bool armed = true;

    PanicOnDrop() = default;
    PanicOnDrop(PanicOnDrop&& o) : armed(o.armed) { o.armed = false; }
    PanicOnDrop& operator=(PanicOnDrop&& o) {
        armed = o.armed;
        o.armed = false;
        return *this;
    }
    ~PanicOnDrop() noexcept(false) {
        static constexpr char msg[] = "drop panicked";
        if (armed) ::core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, KELM_HERE());
    }
};

}  // namespace kelm_test

// Its bytes may be moved: the containers hold it.
template <>
struct alloc::raw_vec::TriviallyRelocatable<kelm_test::PanicOnDrop> : std::true_type {};
