// `alloc::collections::btree::node`: the nodes of the ordered map and the
// structural operations on them: search, and insertion with splits.
// Removal (merging and stealing) is in <alloc/collections/btree/remove.hpp>,
// the walks between positions in <alloc/collections/btree/navigate.hpp>.
//
// Invariants of a tree of height h (h = 0: the root is a leaf):
// - every node holds 0 to CAPACITY pairs in slots [0, len), keys strictly
//   ascending; every node other than the root keeps at least
//   BTREE_MIN_NODE_LEN pairs once an operation has completed;
// - an internal node of len n has n + 1 valid edges; child i holds only keys
//   between keys[i - 1] and keys[i]; all leaves are at depth h;
// - every child's parent points at its internal node and parent_idx is its
//   edge index there; the root's parent is null.
// Keys and values are Relocatable and are moved by copying their bytes, so
// no user code runs while the structure is being rearranged.
#pragma once

#include <compare>
#include <cstddef>
#include <new>
#include <type_traits>

#include <alloc/alloc.hpp>
#include <alloc/boxed.hpp>
#include <alloc/raw_vec.hpp>
#include <alloc/vec.hpp>
#include <core/primitive.hpp>

namespace alloc::collections::btree::node {

using ::alloc::raw_vec::Relocatable;

inline constexpr usize CAPACITY = 11;
inline constexpr usize BTREE_MIN_NODE_LEN = 5;
inline constexpr usize BTREE_SPLIT_MIDDLE = 5;

// The internal-consistency failures ("assertion failed: ..." and the
// unreachable texts). Correct use never reaches them.
[[noreturn]] KELM_COLD void assert_idx_below_capacity();
[[noreturn]] KELM_COLD void assert_push_edge_height();
[[noreturn]] KELM_COLD void assert_insert_edge_height();
[[noreturn]] KELM_COLD void assert_move_lengths();
[[noreturn]] KELM_COLD void assert_merge_track_idx();
[[noreturn]] KELM_COLD void assert_merge_capacity();
[[noreturn]] KELM_COLD void assert_steal_left_room();
[[noreturn]] KELM_COLD void assert_steal_left_count();
[[noreturn]] KELM_COLD void assert_steal_right_room();
[[noreturn]] KELM_COLD void assert_steal_right_count();
[[noreturn]] KELM_COLD void assert_height_above_zero();
[[noreturn]] KELM_COLD void unreachable_empty_internal_node();
[[noreturn]] KELM_COLD void unreachable_mixed_children();
// "called `Option::unwrap()` on a `None` value": a walk climbed above the root.
[[noreturn]] KELM_COLD void unwrap_missing_parent();

// ---------------------------------------------------------------- key order

// The order of map keys: cmp(a, b) orders a against b. Keys with a
// three-way comparison use it (integers compare numerically); byte-string
// keys compare bytewise, the shorter of two equal prefixes first.
template <class K>
struct KeyOrder {
    static std::strong_ordering cmp(const K& a, const K& b) { return a <=> b; }
};

inline std::strong_ordering cmp_bytes(core::Slice<u8> a, core::Slice<u8> b) {
    usize n = a.len < b.len ? a.len : b.len;
    int c = n == 0 ? 0 : __builtin_memcmp(a.ptr, b.ptr, n);
    if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.len <=> b.len;
}

template <>
struct KeyOrder<::alloc::vec::Vec<u8>> {
    static std::strong_ordering cmp(const ::alloc::vec::Vec<u8>& a, const ::alloc::vec::Vec<u8>& b) {
        return cmp_bytes(a.as_slice(), b.as_slice());
    }
};

// ---------------------------------------------------------------- layout

template <class K, class V>
struct InternalNode;

// Slots are raw storage: [0, len) hold live values.
template <class K, class V>
struct LeafNode {
    InternalNode<K, V>* parent;
    u16 parent_idx;  // meaningful only while parent is set
    u16 len;
    alignas(K) unsigned char keys[CAPACITY * sizeof(K)];
    alignas(V) unsigned char vals[CAPACITY * sizeof(V)];

