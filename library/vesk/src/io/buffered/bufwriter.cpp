/*
 * Formats the error that carries a panicked writer's buffer: Display is a fixed sentence, while
 * Debug gives only the fill level, so 3 bytes in a buffer of 8 show as 3/8.
 */
#include <vesk/io/buffered/bufwriter.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt/rt.hpp>
#include <core/panicking.hpp>

namespace core::fmt {

bool Display<::vesk::io::buffered::bufwriter::WriterPanicked>::fmt(const void*, Formatter& f) {
    return f.write_str(::core::Str("BufWriter inner writer panicked, what data remains unwritten is not known"));
}

bool Debug<::vesk::io::buffered::bufwriter::WriterPanicked>::fmt(const void* value, Formatter& f) {
    const auto* w = static_cast<const ::vesk::io::buffered::bufwriter::WriterPanicked*>(value);
    // The field shows how full the buffer is, not its bytes.
    struct Fill {
        usize len, cap;
        static bool fmt(const void* p, Formatter& f) {
            const Fill* x = static_cast<const Fill*>(p);
            return f.write_fmt(format_args<"{}/{}">(x->len, x->cap));
        }
    } fill{w->buffer.len(), w->buffer.capacity()};
    // The drop entry is null because fill is a local holding two integers, so there is nothing to
    // release after formatting.
    static constexpr ::core::panicking::DebugVTable FILL_VTABLE{nullptr, sizeof(Fill), alignof(Fill), &Fill::fmt};
    return f.debug_struct_field1_finish("WriterPanicked", "buffer", ::core::panicking::DebugObject{&fill, &FILL_VTABLE});
}

}  // namespace core::fmt
