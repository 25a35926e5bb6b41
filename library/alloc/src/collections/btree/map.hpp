// `alloc::collections::btree::map::BTreeMap`: the ordered map over B-tree
// nodes {root (null when none), height, length}, with its iterators and
// Debug forms. Entries are in <alloc/collections/btree/map/entry.hpp>.
#pragma once

#include <type_traits>

#include <alloc/collections/btree/navigate.hpp>
#include <alloc/collections/btree/node.hpp>
#include <alloc/collections/btree/remove.hpp>
#include <core/fmt/builders.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace alloc::collections::btree::map {

using node::Relocatable;

namespace entry {
template <Relocatable K, Relocatable V>
class Entry;
template <Relocatable K, Relocatable V>
class VacantEntry;
template <Relocatable K, Relocatable V>
class OccupiedEntry;
}  // namespace entry

// A pair moved out of the map, and a borrowed one.
template <class K, class V>
struct Pair {
    K key;
    V value;
};
template <class K, class V>
struct PairRef {
    const K* key;
    const V* value;
};

// The error of the ordered-insertion cursor operations (text only).
struct UnorderedKeyError {};

// In-order iteration over borrowed pairs, from both ends. Creating one
// costs nothing: the first step descends to the first (or last) leaf.
template <Relocatable K, Relocatable V>
class Iter {
    navigate::LazyLeafHandle<K, V> front_;
    navigate::LazyLeafHandle<K, V> back_;
    usize length_;

public:
    Iter(navigate::LazyLeafHandle<K, V> f, navigate::LazyLeafHandle<K, V> b, usize n)
        : front_(f), back_(b), length_(n) {}

    usize len() const { return length_; }

    core::option::Option<PairRef<K, V>> next() {
        if (length_ == 0) return core::option::None;
        length_--;
        auto& e = front_.first_edge();
        node::Handle<K, V> kv = navigate::next_kv(e);
        e = navigate::next_leaf_edge(kv);
        return PairRef<K, V>{&kv.key(), &kv.val()};
    }
    core::option::Option<PairRef<K, V>> next_back() {
        if (length_ == 0) return core::option::None;
        length_--;
        auto& e = back_.last_edge();
        node::Handle<K, V> kv = navigate::prev_kv(e);
        e = navigate::prev_leaf_edge(kv);
        return PairRef<K, V>{&kv.key(), &kv.val()};
    }
};

// Consuming iteration: moves pairs out in order from both ends and
// releases each node as soon as both walks are done with it. Dropping it
// destroys the remaining pairs in order and releases every node.
template <Relocatable K, Relocatable V>
class IntoIter {
    navigate::LazyLeafHandle<K, V> front_;
    navigate::LazyLeafHandle<K, V> back_;
    usize length_;

    // Keeps draining when the destructor of a pair unwinds.
    struct DropGuard {
        IntoIter* it;
        ~DropGuard() noexcept(false) {
            if (it == nullptr) return;
            while (auto kv = it->dying_next()) drop_pair(*kv);
        }
    };
    static void drop_pair(node::Handle<K, V> kv) {
        kv.key().~K();
        kv.val().~V();
    }
    static Pair<K, V> take_pair(node::Handle<K, V> kv) {
        Pair<K, V> p{static_cast<K&&>(kv.key()), static_cast<V&&>(kv.val())};
        drop_pair(kv);
        return p;
    }

    // All pairs are gone: releases the nodes left on the front's path.
    core::option::Option<node::Handle<K, V>> finish() {
        auto f = front_;
        front_ = back_ = navigate::LazyLeafHandle<K, V>::none();
        if (f.state != f.None) navigate::deallocating_end(f.first_edge());
        return core::option::None;
    }

public:
    IntoIter(node::LeafNode<K, V>* root, usize height, usize length)
        : front_(root ? navigate::LazyLeafHandle<K, V>::root({root, height}) : navigate::LazyLeafHandle<K, V>::none()),
          back_(front_),
          length_(length) {}
    IntoIter(IntoIter&& o) : front_(o.front_), back_(o.back_), length_(o.length_) {
        o.front_ = o.back_ = navigate::LazyLeafHandle<K, V>::none();
        o.length_ = 0;
    }
    IntoIter(const IntoIter&) = delete;
    IntoIter& operator=(const IntoIter&) = delete;
    ~IntoIter() noexcept(false) {
        while (auto kv = dying_next()) {
            DropGuard g{this};
            drop_pair(*kv);
            g.it = nullptr;
        }
    }