    K* key_slot(usize i) { return reinterpret_cast<K*>(keys) + i; }
    V* val_slot(usize i) { return reinterpret_cast<V*>(vals) + i; }
    K& key(usize i) { return *std::launder(key_slot(i)); }
    V& val(usize i) { return *std::launder(val_slot(i)); }
};

template <class K, class V>
struct InternalNode {
    LeafNode<K, V> data;  // first member: an internal node is also reached as a LeafNode
    LeafNode<K, V>* edges[CAPACITY + 1];
};

namespace layout_check {
using L8 = LeafNode<u64, u64>;
using I8 = InternalNode<u64, u64>;
using LB = LeafNode<::alloc::vec::Vec<u8>, ::alloc::vec::Vec<u8>>;
using IB = InternalNode<::alloc::vec::Vec<u8>, ::alloc::vec::Vec<u8>>;
static_assert(offsetof(L8, parent) == 0 && offsetof(L8, parent_idx) == 8 && offsetof(L8, len) == 10);
static_assert(offsetof(L8, keys) == 16 && offsetof(L8, vals) == 104 && sizeof(L8) == 192);
static_assert(offsetof(I8, edges) == 192 && sizeof(I8) == 288);
// Three-word keys and values (byte strings).
static_assert(offsetof(LB, vals) == 280 && sizeof(LB) == 544 && sizeof(IB) == 640);
}  // namespace layout_check

// ---------------------------------------------------------------- slot moves

// Inserts `v` at idx of the first len slots, moving [idx, len) up one.
template <class T>
inline void slice_insert(T* base, usize len, usize idx, T&& v) {
    if (idx < len) __builtin_memmove(static_cast<void*>(base + idx + 1), base + idx, (len - idx) * sizeof(T));
    ::new (static_cast<void*>(base + idx)) T(static_cast<T&&>(v));
}

// Moves the value at idx out of the first len slots, moving (idx, len) down.
template <class T>
inline T slice_remove(T* base, usize len, usize idx) {
    T* p = std::launder(base + idx);
    T out(static_cast<T&&>(*p));
    p->~T();
    __builtin_memmove(static_cast<void*>(base + idx), base + idx + 1, (len - idx - 1) * sizeof(T));
    return out;
}

// Moves src_len slots to dst_len slots of equal count.
template <class T>
inline void move_to_slice(T* src, usize src_len, T* dst, usize dst_len) {
    if (src_len != dst_len) assert_move_lengths();
    if (src_len != 0) __builtin_memcpy(static_cast<void*>(dst), src, src_len * sizeof(T));
}

// ---------------------------------------------------------------- references

template <class K, class V>
struct Handle;

// A node with its height (0 for a leaf).
template <class K, class V>
struct NodeRef {
    using Leaf = LeafNode<K, V>;
    using Internal = InternalNode<K, V>;

    Leaf* node;
    usize height;

    static Leaf* alloc_leaf() {
        auto* n = reinterpret_cast<Leaf*>(::alloc::boxed::box_new_uninit(alignof(Leaf), sizeof(Leaf)));
        n->parent = nullptr;
        n->len = 0;
        return n;
    }
    static Internal* alloc_internal() {
        auto* n = reinterpret_cast<Internal*>(::alloc::boxed::box_new_uninit(alignof(Internal), sizeof(Internal)));
        n->data.parent = nullptr;
        n->data.len = 0;
        return n;
    }
    // Releases the node's block (its slots are already empty or moved out).
    void dealloc() const {
        if (height == 0)
            __kelmc::__kelm_dealloc(reinterpret_cast<u8*>(node), sizeof(Leaf), alignof(Leaf));
        else
            __kelmc::__kelm_dealloc(reinterpret_cast<u8*>(node), sizeof(Internal), alignof(Internal));
    }

    static NodeRef new_leaf() { return from_new_leaf(alloc_leaf()); }
    static NodeRef from_new_leaf(Leaf* leaf) { return {leaf, 0}; }
    // A new internal node whose only edge is `child`.
    static NodeRef new_internal(NodeRef child) { return from_new_internal(alloc_internal(), child); }
    static NodeRef from_new_internal(Internal* n, NodeRef child) {
        n->edges[0] = child.node;
        NodeRef r{&n->data, child.height + 1};
        r.correct_childrens_parent_links(0, 1);
        return r;
    }

    Internal* as_internal() const { return reinterpret_cast<Internal*>(node); }
    usize len() const { return node->len; }
    NodeRef child(usize i) const { return {as_internal()->edges[i], height - 1}; }

    // The edge that holds this node in its parent; its node is null at the root.
    Handle<K, V> ascend() const {
        if (node->parent == nullptr) return {{nullptr, height + 1}, 0};
        return {{&node->parent->data, height + 1}, node->parent_idx};
    }

