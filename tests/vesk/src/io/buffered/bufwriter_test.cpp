// The error that hands back a panicked writer's buffer: its text forms.
#include <vesk/io/buffered/bufwriter.hpp>

#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>

#include "fmt_sink.hpp"

namespace {

using ::vesk::io::buffered::bufwriter::WriterPanicked;

TEST(WriterPanicked, DisplayAndDebug) {
    WriterPanicked p{alloc::vec::Vec<u8>::with_capacity(1024)};
    p.buffer.push('a');
    p.buffer.push('b');
    p.buffer.push('c');
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{}">(p)),
              "BufWriter inner writer panicked, what data remains unwritten is not known");
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(p)), "WriterPanicked { buffer: 3/1024 }");
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:#?}">(p)), "WriterPanicked {\n    buffer: 3/1024,\n}");
    alloc::vec::Vec<u8> back = p.into_inner();
    EXPECT_EQ(back.len(), 3u);
    EXPECT_EQ(back.capacity(), 1024u);
}

}  // namespace