    usize len() const { return length_; }

    // The next pair to move out (its node is released later), or none once
    // all pairs are gone, every node then being released.
    core::option::Option<node::Handle<K, V>> dying_next() {
        if (length_ == 0) return finish();
        length_--;
        auto& e = front_.first_edge();
        node::Handle<K, V> kv = navigate::deallocating_next_kv(e);
        e = navigate::next_leaf_edge(kv);
        return kv;
    }
    core::option::Option<node::Handle<K, V>> dying_next_back() {
        if (length_ == 0) return finish();
        length_--;
        auto& e = back_.last_edge();
        node::Handle<K, V> kv = navigate::deallocating_prev_kv(e);
        e = navigate::prev_leaf_edge(kv);
        return kv;
    }

    core::option::Option<Pair<K, V>> next() {
        auto kv = dying_next();
        if (!kv) return core::option::None;
        return take_pair(*kv);
    }
    core::option::Option<Pair<K, V>> next_back() {
        auto kv = dying_next_back();
        if (!kv) return core::option::None;
        return take_pair(*kv);
    }
};

template <Relocatable K, Relocatable V>
class BTreeMap {
    node::LeafNode<K, V>* root_;  // null: no root yet
    usize height_;
    usize length_;

    friend class entry::VacantEntry<K, V>;
    friend class entry::OccupiedEntry<K, V>;

    node::NodeRef<K, V> root() const { return {root_, height_}; }

public:
    BTreeMap() : root_(nullptr), height_(0), length_(0) {}
    BTreeMap(BTreeMap&& o) : root_(o.root_), height_(o.height_), length_(o.length_) {
        o.root_ = nullptr;
        o.height_ = o.length_ = 0;
    }
    BTreeMap& operator=(BTreeMap&& o) {
        BTreeMap tmp(static_cast<BTreeMap&&>(o));
        std::swap(root_, tmp.root_);
        std::swap(height_, tmp.height_);
        std::swap(length_, tmp.length_);
        return *this;
    }
    BTreeMap(const BTreeMap&) = delete;
    BTreeMap& operator=(const BTreeMap&) = delete;
    ~BTreeMap() noexcept(false) {
        IntoIter<K, V> drop(root_, height_, length_);
    }

    usize len() const { return length_; }
    bool is_empty() const { return length_ == 0; }
    // The root node and height (for checks of the structure).
    node::NodeRef<K, V> root_node() const { return root(); }

    core::option::Option<const V*> get(const K& key) const {
        if (root_ == nullptr) return core::option::None;
        auto r = root().search_tree(key);
        if (!r.found) return core::option::None;
        return static_cast<const V*>(&r.pos.val());
    }

    entry::Entry<K, V> entry(K key);

    // The previous value when the key was present (the stored key stays,
    // `key` is dropped), else none.
    core::option::Option<V> insert(K key, V value);

    // The removed value, or none when the key is absent.
    core::option::Option<V> remove(const K& key);

    Iter<K, V> iter() const {
        if (root_ == nullptr)
            return {navigate::LazyLeafHandle<K, V>::none(), navigate::LazyLeafHandle<K, V>::none(), 0};
        auto r = navigate::LazyLeafHandle<K, V>::root(root());
        return {r, r, length_};
    }
    IntoIter<K, V> into_iter() && {
        IntoIter<K, V> it(root_, height_, length_);
        root_ = nullptr;
        height_ = length_ = 0;
        return it;
    }

private:
    // Adds a root level above a split root.
    void split_root(node::SplitResult<K, V>&& s) {
        node::NodeRef<K, V> r = node::NodeRef<K, V>::new_internal(root());
        r.push(static_cast<K&&>(s.key), static_cast<V&&>(s.val), s.right);
        root_ = r.node;
        height_ = r.height;
    }
    // Removes an emptied internal root: its only child becomes the root.
    void pop_internal_level() {
        if (root_ == nullptr || height_ == 0) node::assert_height_above_zero();
        node::NodeRef<K, V> old = root();
        node::NodeRef<K, V> child = old.child(0);
        child.node->parent = nullptr;
        root_ = child.node;
        height_ = child.height;
        old.dealloc();
    }
};

}  // namespace alloc::collections::btree::map

