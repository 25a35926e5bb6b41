#include <vesk/thread/builder.hpp>

namespace vesk::thread::builder {

Builder Builder::name_(Builder b, ::alloc::string::String name) {
    b.name = ::core::option::Option<::alloc::string::String>(static_cast<::alloc::string::String&&>(name));
    return b;
}

}  // namespace vesk::thread::builder
