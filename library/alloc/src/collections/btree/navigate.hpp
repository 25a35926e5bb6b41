// Walks between positions of the ordered map: from an edge to the next or
// previous pair, from a pair to the leaf edge beside it, and the releasing
// walks of consuming iteration (a node is released when the walk leaves it
// for the last time).
#pragma once

#include <alloc/collections/btree/node.hpp>

namespace alloc::collections::btree::navigate {

using node::Handle;
using node::NodeRef;

// Edge -> the pair after it, climbing while the edge is its node's last.
template <class K, class V>
Handle<K, V> next_kv(Handle<K, V> e) {
    while (e.idx >= e.node.len()) {
        e = e.node.ascend();
        if (e.is_null()) node::unwrap_missing_parent();
    }
    return e;
}
// Edge -> the pair before it, climbing while the edge is its node's first.
template <class K, class V>
Handle<K, V> prev_kv(Handle<K, V> e) {
    while (e.idx == 0) {
        e = e.node.ascend();
        if (e.is_null()) node::unwrap_missing_parent();
    }
    return {e.node, e.idx - 1};
}
// Pair -> the leaf edge right after it.
template <class K, class V>
Handle<K, V> next_leaf_edge(Handle<K, V> kv) {
    if (kv.node.height == 0) return {kv.node, kv.idx + 1};
    return kv.node.child(kv.idx + 1).first_leaf_edge();
}
// Pair -> the leaf edge right before it.
template <class K, class V>
Handle<K, V> prev_leaf_edge(Handle<K, V> kv) {
    if (kv.node.height == 0) return {kv.node, kv.idx};
    return kv.node.child(kv.idx).last_leaf_edge();
}

// As next_kv, releasing every node it climbs out of.
template <class K, class V>
Handle<K, V> deallocating_next_kv(Handle<K, V> e) {
    while (e.idx >= e.node.len()) {
        NodeRef<K, V> n = e.node;
        e = n.ascend();
        n.dealloc();
        if (e.is_null()) node::unwrap_missing_parent();
    }
    return e;
}
template <class K, class V>
Handle<K, V> deallocating_prev_kv(Handle<K, V> e) {
    while (e.idx == 0) {
        NodeRef<K, V> n = e.node;
        e = n.ascend();
        n.dealloc();
        if (e.is_null()) node::unwrap_missing_parent();
    }
    return {e.node, e.idx - 1};
}
// Releases the node of `e` and all its ancestors.
template <class K, class V>
void deallocating_end(Handle<K, V> e) {
    NodeRef<K, V> n = e.node;
    while (n.node != nullptr) {
        NodeRef<K, V> up = n.ascend().node;
        n.dealloc();
        n = up;
    }
}

// One end of an iteration: nothing, the root before the first step, or a
// leaf edge.
template <class K, class V>
struct LazyLeafHandle {
    enum : u8 { None, Root, Edge } state;
    Handle<K, V> h;  // Root: h.node is the root

    static LazyLeafHandle none() { return {None, {{nullptr, 0}, 0}}; }
    static LazyLeafHandle root(NodeRef<K, V> r) { return {Root, {r, 0}}; }

    Handle<K, V>& first_edge() {
        if (state == Root) {
            h = h.node.first_leaf_edge();
            state = Edge;
        }
        return h;
    }
    Handle<K, V>& last_edge() {
        if (state == Root) {
            h = h.node.last_leaf_edge();
            state = Edge;
        }
        return h;
    }
};

}  // namespace alloc::collections::btree::navigate
