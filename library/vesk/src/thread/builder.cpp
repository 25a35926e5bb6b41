/*
 * The builder's by-value setter: the name is moved in and the changed builder returned.
 */
#include <vesk/thread/builder.hpp>

namespace vesk::thread::builder {

Builder Builder::name(Builder b, ::alloc::string::String name) {
    b.name_ = ::core::option::Option<::alloc::string::String>(static_cast<::alloc::string::String&&>(name));
    return b;
}

}  // namespace vesk::thread::builder
