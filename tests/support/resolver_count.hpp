// An interposed resolver for lookup tests: getaddrinfo and freeaddrinfo
// forward to the C library and count their calls. A test may install a
// list of its own (`fake_list`), which getaddrinfo then returns without
// asking the C library and freeaddrinfo recognises and does not forward.
// Include it in one translation unit of a test program.
#pragma once

#include <dlfcn.h>
#include <netdb.h>

namespace resolver_count {

inline int getaddrinfo_calls = 0;
inline int freeaddrinfo_calls = 0;
inline addrinfo* fake_list = nullptr;

template <class F>
F next_symbol(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

inline void reset() {
    getaddrinfo_calls = 0;
    freeaddrinfo_calls = 0;
    fake_list = nullptr;
}

}  // namespace resolver_count

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    resolver_count::getaddrinfo_calls++;
    if (resolver_count::fake_list != nullptr) {
        *res = resolver_count::fake_list;
        return 0;
    }
    using F = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    return resolver_count::next_symbol<F>("getaddrinfo")(node, service, hints, res);
}

extern "C" void freeaddrinfo(addrinfo* list) {
    resolver_count::freeaddrinfo_calls++;
    if (list == resolver_count::fake_list) return;
    resolver_count::next_symbol<void (*)(addrinfo*)>("freeaddrinfo")(list);
}
