// Thread identity as a compiled program sees it after start-up.
//   thread ACTION
// main-record      Debug of the start-up thread's record and of its id
// spawned-record   Debug of the record a plain OS thread gets on first use
// named-panic      a thread registered with a named record panics
// after-destroyed  current() from a destructor that runs after the
//                  thread's locals were destroyed
// start-registered the thread start routine run on a thread that already
//                  has its record
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <alloc/fmt/format.hpp>
#include <catch_unwind.hpp>
#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <kelm_main.hpp>
#include <kelm_spawn.hpp>
#include <vesk/sys/thread_local/guard/key.hpp>
#include <vesk/sys/thread/unix.hpp>
#include <vesk/thread/current.hpp>

namespace {

using vesk::thread::thread::Thread;

template <class T>
void print_debug(const T& v) {
    alloc::string::String s = alloc::fmt::format::format_inner(core::fmt::format_args<"{:?}\n">(v));
    fwrite(s.as_str().ptr, 1, s.len(), stdout);
    fflush(stdout);
}

void* spawned_record(void*) {
    print_debug(vesk::thread::current::current());
    return nullptr;
}

void* named_panic(void*) {
    Thread rec = Thread::new_(vesk::thread::id::ThreadId::new_(),
                              core::option::Some(alloc::string::String::from(core::Str("worker"))));
    if (!vesk::thread::current::set_current(rec)) return nullptr;
    auto r = kelm_test::catch_unwind(
        [] { core::panicking::panic(reinterpret_cast<const u8*>("named boom"), 10, KELM_HERE()); });
    printf("caught: %d\n", r.is_err());
    return nullptr;
}

pthread_key_t late_key;
void late_dtor(void*) { vesk::thread::current::current(); }

void* after_destroyed(void*) {
    vesk::thread::current::current();
    pthread_setspecific(late_key, reinterpret_cast<void*>(1));
    return nullptr;
}

void run_thread(void* (*fn)(void*)) {
    pthread_t t;
    pthread_create(&t, nullptr, fn, nullptr);
    pthread_join(t, nullptr);
}

}  // namespace

KELM_PROGRAM_MAIN()

int kelm_main(int argc, char** argv) {
    const char* action = argc > 1 ? argv[1] : "";
    if (!strcmp(action, "main-record")) {
        print_debug(vesk::thread::current::current());
        print_debug(vesk::thread::current::current().id());
    } else if (!strcmp(action, "spawned-record")) {
        run_thread(&spawned_record);
    } else if (!strcmp(action, "named-panic")) {
        run_thread(&named_panic);
    } else if (!strcmp(action, "after-destroyed")) {
        // A key created after the library's runs after its destructor.
        // (Key 0 may be free again: the library never keeps key 0.)
        vesk::sys::thread_local_::guard::key::enable();
        usize lib_key = vesk::sys::thread_local_::guard::key::TLS_DTOR_KEY.load();
        do pthread_key_create(&late_key, &late_dtor);
        while (late_key < lib_key);
        run_thread(&after_destroyed);
    } else if (!strcmp(action, "start-registered")) {
        vesk::thread::current::current();
        auto rec = Thread::new_unnamed(vesk::thread::id::ThreadId::new_());
        auto* init = vesk::thread::lifecycle::ThreadInit::box_new(rec, kelm_test::box_start([] { puts("ran"); }));
        vesk::sys::thread::unix::new_::thread_start(init);
    } else {
        return 2;
    }
    return 0;
}
