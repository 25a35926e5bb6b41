#include <vesk/thread/local.hpp>

#include <core/fmt/builders.hpp>
#include <core/fmt/rt.hpp>

namespace core::fmt {

bool Display<::vesk::thread::local::AccessError>::fmt(const void*, Formatter& f) {
    Str text("already destroyed");
    return Display<Str>::fmt(&text, f);
}

bool Debug<::vesk::thread::local::AccessError>::fmt(const void*, Formatter& f) {
    return f.debug_struct("AccessError").finish();
}

}  // namespace core::fmt