    // Renews parent and parent_idx of the children at edges [from, to).
    void correct_childrens_parent_links(usize from, usize to) const {
        Internal* self = as_internal();
        for (usize i = from; i < to; i++) {
            Leaf* c = self->edges[i];
            c->parent = self;
            c->parent_idx = static_cast<u16>(i);
        }
    }

    struct IndexResult {
        bool found;
        usize idx;  // the pair's index when found, else the edge index
    };
    // Scans keys from `start` upward (nodes are never bisected).
    IndexResult find_key_index(const K& key, usize start) const {
        usize n = len();
        for (usize i = start; i < n; i++) {
            auto c = KeyOrder<K>::cmp(key, node->key(i));
            if (c > 0) continue;
            return {c == 0, i};
        }
        return {false, n};
    }

    struct SearchResult {
        bool found;
        Handle<K, V> pos;  // the pair when found, else the leaf edge where the key belongs
    };
    SearchResult search_tree(const K& key) const {
        NodeRef cur = *this;
        for (;;) {
            IndexResult r = cur.find_key_index(key, 0);
            if (r.found) return {true, {cur, r.idx}};
            if (cur.height == 0) return {false, {cur, r.idx}};
            cur = cur.child(r.idx);
        }
    }

    // Appends a pair to a leaf that has room; returns its position.
    Handle<K, V> push_with_handle(K&& k, V&& v) const {
        usize idx = len();
        if (idx >= CAPACITY) assert_idx_below_capacity();
        ::new (static_cast<void*>(node->key_slot(idx))) K(static_cast<K&&>(k));
        ::new (static_cast<void*>(node->val_slot(idx))) V(static_cast<V&&>(v));
        node->len = static_cast<u16>(idx + 1);
        return {*this, idx};
    }
    // Appends a pair and the edge after it to an internal node.
    void push(K&& k, V&& v, NodeRef edge) const {
        if (edge.height != height - 1) assert_push_edge_height();
        usize idx = len();
        if (idx >= CAPACITY) assert_idx_below_capacity();
        ::new (static_cast<void*>(node->key_slot(idx))) K(static_cast<K&&>(k));
        ::new (static_cast<void*>(node->val_slot(idx))) V(static_cast<V&&>(v));
        node->len = static_cast<u16>(idx + 1);
        as_internal()->edges[idx + 1] = edge.node;
        correct_childrens_parent_links(idx + 1, idx + 2);
    }

    Handle<K, V> first_leaf_edge() const {
        NodeRef n = *this;
        while (n.height > 0) n = n.child(0);
        return {n, 0};
    }
    Handle<K, V> last_leaf_edge() const {
        NodeRef n = *this;
        while (n.height > 0) n = n.child(n.len());
        return {n, n.len()};
    }
};

// The result of splitting a node: the old node (left, keeping its parent
// link), the middle pair taken out, and the new right node (no parent yet).
template <class K, class V>
struct SplitResult {
    NodeRef<K, V> left;
    K key;
    V val;
    NodeRef<K, V> right;
};

// Where a full node splits for an insertion at edge e, and where the new
// pair then goes.
struct SplitPoint {
    usize middle;
    bool right;
    usize idx;
};
constexpr SplitPoint splitpoint(usize edge_idx) {
    if (edge_idx < BTREE_SPLIT_MIDDLE) return {BTREE_SPLIT_MIDDLE - 1, false, edge_idx};
    if (edge_idx == BTREE_SPLIT_MIDDLE) return {BTREE_SPLIT_MIDDLE, false, edge_idx};
    if (edge_idx == BTREE_SPLIT_MIDDLE + 1) return {BTREE_SPLIT_MIDDLE, true, 0};
    return {BTREE_SPLIT_MIDDLE + 1, true, edge_idx - (BTREE_SPLIT_MIDDLE + 2)};
}

// A position in a node: a pair (idx < len) or an edge (idx <= len).
template <class K, class V>
struct Handle {
    NodeRef<K, V> node;
    usize idx;

    K& key() const { return node.node->key(idx); }
    V& val() const { return node.node->val(idx); }
    V& into_val_mut() const { return val(); }
    bool is_null() const { return node.node == nullptr; }

