// `core::mem::transmutability::Assume`: the safety properties a
// transmutation may take for granted, as four independent flags.
#pragma once

namespace core::mem::transmutability {

struct Assume {
    bool alignment;
    bool lifetimes;
    bool safety;
    bool validity;

    // The flags set in `*this` and clear in `o`.
    constexpr Assume operator-(const Assume& o) const {
        return Assume{alignment && !o.alignment, lifetimes && !o.lifetimes, safety && !o.safety,
                      validity && !o.validity};
    }
    constexpr bool operator==(const Assume&) const = default;
};
static_assert(sizeof(Assume) == 4);

}  // namespace core::mem::transmutability
