/*
 * Keeps text borrowed until an append has to change it. Appending to an empty value adopts the
 * right side as it is; otherwise the text becomes a String, grows and is wrapped again as owned.
 */
#include <alloc/borrow.hpp>

#include <alloc/raw_vec.hpp>

namespace alloc::borrow {

using ::alloc::string::String;

void Cow<core::Str>::release() {
    // An owned text of capacity 0 has no heap block to free.
    if (is_owned() && cap_ != 0) __kelmc::__kelm_dealloc(const_cast<u8*>(ptr_), cap_, 1);
    cap_ = BORROWED;
    len_ = 0;
}

String Cow<core::Str>::into_owned() {
    if (is_borrowed()) return String::from(as_str());
    String s = String::from_raw_parts(const_cast<u8*>(ptr_), len_, cap_);
    // The String now owns the block, so the borrowed mark keeps the destructor from freeing it
    // again.
    cap_ = BORROWED;
    len_ = 0;
    return s;
}

void Cow<core::Str>::add_assign(core::Str rhs) {
    if (len_ == 0) {
        *this = borrowed(rhs);
        return;
    }
    if (rhs.len == 0) return;
    String s;
    if (is_borrowed()) {
        usize total;
        if (__builtin_add_overflow(len_, rhs.len, &total) || total > static_cast<usize>(INT64_MAX))
            ::alloc::raw_vec::capacity_overflow();
        // Room for both parts at once: 5 bytes plus 3 reserves 8, so neither push has to grow the
        // buffer.
        s = String::with_capacity(total);
        s.push_str(as_str());
    } else {
        s = into_owned();
    }
    s.push_str(rhs);
    *this = owned(static_cast<String&&>(s));
}

void Cow<core::Str>::add_assign(Cow rhs) {
    if (len_ == 0) {
        *this = static_cast<Cow&&>(rhs);
        return;
    }
    // rhs is released at the end of this call.
    if (rhs.len_ == 0) return;
    add_assign(rhs.as_str());
}

}  // namespace alloc::borrow

bool core::fmt::Display<::alloc::borrow::Cow<::core::Str>>::fmt(const void* value, Formatter& f) {
    core::Str s = static_cast<const ::alloc::borrow::Cow<::core::Str>*>(value)->as_str();
    return f.pad(s);
}
