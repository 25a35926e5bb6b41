// Tour section: C strings, OS strings and WTF-8.
#include <alloc/ffi/c_str.hpp>
#include <alloc/wtf8.hpp>
#include <core/fmt/builder.hpp>
#include <vesk/ffi/os_str.hpp>
#include <vesk/io/error.hpp>
#include <vesk/io/stdio.hpp>

using core::fmt::format_args;
using vesk::io::stdio::_print;

void tour_strings() {
    // A C string carries its NUL; an interior NUL is an error value that
    // hands the bytes back.
    auto ok = alloc::ffi::c_str::CString::new_(core::Str("héllo"));
    _print(format_args<"C string {:?} of {} bytes with its NUL\n">(ok.value(),
                                                                 static_cast<u64>(ok.value().as_bytes_with_nul().len)));
    auto bad = alloc::ffi::c_str::CString::new_(core::Str("ab\0cd", 5));
    _print(format_args<"{}; as an I/O error: {}\n">(bad.error(),
                                                   vesk::io::error::Error::from(static_cast<alloc::ffi::c_str::NulError&&>(bad.error()))));

    // OS strings are any bytes: shown lossily, escaped in Debug, split only
    // where a character is not cut.
    const u8 raw[] = {'f', 'o', 0x80, 'o'};
    auto os = vesk::ffi::os_str::OsStr::new_(core::Slice<u8>{raw, sizeof raw});
    auto euro = vesk::ffi::os_str::OsStr::new_(core::Str("€"));
    _print(format_args<"OS string [{:*^6}] {:?}; {} splits at 1: {}, at 3: {}\n">(
        os.display(), os, euro.display(), euro.split_at_checked(1).is_some(), euro.split_at_checked(3).is_some()));

    // WTF-8 keeps an unpaired surrogate of 16-bit input.
    const u16 wide[] = {0x61, 0xD800, 0x62};
    auto w = alloc::wtf8::Wtf8Buf::from_wide({wide, 3});
    _print(format_args<"WTF-8 {:?} shown as {}\n">(w.as_slice(), w));
}
