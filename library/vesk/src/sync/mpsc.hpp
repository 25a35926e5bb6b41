// The error values of channel receives, each one byte (no data).
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace vesk::sync::mpsc {

// The channel is closed.
struct RecvError {};

enum class TryRecvError : u8 { Empty = 0, Disconnected = 1 };

enum class RecvTimeoutError : u8 { Timeout = 0, Disconnected = 1 };

}  // namespace vesk::sync::mpsc

namespace core::fmt {
// "receiving on a closed channel".
template <>
struct Display<::vesk::sync::mpsc::RecvError> {
    static bool fmt(const void* value, Formatter& f);
};
// Empty: "receiving on an empty channel"; Disconnected: "receiving on a
// closed channel".
template <>
struct Display<::vesk::sync::mpsc::TryRecvError> {
    static bool fmt(const void* value, Formatter& f);
};
// Timeout: "timed out waiting on channel"; Disconnected: "channel is empty
// and sending half is closed".
template <>
struct Display<::vesk::sync::mpsc::RecvTimeoutError> {
    static bool fmt(const void* value, Formatter& f);
};
}  // namespace core::fmt
