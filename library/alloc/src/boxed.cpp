/*
 * Obtains raw storage for boxes and prints boxed u32 slices. Callers construct their values in the
 * storage afterwards and free it with the same size and alignment.
 */
#include <alloc/boxed.hpp>

namespace alloc::boxed {

u8* box_new_uninit(usize align, usize size) {
    // With alignment 8 the result is address 8: not null, so it differs from a moved-from box.
    if (size == 0) return reinterpret_cast<u8*>(align);
    u8* p = ::alloc::alloc::alloc_fresh(Layout{size, align});
    if (p == nullptr) ::alloc::alloc::handle_alloc_error(Layout{size, align});
    return p;
}

Box<u8[]> clone_str(const Box<u8[]>& b) { return b.clone(); }

}  // namespace alloc::boxed

#include <core/fmt/builders.hpp>
#include <core/option/debug.hpp>

namespace core::fmt {

bool Debug<::alloc::boxed::Box<u32[]>>::fmt(const void* value, Formatter& f) {
    const auto& b = *static_cast<const ::alloc::boxed::Box<u32[]>*>(value);
    auto list = f.debug_list();
    for (usize i = 0; i < b.len(); i++) list.entry(b[i]);
    return list.finish();
}

}  // namespace core::fmt

namespace core::fmt {
template struct Debug<::core::option::Option<::alloc::boxed::Box<u32[]>>>;
}  // namespace core::fmt
