// Removal from the ordered map: merging and stealing between siblings, the
// leaf rule, and the removal of a pair anywhere.
#pragma once

#include <alloc/collections/btree/navigate.hpp>
#include <alloc/collections/btree/node.hpp>

namespace alloc::collections::btree::node {

// A tracked edge of a merge: its side and index there.
struct LeftOrRight {
    bool right;
    usize idx;
};

// A parent pair with its left and right children.
template <class K, class V>
struct BalancingContext {
    Handle<K, V> parent;
    NodeRef<K, V> left;
    NodeRef<K, V> right;

    // The context of a non-root node: with its left sibling when it has
    // one, else with its right sibling. `is_right` tells which child it is.
    static BalancingContext choose(NodeRef<K, V> n, bool* is_right) {
        Handle<K, V> e = n.ascend();
        if (e.idx > 0) {
            *is_right = true;
            return {{e.node, e.idx - 1}, e.node.child(e.idx - 1), n};
        }
        if (e.node.len() == 0) unreachable_empty_internal_node();
        *is_right = false;
        return {{e.node, 0}, n, e.node.child(1)};
    }

    bool can_merge() const { return left.len() + 1 + right.len() <= CAPACITY; }

    // Moves the parent pair and the right child into the left child and
    // releases the right child; returns the tracked edge in the left child.
    Handle<K, V> merge_tracking_child_edge(LeftOrRight track) const {
        usize l_len = left.len(), r_len = right.len();
        if (track.right ? track.idx > r_len : track.idx > l_len) assert_merge_track_idx();
        usize new_len = l_len + 1 + r_len;
        if (new_len > CAPACITY) assert_merge_capacity();
        auto* p = parent.node.node;
        usize p_len = p->len;
        usize pi = parent.idx;
        auto* l = left.node;
        auto* r = right.node;
        ::new (static_cast<void*>(l->key_slot(l_len))) K(slice_remove(p->key_slot(0), p_len, pi));
        move_to_slice(r->key_slot(0), r_len, l->key_slot(l_len + 1), new_len - l_len - 1);
        ::new (static_cast<void*>(l->val_slot(l_len))) V(slice_remove(p->val_slot(0), p_len, pi));
        move_to_slice(r->val_slot(0), r_len, l->val_slot(l_len + 1), new_len - l_len - 1);
        slice_remove(parent.node.as_internal()->edges, p_len + 1, pi + 1);
        parent.node.correct_childrens_parent_links(pi + 1, p_len);
        p->len = static_cast<u16>(p_len - 1);
        l->len = static_cast<u16>(new_len);
        if (left.height > 0) {
            move_to_slice(right.as_internal()->edges, r_len + 1, left.as_internal()->edges + l_len + 1,
                          new_len - l_len);
            left.correct_childrens_parent_links(l_len + 1, new_len + 1);
        }
        right.dealloc();
        return {left, track.right ? l_len + 1 + track.idx : track.idx};
    }

    // Moves n pairs from the left child through the parent into the right.
    void bulk_steal_left(usize n) const {
        usize l_len = left.len(), r_len = right.len();
        if (r_len + n > CAPACITY) assert_steal_left_room();
        if (l_len < n) assert_steal_left_count();
        auto* l = left.node;
        auto* r = right.node;
        auto* p = parent.node.node;
        shift_up(r->key_slot(0), r_len, n);
        shift_up(r->val_slot(0), r_len, n);
        move_to_slice(l->key_slot(l_len - n + 1), n - 1, r->key_slot(0), n - 1);
        move_to_slice(l->val_slot(l_len - n + 1), n - 1, r->val_slot(0), n - 1);
        rotate(l->key_slot(l_len - n), p->key_slot(parent.idx), r->key_slot(n - 1));
        rotate(l->val_slot(l_len - n), p->val_slot(parent.idx), r->val_slot(n - 1));
        l->len = static_cast<u16>(l_len - n);
        r->len = static_cast<u16>(r_len + n);
        if ((left.height == 0) != (right.height == 0)) unreachable_mixed_children();
        if (left.height > 0) {
            auto** re = right.as_internal()->edges;
            shift_up(re, r_len + 1, n);
            move_to_slice(left.as_internal()->edges + l_len - n + 1, n, re, n);
            right.correct_childrens_parent_links(0, r_len + n + 1);
        }
    }

