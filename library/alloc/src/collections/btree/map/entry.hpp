// `alloc::collections::btree::map::entry`: the place of one key in the
// ordered map, occupied (a pair position) or vacant (the key and the leaf
// edge where it belongs, none for a map without root).
#pragma once

#include <new>

#include <alloc/collections/btree/map.hpp>

namespace alloc::collections::btree::map::entry {

template <Relocatable K, Relocatable V>
class OccupiedEntry {
    node::Handle<K, V> kv_;
    BTreeMap<K, V>* map_;

public:
    OccupiedEntry(node::Handle<K, V> kv, BTreeMap<K, V>* map) : kv_(kv), map_(map) {}

    const K& key() const { return kv_.key(); }
    V& get() const { return kv_.val(); }
    V& into_mut() const { return kv_.into_val_mut(); }

    // Takes the pair out; the map's length falls by 1.
    Pair<K, V> remove_kv() {
        bool emptied_root = false;
        node::Removed<K, V> r = node::remove_kv_tracking(kv_, &emptied_root);
        map_->length_--;
        if (emptied_root) map_->pop_internal_level();
        return {static_cast<K&&>(r.key), static_cast<V&&>(r.val)};
    }
};

template <Relocatable K, Relocatable V>
class VacantEntry {
    K key_;
    node::Handle<K, V> edge_;  // null node: the map has no root
    BTreeMap<K, V>* map_;

public:
    VacantEntry(K&& key, node::Handle<K, V> edge, BTreeMap<K, V>* map)
        : key_(static_cast<K&&>(key)), edge_(edge), map_(map) {}

    const K& key() const { return key_; }

    // Stores the pair; the map's length rises by 1.
    OccupiedEntry<K, V> insert_entry(V value) {
        node::Handle<K, V> kv;
        if (edge_.is_null()) {
            auto leaf = node::NodeRef<K, V>::new_leaf();
            kv = leaf.push_with_handle(static_cast<K&&>(key_), static_cast<V&&>(value));
            map_->root_ = leaf.node;
            map_->height_ = 0;
        } else {
            kv = edge_.insert_recursing(static_cast<K&&>(key_), static_cast<V&&>(value),
                                        [this](node::SplitResult<K, V>&& s) {
                                            map_->split_root(static_cast<node::SplitResult<K, V>&&>(s));
                                        });
        }
        map_->length_++;
        return {kv, map_};
    }
    V& insert(V value) { return insert_entry(static_cast<V&&>(value)).into_mut(); }
};

template <Relocatable K, Relocatable V>
class Entry {
    bool occupied_;
    union {
        VacantEntry<K, V> vacant_;
        OccupiedEntry<K, V> occ_;
    };

public:
    Entry(VacantEntry<K, V>&& v) : occupied_(false) { ::new (&vacant_) VacantEntry<K, V>(static_cast<VacantEntry<K, V>&&>(v)); }
    Entry(OccupiedEntry<K, V> o) : occupied_(true) { ::new (&occ_) OccupiedEntry<K, V>(o); }
    Entry(Entry&& o) : occupied_(o.occupied_) {
        if (occupied_) ::new (&occ_) OccupiedEntry<K, V>(o.occ_);
        else ::new (&vacant_) VacantEntry<K, V>(static_cast<VacantEntry<K, V>&&>(o.vacant_));
    }
    Entry(const Entry&) = delete;
    ~Entry() noexcept(false) {
        if (!occupied_) vacant_.~VacantEntry();
    }

    bool is_occupied() const { return occupied_; }
    // Preconditions: the matching state.
    OccupiedEntry<K, V>& occupied() { return occ_; }
    VacantEntry<K, V>& vacant() { return vacant_; }
};

}  // namespace alloc::collections::btree::map::entry
