// `alloc::borrow::Cow` of text: borrowed or owned text in three words.
//
// Layout: {capacity, pointer, length} as a String; the Borrowed form stores
// a capacity word of all ones, which no String capacity reaches (they stay
// at or below the largest signed 64-bit value), so pointer and length sit at
// the same places in both forms.
#pragma once

#include <alloc/string.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace alloc::borrow {

template <class B>
class Cow;

template <>
class Cow<core::Str> {
    usize cap_;
    const u8* ptr_;
    usize len_;

    static constexpr usize BORROWED = ~usize{0};
    Cow(usize cap, const u8* ptr, usize len) : cap_(cap), ptr_(ptr), len_(len) {}
    void release();

public:
    static Cow borrowed(core::Str s) { return Cow(BORROWED, s.ptr, s.len); }
    static Cow owned(::alloc::string::String s) {
        usize len;
        auto raw = s.into_bytes().into_raw_parts(&len);
        return Cow(raw.cap, raw.ptr, len);
    }

    Cow(Cow&& o) : cap_(o.cap_), ptr_(o.ptr_), len_(o.len_) {
        o.cap_ = BORROWED;
        o.len_ = 0;
    }
    Cow& operator=(Cow&& o) {
        if (this != &o) {
            release();
            cap_ = o.cap_;
            ptr_ = o.ptr_;
            len_ = o.len_;
            o.cap_ = BORROWED;
            o.len_ = 0;
        }
        return *this;
    }
    Cow(const Cow&) = delete;
    ~Cow() noexcept(false) { release(); }

    bool is_borrowed() const { return cap_ == BORROWED; }
    bool is_owned() const { return cap_ != BORROWED; }
    core::Str as_str() const { return core::Str(ptr_, len_); }
    // Precondition: is_owned().
    usize owned_capacity() const { return cap_; }

    // The owned String: moved out when Owned, an exact copy when Borrowed.
    ::alloc::string::String into_owned();

    // `+=` with a text and with another Cow.
    void add_assign(core::Str rhs);
    void add_assign(Cow rhs);
};
static_assert(sizeof(Cow<core::Str>) == 24);

}  // namespace alloc::borrow

template <>
struct core::fmt::Display<::alloc::borrow::Cow<::core::Str>> {
    static bool fmt(const void* value, Formatter& f);
};
