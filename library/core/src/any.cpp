#include <core/any.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt.hpp>

namespace core::any {

TypeId Any<Str>::type_id(const void*) { return TYPE_ID_STR; }
TypeId Any<Unit>::type_id(const void*) { return TYPE_ID_UNIT; }

}  // namespace core::any

namespace core::fmt {

// A fresh request into the sink: the caller's options do not apply.
bool Debug<::core::any::TypeId>::fmt(const void* value, Formatter& f) {
    const u128 t = static_cast<const ::core::any::TypeId*>(value)->t;
    return ::core::fmt::write(f.sink, f.sink_vtable, format_args<"TypeId({:#034x})">(t));
}

bool Debug<::core::any::DynAny>::fmt(const void*, Formatter& f) {
    return f.write_str(Str("Any")) || f.write_str(Str(" { .. }"));
}

}  // namespace core::fmt
