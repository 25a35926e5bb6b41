// Catching panics in programs and tests, as compiled code's catch does:
// the callable runs inside the library's catch trampoline; a panic that
// escapes it is turned back into its payload box (the counts lowered).
//
//     auto r = kelm_test::catch_unwind([&] { return might_panic(); });
//     if (r.is_err()) { core::Str msg = kelm_test::payload_text(r.error()); ... }
//
// The callable's result is returned on success (core::Unit for void).
// Callables must not let a C++ exception escape: it would reach the catch
// as a foreign exception and abort the process.
#pragma once

#include <type_traits>
#include <utility>

#include <core/result.hpp>
#include <vesk/panicking.hpp>
#include <core/panicking/trampoline.hpp>

namespace kelm_test {

using PanicBox = ::vesk::panicking::BoxAny;

namespace detail {
template <class F, class R>
struct TryData {
    F* f;
    alignas(R) unsigned char result[sizeof(R)];
    ::vesk::panicking::RawBoxAny payload;

    static void call(void* p) {
        auto* d = static_cast<TryData*>(p);
        if constexpr (std::is_void_v<decltype((*d->f)())>) {
            (*d->f)();
            ::new (d->result) R();
        } else {
            ::new (d->result) R((*d->f)());
        }
    }
    static void on_catch(void* p, void* exception) {
        static_cast<TryData*>(p)->payload = ::vesk::panicking::catch_unwind::cleanup(exception);
    }
};
}  // namespace detail

template <class F>
auto catch_unwind(F&& f) {
    using Raw = decltype(f());
    using R = std::conditional_t<std::is_void_v<Raw>, ::core::Unit, Raw>;
    using Out = ::core::result::Result<R, PanicBox>;
    using D = detail::TryData<std::remove_reference_t<F>, R>;
    D d{&f, {}, {nullptr, nullptr}};
    if (::core::panicking::trampoline::do_try(&D::call, &d, &D::on_catch) != 0)
        return Out(::core::result::Err(PanicBox(d.payload.data, d.payload.vtable)));
    R* r = std::launder(reinterpret_cast<R*>(d.result));
    Out out(std::move(*r));
    r->~R();
    return out;
}

// The payload's message: the text of a static text or String payload, else
// "Box<dyn Any>".
inline ::core::Str payload_text(const PanicBox& b) {
    return ::vesk::panicking::payload_as_str({b.data(), b.vtable()});
}

}  // namespace kelm_test
