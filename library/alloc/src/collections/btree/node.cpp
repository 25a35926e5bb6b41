/*
 * Ends the program's normal flow when a tree operation finds its structure inconsistent: the node
 * templates test a condition and call one of these functions, which pass a fixed text and a
 * location to the core panic routines and do not return.
 */
#include <alloc/collections/btree/node.hpp>

#include <core/panic/location.hpp>
#include <core/panicking.hpp>

namespace alloc::collections::btree::node {

namespace {
// N counts the literal's terminating zero, so N - 1 is the text's length.
template <usize N>
[[noreturn]] KELM_COLD void fail(const char (&msg)[N], const ::core::panic::location::Location* loc) {
    ::core::panicking::panic(reinterpret_cast<const u8*>(msg), N - 1, loc);
}
}  // namespace

void assert_idx_below_capacity() { fail("assertion failed: idx < CAPACITY", KELM_HERE()); }
void assert_push_edge_height() { fail("assertion failed: edge.height == self.height - 1", KELM_HERE()); }
void assert_insert_edge_height() { fail("assertion failed: edge.height == self.node.height - 1", KELM_HERE()); }
void assert_move_lengths() { fail("assertion failed: src.len() == dst.len()", KELM_HERE()); }
// An index equal to the length is the last edge and passes: with 4 right pairs, 4 is accepted and
// 5 fails.
void assert_merge_track_idx() {
    fail("assertion failed: match track_edge_idx {\n    LeftOrRight::Left(idx) => idx <= old_left_len,\n"
         "    LeftOrRight::Right(idx) => idx <= right_len,\n}",
         KELM_HERE());
}
// The parent pair counts too: 5 + 1 + 5 = 11 fits, 5 + 1 + 6 does not.
void assert_merge_capacity() { fail("assertion failed: new_left_len <= CAPACITY", KELM_HERE()); }
void assert_steal_left_room() { fail("assertion failed: old_right_len + count <= CAPACITY", KELM_HERE()); }
void assert_steal_left_count() { fail("assertion failed: old_left_len >= count", KELM_HERE()); }
void assert_steal_right_room() { fail("assertion failed: old_left_len + count <= CAPACITY", KELM_HERE()); }
void assert_steal_right_count() { fail("assertion failed: old_right_len >= count", KELM_HERE()); }
void assert_height_above_zero() { fail("assertion failed: self.height > 0", KELM_HERE()); }
// Raised while choosing a sibling, when the parent has no pair to pair the children around.
void unreachable_empty_internal_node() {
    fail("internal error: entered unreachable code: empty internal node", KELM_HERE());
}
void unreachable_mixed_children() { fail("internal error: entered unreachable code", KELM_HERE()); }
// Reached, for example, by next_kv from the map's last edge.
void unwrap_missing_parent() { ::core::option::unwrap_failed(KELM_HERE()); }

}  // namespace alloc::collections::btree::node
