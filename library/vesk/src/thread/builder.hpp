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
    // The configured name (`name_`: the setter below takes the name `name`).
    ::core::option::Option<::alloc::string::String> name_;

    // Replaces the name (the previous one is freed), keeps everything else.
    static Builder name(Builder b, ::alloc::string::String name);
};

}  // namespace vesk::thread::builder