    // Moves n pairs from the right child through the parent into the left.
    void bulk_steal_right(usize n) const {
        usize l_len = left.len(), r_len = right.len();
        if (l_len + n > CAPACITY) assert_steal_right_room();
        if (r_len < n) assert_steal_right_count();
        auto* l = left.node;
        auto* r = right.node;
        auto* p = parent.node.node;
        rotate(r->key_slot(n - 1), p->key_slot(parent.idx), l->key_slot(l_len));
        rotate(r->val_slot(n - 1), p->val_slot(parent.idx), l->val_slot(l_len));
        move_to_slice(r->key_slot(0), n - 1, l->key_slot(l_len + 1), n - 1);
        move_to_slice(r->val_slot(0), n - 1, l->val_slot(l_len + 1), n - 1);
        shift_down(r->key_slot(0), r_len, n);
        shift_down(r->val_slot(0), r_len, n);
        l->len = static_cast<u16>(l_len + n);
        r->len = static_cast<u16>(r_len - n);
        if ((left.height == 0) != (right.height == 0)) unreachable_mixed_children();
        if (left.height > 0) {
            auto** re = right.as_internal()->edges;
            move_to_slice(re, n, left.as_internal()->edges + l_len + 1, n);
            shift_down(re, r_len + 1, n);
            left.correct_childrens_parent_links(l_len + 1, l_len + n + 1);
            right.correct_childrens_parent_links(0, r_len - n + 1);
        }
    }

private:
    // Slots [0, len) move to [n, len + n).
    template <class T>
    static void shift_up(T* base, usize len, usize n) {
        if (len != 0) __builtin_memmove(static_cast<void*>(base + n), base, len * sizeof(T));
    }
    // Slots [n, len) move to [0, len - n).
    template <class T>
    static void shift_down(T* base, usize len, usize n) {
        if (len > n) __builtin_memmove(static_cast<void*>(base), base + n, (len - n) * sizeof(T));
    }
    // *from goes up into *mid, whose old value goes to *to.
    template <class T>
    static void rotate(T* from, T* mid, T* to) {
        __builtin_memcpy(static_cast<void*>(to), mid, sizeof(T));
        __builtin_memcpy(static_cast<void*>(mid), from, sizeof(T));
    }
};

// A removed pair with the edge position where it was.
template <class K, class V>
struct Removed {
    K key;
    V val;
    Handle<K, V> pos;
};

// Fixes `n` and its ancestors after one of n's children merged: each node
// below BTREE_MIN_NODE_LEN merges with or steals from a sibling; an empty
// root raises *emptied_root.
template <class K, class V>
void fix_node_and_affected_ancestors(NodeRef<K, V> n, bool* emptied_root) {
    for (;;) {
        usize len = n.len();
        if (len >= BTREE_MIN_NODE_LEN) return;
        if (n.node->parent == nullptr) {
            if (len == 0) *emptied_root = true;
            return;
        }
        bool is_right;
        BalancingContext<K, V> ctx = BalancingContext<K, V>::choose(n, &is_right);
        if (ctx.can_merge()) {
            NodeRef<K, V> parent = ctx.parent.node;
            ctx.merge_tracking_child_edge({false, 0});
            n = parent;
            continue;
        }
        if (is_right)
            ctx.bulk_steal_left(BTREE_MIN_NODE_LEN - len);
        else
            ctx.bulk_steal_right(BTREE_MIN_NODE_LEN - len);
        return;
    }
}

// Removes the pair at a leaf position; returns it with the edge position
// where it was (which stays meaningful through the merges and steals).
template <class K, class V>
Removed<K, V> remove_leaf_kv(Handle<K, V> kv, bool* emptied_root) {
    auto* n = kv.node.node;
    usize len = n->len;
    K k = slice_remove(n->key_slot(0), len, kv.idx);
    V v = slice_remove(n->val_slot(0), len, kv.idx);
    n->len = static_cast<u16>(len - 1);
    Handle<K, V> pos = {kv.node, kv.idx};
    if (len - 1 < BTREE_MIN_NODE_LEN && n->parent != nullptr) {
        bool is_right;
        BalancingContext<K, V> ctx = BalancingContext<K, V>::choose(kv.node, &is_right);
        if (is_right) {
            if (ctx.can_merge()) {
                pos = ctx.merge_tracking_child_edge({true, kv.idx});
            } else {
                ctx.bulk_steal_left(1);
                pos.idx = kv.idx + 1;
            }
        } else {
            if (ctx.can_merge()) pos = ctx.merge_tracking_child_edge({false, kv.idx});
            else ctx.bulk_steal_right(1);
        }
        fix_node_and_affected_ancestors(pos.node.ascend().node, emptied_root);
    }
    return {static_cast<K&&>(k), static_cast<V&&>(v), pos};
}

// Removes the pair at any position: a pair of an internal node is replaced
// by its in-order predecessor, which leaves its leaf by the leaf rule.
template <class K, class V>
Removed<K, V> remove_kv_tracking(Handle<K, V> kv, bool* emptied_root) {
    if (kv.node.height == 0) return remove_leaf_kv(kv, emptied_root);
    Handle<K, V> last = kv.node.child(kv.idx).last_leaf_edge();
    Removed<K, V> pred = remove_leaf_kv(Handle<K, V>{last.node, last.idx - 1}, emptied_root);
    Handle<K, V> slot = navigate::next_kv(pred.pos);
    K k(static_cast<K&&>(slot.key()));
    V v(static_cast<V&&>(slot.val()));
    slot.key() = static_cast<K&&>(pred.key);
    slot.val() = static_cast<V&&>(pred.val);
    return {static_cast<K&&>(k), static_cast<V&&>(v), navigate::next_leaf_edge(slot)};
}

}  // namespace alloc::collections::btree::node
