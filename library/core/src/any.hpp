// Run-time type identity: `core::any::TypeId` and the `core::any::Any`
// interface through which a type-erased value (a panic payload) reveals it.
//
// A TypeId is a 128-bit value fixed per type when the program is built;
// equal identities mean the same type. The library's own payload types have
// the fixed identities below.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::any {

struct TypeId {
    u128 t;
    constexpr bool operator==(const TypeId&) const = default;
};
static_assert(sizeof(TypeId) == 16);

// Identities of a static text reference, an owned String and the unit value.
inline constexpr TypeId TYPE_ID_STR{(static_cast<u128>(0x6b656c6d00000001) << 64) | 0x7374};
inline constexpr TypeId TYPE_ID_STRING{(static_cast<u128>(0x6b656c6d00000002) << 64) | 0x7367};
inline constexpr TypeId TYPE_ID_UNIT{(static_cast<u128>(0x6b656c6d00000003) << 64) | 0x2829};

// `<T as core::any::Any>::type_id` is `core::any::Any<T>::type_id`; the
// owned String's is declared with it in <alloc/string.hpp>.
template <class T>
struct Any;

template <>
struct Any<Str> {
    static TypeId type_id(const void* self);
};
template <>
struct Any<Unit> {
    static TypeId type_id(const void* self);
};

// The `core::any::Any` dispatch table: [drop or null, size, align, type_id].
struct AnyVTable {
    void (*drop)(void* self);
    usize size;
    usize align;
    TypeId (*type_id)(const void* self);
};
static_assert(sizeof(AnyVTable) == 32);

// A borrowed `dyn Any`: the value and its table.
struct DynAny {
    const void* data;
    const AnyVTable* vtable;
    TypeId type_id() const { return vtable->type_id(data); }
};
static_assert(sizeof(DynAny) == 16);

}  // namespace core::any

// "TypeId(0x<32 hex digits>)".
KELM_FMT_FORM(core::fmt::Debug, ::core::any::TypeId);
// "Any { .. }", as is.
KELM_FMT_FORM(core::fmt::Debug, ::core::any::DynAny);
