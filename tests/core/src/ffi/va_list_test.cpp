// C void and argument-list Debug forms: the name as is, pointers in the
// pointer form, VaList through the tuple and record builders.
#include <core/ffi/va_list.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using fmt_test::render;

TEST(VaListDebug, PlainAndPretty) {
    auto* p = reinterpret_cast<core::ffi::c_void*>(0x1000);
    const core::ffi::c_void* cp = p;
    const core::ffi::va_list::VaList v{{p}};
    struct Case {
        std::string got;
        const char* want;
    };
    const Case cases[] = {
        {render(core::fmt::format_args<"{:>9?}">(*p)), "c_void"},
        {render(core::fmt::format_args<"{:?}|{:#?}">(p, cp)), "0x1000|0x0000000000001000"},
        {render(core::fmt::format_args<"{:?}">(v)), "VaList(VaListInner { ptr: 0x1000 })"},
        {render(core::fmt::format_args<"{:#?}">(v)),
         "VaList(\n    VaListInner {\n        ptr: 0x0000000000001000,\n    },\n)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;
}