namespace alloc::raw_vec {
template <class K, class V>
struct TriviallyRelocatable<::alloc::collections::btree::map::BTreeMap<K, V>> : std::true_type {};
}  // namespace alloc::raw_vec

#include <alloc/collections/btree/map/entry.hpp>

namespace alloc::collections::btree::map {

template <Relocatable K, Relocatable V>
entry::Entry<K, V> BTreeMap<K, V>::entry(K key) {
    if (root_ == nullptr) return entry::VacantEntry<K, V>(static_cast<K&&>(key), {{nullptr, 0}, 0}, this);
    auto r = root().search_tree(key);
    if (r.found) return entry::OccupiedEntry<K, V>(r.pos, this);
    return entry::VacantEntry<K, V>(static_cast<K&&>(key), r.pos, this);
}

template <Relocatable K, Relocatable V>
core::option::Option<V> BTreeMap<K, V>::insert(K key, V value) {
    node::Handle<K, V> edge{{nullptr, 0}, 0};
    if (root_ != nullptr) {
        auto r = root().search_tree(key);
        if (r.found) {
            V old(static_cast<V&&>(r.pos.val()));
            r.pos.val() = static_cast<V&&>(value);
            return old;
        }
        edge = r.pos;
    }
    entry::VacantEntry<K, V>(static_cast<K&&>(key), edge, this).insert_entry(static_cast<V&&>(value));
    return core::option::None;
}

template <Relocatable K, Relocatable V>
core::option::Option<V> BTreeMap<K, V>::remove(const K& key) {
    if (root_ == nullptr) return core::option::None;
    auto r = root().search_tree(key);
    if (!r.found) return core::option::None;
    return entry::OccupiedEntry<K, V>(r.pos, this).remove_kv().value;
}

}  // namespace alloc::collections::btree::map

// Debug forms: a map as the map form in key order, an iterator as a list of
// its remaining pairs (over a copy: it does not advance), a pair as the
// unnamed tuple form.
namespace core::fmt {

template <class K, class V>
struct Debug<::alloc::collections::btree::map::PairRef<K, V>> {
    static bool fmt(const void* value, Formatter& f) {
        const auto& p = *static_cast<const ::alloc::collections::btree::map::PairRef<K, V>*>(value);
        return f.debug_tuple_field2_finish(Str(""), ::core::panicking::debug_object(*p.key),
                                           ::core::panicking::debug_object(*p.value));
    }
};
template <class K, class V>
struct Debug<::alloc::collections::btree::map::Pair<K, V>> {
    static bool fmt(const void* value, Formatter& f) {
        const auto& p = *static_cast<const ::alloc::collections::btree::map::Pair<K, V>*>(value);
        return f.debug_tuple_field2_finish(Str(""), ::core::panicking::debug_object(p.key),
                                           ::core::panicking::debug_object(p.value));
    }
};
template <class K, class V>
struct Debug<::alloc::collections::btree::map::Iter<K, V>> {
    static bool fmt(const void* value, Formatter& f) {
        auto it = *static_cast<const ::alloc::collections::btree::map::Iter<K, V>*>(value);
        auto l = f.debug_list();
        while (auto p = it.next()) l.entry(*p);
        return l.finish();
    }
};
template <class K, class V>
struct Debug<::alloc::collections::btree::map::BTreeMap<K, V>> {
    static bool fmt(const void* value, Formatter& f) {
        auto it = static_cast<const ::alloc::collections::btree::map::BTreeMap<K, V>*>(value)->iter();
        auto m = f.debug_map();
        while (auto p = it.next()) m.entry(*p->key, *p->value);
        return m.finish();
    }
};

// Writes "key is not properly ordered relative to neighbors" as it stands.
KELM_FMT_FORM(Display, ::alloc::collections::btree::map::UnorderedKeyError);

}  // namespace core::fmt
