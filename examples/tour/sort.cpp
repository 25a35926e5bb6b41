// Tour section: stable and unstable slice sorts, the ordered map, and a
// slice error's text.
#include <alloc/collections/btree/map.hpp>
#include <alloc/slice.hpp>
#include <core/fmt/builder.hpp>
#include <core/slice.hpp>
#include <vesk/io/stdio.hpp>

using core::fmt::format_args;
using vesk::io::stdio::_print;

void tour_sort() {
    // Stable: equal keys keep their input order (the letters say which).
    struct Item {
        u64 key;
        char name;
    };
    Item items[] = {{3, 'a'}, {1, 'b'}, {3, 'c'}, {2, 'd'}, {1, 'e'}, {3, 'f'}};
    alloc::slice::sort_by_key(core::SliceMut<Item>{items, 6}, [](const Item& i) { return i.key; });
    _print(format_args<"stable by key:">());
    for (const Item& i : items) _print(format_args<" {}{}">(i.key, core::Str(&i.name, 1)));
    _print(format_args<"\n">());

    // Unstable, in place: 40 values in descending order of their squares mod 97.
    u64 v[40];
    for (u64 i = 0; i < 40; i++) v[i] = i * i % 97;
    core::slice::sort_unstable_by(core::SliceMut<u64>{v, 40}, [](u64 a, u64 b) { return b <=> a; });
    _print(format_args<"unstable, descending:">());
    for (u64 i = 0; i < 8; i++) _print(format_args<" {}">(v[i]));
    _print(format_args<" ...\n">());

    // The ordered map keeps its keys in order whatever the insertion order.
    alloc::collections::btree::map::BTreeMap<u64, u64> m;
    for (u64 k : {40u, 10u, 30u, 20u}) m.insert(k, k * k);
    m.insert(30, 0);
    _print(format_args<"map of {} pairs: {:?}\n">(static_cast<u64>(m.len()), m));

    _print(format_args<"[{:>34}]\n">(core::slice::GetDisjointMutError{core::slice::GetDisjointMutError::OverlappingIndices}));
}
