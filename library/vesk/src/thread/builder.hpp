// `vesk::thread::builder::Builder`: a thread configuration. Only the name
// setter lives in the library; the spawning code that reads the
// configuration is compiled into programs.
#pragma once

#include <alloc/string.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace vesk::thread::builder {

struct Builder {
    ::core::option::Option<usize> stack_size;
    ::core::option::Option<::alloc::string::String> name;

    // Replaces the name (the previous one is freed), keeps everything else.
    static Builder name_(Builder b, ::alloc::string::String name);
};

}  // namespace vesk::thread::builder