    // Edge handle: the pair fits without a split.
    Handle insert_fit(K&& k, V&& v) const {
        auto* n = node.node;
        usize len = n->len;
        slice_insert(n->key_slot(0), len, idx, static_cast<K&&>(k));
        slice_insert(n->val_slot(0), len, idx, static_cast<V&&>(v));
        n->len = static_cast<u16>(len + 1);
        return {node, idx};
    }
    // Internal edge handle: the pair at idx and `edge` after it.
    void insert_fit_internal(K&& k, V&& v, NodeRef<K, V> edge) const {
        usize len = node.len();
        insert_fit(static_cast<K&&>(k), static_cast<V&&>(v));
        auto** edges = node.as_internal()->edges;
        slice_insert(edges, len + 1, idx + 1, static_cast<LeafNode<K, V>*&&>(edge.node));
        node.correct_childrens_parent_links(idx + 1, len + 2);
    }

    // Pair handle: splits the node around this pair (the pairs after it,
    // and for an internal node the edges after it, move to a new node).
    SplitResult<K, V> split() const {
        NodeRef<K, V> right = node.height == 0 ? NodeRef<K, V>{NodeRef<K, V>::alloc_leaf(), 0}
                                               : NodeRef<K, V>{&NodeRef<K, V>::alloc_internal()->data, node.height};
        auto* l = node.node;
        auto* r = right.node;
        usize old_len = l->len;
        usize new_len = old_len - idx - 1;
        K k(static_cast<K&&>(l->key(idx)));
        l->key(idx).~K();
        V v(static_cast<V&&>(l->val(idx)));
        l->val(idx).~V();
        move_to_slice(l->key_slot(idx + 1), new_len, r->key_slot(0), new_len);
        move_to_slice(l->val_slot(idx + 1), new_len, r->val_slot(0), new_len);
        l->len = static_cast<u16>(idx);
        r->len = static_cast<u16>(new_len);
        if (node.height > 0) {
            move_to_slice(node.as_internal()->edges + idx + 1, old_len - idx, right.as_internal()->edges, new_len + 1);
            right.correct_childrens_parent_links(0, new_len + 1);
        }
        return {node, static_cast<K&&>(k), static_cast<V&&>(v), right};
    }

    // Leaf edge handle: the pair goes here, the node splitting when full
    // (then *split is constructed and *did_split set). Returns the new
    // pair's position.
    Handle insert_leaf(K&& k, V&& v, SplitResult<K, V>* split, bool* did_split) const {
        if (node.len() < CAPACITY) {
            *did_split = false;
            return insert_fit(static_cast<K&&>(k), static_cast<V&&>(v));
        }
        SplitPoint sp = splitpoint(idx);
        ::new (split) SplitResult<K, V>(Handle{node, sp.middle}.split());
        *did_split = true;
        Handle target{sp.right ? split->right : split->left, sp.idx};
        return target.insert_fit(static_cast<K&&>(k), static_cast<V&&>(v));
    }

    // Internal edge handle: as insert_leaf with the edge after the pair;
    // returns whether the node split.
    bool insert_internal(K&& k, V&& v, NodeRef<K, V> edge, SplitResult<K, V>* split) const {
        if (edge.height != node.height - 1) assert_insert_edge_height();
        if (node.len() < CAPACITY) {
            insert_fit_internal(static_cast<K&&>(k), static_cast<V&&>(v), edge);
            return false;
        }
        SplitPoint sp = splitpoint(idx);
        ::new (split) SplitResult<K, V>(Handle{node, sp.middle}.split());
        Handle target{sp.right ? split->right : split->left, sp.idx};
        target.insert_fit_internal(static_cast<K&&>(k), static_cast<V&&>(v), edge);
        return true;
    }

    // Leaf edge handle: inserts and carries splits upward. A split of the
    // root is handed to split_root(SplitResult&&), which adds a level.
    // Returns the new pair's position (in a leaf: later splits above it do
    // not move it).
    template <class F>
    Handle insert_recursing(K&& k, V&& v, F&& split_root) const {
        alignas(SplitResult<K, V>) unsigned char buf[sizeof(SplitResult<K, V>)];
        auto* split = reinterpret_cast<SplitResult<K, V>*>(buf);
        bool did_split;
        Handle kv = insert_leaf(static_cast<K&&>(k), static_cast<V&&>(v), split, &did_split);
        while (did_split) {
            SplitResult<K, V> s(static_cast<SplitResult<K, V>&&>(*split));
            split->~SplitResult();
            Handle parent = s.left.ascend();
            if (parent.is_null()) {
                split_root(static_cast<SplitResult<K, V>&&>(s));
                break;
            }
            did_split = parent.insert_internal(static_cast<K&&>(s.key), static_cast<V&&>(s.val), s.right, split);
        }
        return kv;
    }
};

}  // namespace alloc::collections::btree::node
