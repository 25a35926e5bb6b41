// The target of a seek: an offset from the start, the end or the current
// position.
#pragma once

#include <core/primitive.hpp>

namespace vesk::io {

struct SeekTarget {
    enum class Whence : u8 { Start = 0, End = 1, Current = 2 };
    Whence whence;
    i64 offset;  // Start: the unsigned offset's bits

    static SeekTarget start(u64 n) { return {Whence::Start, static_cast<i64>(n)}; }
    static SeekTarget end(i64 n) { return {Whence::End, n}; }
    static SeekTarget current(i64 n) { return {Whence::Current, n}; }
};

}  // namespace vesk::io
