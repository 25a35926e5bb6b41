// Debug of an optional value: "None" as is, or the one-field tuple "Some"
// around the value's own Debug form (pretty under '#').
#pragma once

#include <core/fmt/builders.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>

namespace core::fmt {

template <class T>
struct Debug<::core::option::Option<T>> {
    static bool fmt(const void* value, Formatter& f) {
        const auto& o = *static_cast<const ::core::option::Option<T>*>(value);
        if (!o) return f.write_str(Str("None"));
        if constexpr (std::is_pointer_v<T>) {
            // A reference: the referenced value's form.
            return f.debug_tuple_field1_finish(Str("Some"), ::core::panicking::debug_object(**o));
        } else {
            return f.debug_tuple_field1_finish(Str("Some"), ::core::panicking::debug_object(*o));
        }
    }
};

extern template struct Debug<::core::option::Option<Str>>;
extern template struct Debug<::core::option::Option<i32>>;
extern template struct Debug<::core::option::Option<u32>>;
extern template struct Debug<::core::option::Option<const usize*>>;

}  // namespace core::fmt
