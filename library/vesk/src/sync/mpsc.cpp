/*
 * Turns receive errors into fixed messages. Each formatter picks a text and hands it to one
 * helper, which writes it through the string Display form.
 */
#include <vesk/sync/mpsc.hpp>

#include <core/fmt/rt.hpp>

namespace core::fmt {

namespace {
bool text(Formatter& f, Str s) { return Display<Str>::fmt(&s, f); }
}  // namespace

bool Display<::vesk::sync::mpsc::RecvError>::fmt(const void*, Formatter& f) {
    return text(f, "receiving on a closed channel");
}

bool Display<::vesk::sync::mpsc::TryRecvError>::fmt(const void* value, Formatter& f) {
    auto e = *static_cast<const ::vesk::sync::mpsc::TryRecvError*>(value);
    // Everything except Empty reads as closed, so a new enumerator would silently get that text.
    return text(f, e == ::vesk::sync::mpsc::TryRecvError::Empty ? Str("receiving on an empty channel")
                                                                : Str("receiving on a closed channel"));
}

bool Display<::vesk::sync::mpsc::RecvTimeoutError>::fmt(const void* value, Formatter& f) {
    auto e = *static_cast<const ::vesk::sync::mpsc::RecvTimeoutError*>(value);
    // Timeout (0) takes the first text and Disconnected (1) the second, which also says the
    // channel is empty, unlike the TryRecvError wording.
    return text(f, e == ::vesk::sync::mpsc::RecvTimeoutError::Timeout
                       ? Str("timed out waiting on channel")
                       : Str("channel is empty and sending half is closed"));
}

}  // namespace core::fmt
