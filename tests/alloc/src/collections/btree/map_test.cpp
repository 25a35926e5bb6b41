// The ordered map: structure after every step against std::map, split
// positions, removal rebalancing, iteration both ways, drops and Debug text.
#include <alloc/collections/btree/map.hpp>
#include <core/fmt/builder.hpp>

#include <gtest/gtest.h>
#include "panic_text.hpp"
#include <drop_panic.hpp>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "fmt_sink.hpp"
#include "alloc_counter.hpp"

using alloc::collections::btree::map::BTreeMap;
using alloc::collections::btree::node::LeafNode;
using alloc::collections::btree::node::NodeRef;
using alloc_counter::counts;

namespace {

using Map = BTreeMap<u64, u64>;
using Node = NodeRef<u64, u64>;

// Checks every node invariant below `n`; appends its keys in order to
// `keys`. Returns the number of pairs.
usize check_node(Node n, bool is_root, std::vector<u64>& keys) {
    usize len = n.len();
    // A node holds at most 11 pairs, and after rebalancing at least 5. The root is exempt from the
    // lower bound, since it has no sibling to borrow from or merge with.
    EXPECT_LE(len, 11u);
    if (!is_root) EXPECT_GE(len, 5u);
    usize total = len;
    // A node with len keys has len + 1 children, hence the inclusive bound. Child i is visited
    // before key i is appended, which yields the keys in ascending order if the tree is sound.
    // Nodes at height 0 are leaves and have no children to visit.
    for (usize i = 0; i <= len; i++) {
        if (n.height > 0) {
            Node c = n.child(i);
            // The links upward must agree with the way down: each child names this node as its
            // parent and i as its own position there.
            EXPECT_EQ(c.node->parent, n.as_internal());
            EXPECT_EQ(c.node->parent_idx, i);
            total += check_node(c, false, keys);
        }
        if (i < len) keys.push_back(n.node->key(i));
    }
    return total;
}

// Compares the map with a std::map that went through the same operations: length, node structure,
// every lookup and the complete key order.
void check_tree(const Map& m, const std::map<u64, u64>& want) {
    ASSERT_EQ(m.len(), want.size());
    Node root = m.root_node();
    // A null root is accepted only for an empty map. A map that was emptied by removals may still
    // have a root leaf, and then passes through the checks below with no keys.
    if (root.node == nullptr) {
        ASSERT_TRUE(want.empty());
        return;
    }
    EXPECT_EQ(root.node->parent, nullptr);
    std::vector<u64> keys;
    // The pairs found by walking the nodes are counted separately from the stored length checked
    // above, so a length that drifts from the contents shows up.
    EXPECT_EQ(check_node(root, true, keys), want.size());
    std::vector<u64> want_keys;
    for (auto& [k, v] : want) {
        want_keys.push_back(k);
        auto got = m.get(k);
        ASSERT_TRUE(got.is_some()) << "key " << k;
        EXPECT_EQ(**got, v) << "key " << k;
    }
    EXPECT_EQ(keys, want_keys);  // strictly ascending and complete
}

// Gives the pair count of each leaf from left to right. It reads only the root or the root's
// direct children, so the result means leaves only while the height is 0 or 1.
std::vector<u64> leaf_lens(const Map& m) {
    std::vector<u64> out;
    Node r = m.root_node();
    if (r.height == 0) return {r.len()};
    for (usize i = 0; i <= r.len(); i++) out.push_back(r.child(i).len());
    return out;
}

TEST(BTreeMapDifferential, RandomInsertRemoveKeepsTheStructure) {
    // A fixed seed repeats the same sequence in every run, so the step number in a failure message
    // leads back to the same state.
    std::mt19937_64 rng(7);
    // With 20 possible keys most inserts hit an existing key and the tree stays tiny; with 5000 it
    // grows through many splits.
    for (u64 range : {20u, 300u, 5000u}) {
        SCOPED_TRACE(testing::Message() << "keys below " << range);
        Map m;
        std::map<u64, u64> want;
        for (int step = 0; step < 3000; step++) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            u64 k = rng() % range;
            // Two of three steps insert on average, so the map tends to grow while removals keep
            // rebalancing it.
            if (rng() % 3 != 0) {
                auto old = m.insert(k, step);
                auto it = want.find(k);
                ASSERT_EQ(old.is_some(), it != want.end());
                if (old) EXPECT_EQ(*old, it->second);
                // The model is updated only after the returned old value has been compared with
                // it; the removal branch keeps the same order.
                want[k] = step;
            } else {
                auto got = m.remove(k);
                ASSERT_EQ(got.is_some(), want.count(k) == 1);
                if (got) EXPECT_EQ(*got, want[k]);
                want.erase(k);
            }
            check_tree(m, want);
            // A failed ASSERT in check_tree leaves only that helper, so the test has to stop
            // itself here.
            if (HasFailure()) return;
        }
    }
}

TEST(BTreeMapInsert, SplitPositionsFollowTheInsertionEdge) {
    struct Case {
        const char* name;
        std::vector<u64> keys;
        std::vector<u64> root_keys, leaf_lens;
    };
    // Eleven keys fill a leaf and the twelfth splits it; the edge is the position where the new
    // key belongs. For edge 11, index 6 (key 7) moves up, leaving 1 to 6 on the left and 8 to 12
    // on the right. For edge 0, index 4 (key 50) moves up, and the new key 1 brings the left side
    // from 4 to 5. Choosing the middle by the edge keeps both halves at 5 or more.
    const Case cases[] = {
        {"edge 11: middle 6", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {7}, {6, 5}},
        {"edge 0: middle 4", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 1}, {50}, {5, 6}},
        {"edge 5: middle 5, left", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 55}, {60}, {6, 5}},
        {"edge 6: middle 5, right", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 65}, {60}, {5, 6}},
    };
    for (const Case& c : cases) {
        Map m;
        for (u64 k : c.keys) m.insert(k, k);
        Node r = m.root_node();
        // Must hold before leaf_lens is compared, since that helper reads the root's children as
        // leaves.
        ASSERT_EQ(r.height, 1u) << c.name;
        std::vector<u64> rk;
        for (usize i = 0; i < r.len(); i++) rk.push_back(r.node->key(i));
        EXPECT_EQ(rk, c.root_keys) << c.name;
        EXPECT_EQ(leaf_lens(m), c.leaf_lens) << c.name;
    }
}

TEST(BTreeMapInsert, ExistingKeyReplacesTheValueOnly) {
    Map m;
    EXPECT_TRUE(m.insert(5, 50).is_none());
    auto old = m.insert(5, 51);
    ASSERT_TRUE(old.is_some());
    EXPECT_EQ(*old, 50u);
    EXPECT_EQ(m.len(), 1u);
    // The first star unwraps the option, the second follows the reference to the stored value.
    EXPECT_EQ(**m.get(5), 51u);
    EXPECT_TRUE(m.get(4).is_none());
}

TEST(BTreeMapRemove, LeafMergesOrStealsFromItsLeftSibling) {
    // Leaves [1..5] [7..11] under root key 6: removing 11 merges into one
    // leaf of 10 pairs and lowers the height.
    Map m;
    for (u64 k = 1; k <= 12; k++) m.insert(k, k);  // leaves 6 | 5 around 7
    m.remove(1);                                    // leaves 5 | 5
    ASSERT_EQ(leaf_lens(m), (std::vector<u64>{5, 5}));
    // Opened only now, so that the count covers the second removal alone.
    alloc_counter::Scope scope;
    // The right leaf falls to 4 pairs. Together with the left leaf and the separator that is 5 + 1
    // + 4 = 10, which fits one node, so the two merge. The root loses its only key and the merged
    // leaf takes its place.
    m.remove(12);
    EXPECT_EQ(m.root_node().height, 0u);
    EXPECT_EQ(m.root_node().len(), 10u);
    EXPECT_EQ(counts.deallocs, 2u);  // the right leaf and the emptied root

    // Left sibling of 7 pairs: one pair is stolen, 6 and 5 remain.
    Map s;
    for (u64 k = 1; k <= 12; k++) s.insert(k * 10, k);  // 6 | 5
    s.insert(15, 0);                                     // 7 | 5
    // Merging would need 7 + 1 + 4 = 12 pairs, one too many for a node. Instead the left leaf's
    // last key, 60, moves up to the root and the old separator 70 moves down into the right leaf.
    s.remove(120);                                       // right leaf drops to 4
    EXPECT_EQ(leaf_lens(s), (std::vector<u64>{6, 5}));
    std::map<u64, u64> want;
    for (u64 k = 1; k <= 11; k++) want[k * 10] = k;
    want[15] = 0;
    check_tree(s, want);
}

TEST(BTreeMapEntry, VacantInsertThenOccupiedRemove) {
    Map m;
    for (u64 k = 0; k < 40; k += 2) m.insert(k, k);
    {
        auto e = m.entry(7);
        ASSERT_FALSE(e.is_occupied());
        // insert_entry returns the entry now occupied, so the increment below acts on the value
        // stored in the map and turns 70 into 71.
        auto occ = e.vacant().insert_entry(70);
        occ.into_mut() += 1;
    }
    EXPECT_EQ(m.len(), 21u);
    EXPECT_EQ(**m.get(7), 71u);
    auto e = m.entry(20);  // a pair of the internal root
    ASSERT_TRUE(e.is_occupied());
    // Returns the key along with the value, and the remaining tree must still satisfy all node
    // rules, checked at the end.
    auto kv = e.occupied().remove_kv();
    EXPECT_EQ(kv.key, 20u);
    EXPECT_EQ(kv.value, 20u);
    std::map<u64, u64> want;
    for (u64 k = 0; k < 40; k += 2) want[k] = k;
    want[7] = 71;
    want.erase(20);
    check_tree(m, want);
}

TEST(BTreeMapRemove, LastPairLeavesAnAllocatedEmptyRoot) {
    Map m;
    m.insert(1, 1);
    alloc_counter::Scope scope;
    EXPECT_EQ(*m.remove(1), 1u);
    EXPECT_EQ(m.len(), 0u);
    // Removing the last pair keeps the leaf allocated, so an empty map can have a non-null root.
    // Code that tests for emptiness has to look at the length.
    EXPECT_NE(m.root_node().node, nullptr);
    EXPECT_EQ(counts.deallocs, 0u);
    EXPECT_TRUE(m.iter().next().is_none());
    m.insert(2, 2);
    EXPECT_EQ(counts.allocs, 0u);  // the empty leaf is reused
}

TEST(BTreeMapIter, BothEndsMeetInOrder) {
    Map m;
    // 3 and 500 share no factor, so the products modulo 500 give each key from 0 to 499 once, in
    // scattered order.
    for (u64 k = 0; k < 500; k++) m.insert(k * 3 % 500, k);
    auto it = m.iter();
    std::vector<u64> front, back;
    // Every third step, starting with the first, takes from the back. The loop ends when the
    // chosen end yields nothing, which must happen only after both ends together have given out
    // all pairs.
    for (int i = 0; auto p = (i % 3 == 0 ? it.next_back() : it.next()); i++)
        (i % 3 == 0 ? back : front).push_back(*p->key);
    ASSERT_EQ(front.size() + back.size(), 500u);
    // The back keys were collected in descending order, so they are reversed before being joined
    // to the front ones.
    front.insert(front.end(), back.rbegin(), back.rend());
    for (u64 k = 0; k < 500; k++) EXPECT_EQ(front[k], k);
}

// Counts its own destruction; moved-from values count nothing.
struct Tracked {
    static inline int live = 0;
    static inline std::vector<int> dropped;
    int id;
    explicit Tracked(int i) : id(i) { live++; }
    // The source is marked with -1 and its destructor then records nothing, so a value that is
    // moved many times is still counted once.
    Tracked(Tracked&& o) : id(o.id) { o.id = -1; }
    Tracked& operator=(Tracked&& o) {
        id = o.id;
        o.id = -1;
        return *this;
    }
    ~Tracked() {
        if (id >= 0) {
            live--;
            dropped.push_back(id);
        }
    }
};

}  // namespace

// Declares that a Tracked may be relocated by copying its bytes. The specialization has to stand
// outside the unnamed namespace and ahead of the first map that holds a Tracked.
template <>
struct alloc::raw_vec::TriviallyRelocatable<Tracked> : std::true_type {};

namespace {

TEST(BTreeMapDrop, EveryValueOnceAndEveryNodeReleased) {
    // The sizes cover no tree at all, a single pair, a full leaf of 11, the first split at 12, and
    // larger trees.
    for (int n : {0, 1, 11, 12, 200, 2000}) {
        Tracked::live = 0;
        Tracked::dropped.clear();
        alloc_counter::Scope scope;
        {
            BTreeMap<u64, Tracked> m;
            // 7919 is a prime that divides none of these sizes, so the remainders visit each key
            // below n once, out of order. With n = 0 the body does not run and the remainder by
            // zero is not evaluated.
            for (int i = 0; i < n; i++) m.insert(static_cast<u64>(i * 7919 % n), Tracked(i * 7919 % n));
        }
        EXPECT_EQ(Tracked::live, 0) << n;
        std::vector<int> want;
        for (int i = 0; i < n; i++) want.push_back(i);
        EXPECT_EQ(Tracked::dropped, want) << n;  // in key order
        EXPECT_EQ(counts.deallocs, counts.allocs) << n;
    }
}

TEST(BTreeMapDrop, ConsumingIterationStoppedEarlyReleasesTheRest) {
    Tracked::live = 0;
    alloc_counter::Scope scope;
    {
        BTreeMap<u64, Tracked> m;
        for (int i = 0; i < 300; i++) m.insert(i, Tracked(i));
        // The iterator takes over the map's nodes, so it is responsible for whatever has not been
        // handed out when it is destroyed.
        auto it = static_cast<BTreeMap<u64, Tracked>&&>(m).into_iter();
        for (int i = 0; i < 40; i++) {
            auto f = it.next();
            auto b = it.next_back();
            ASSERT_TRUE(f && b);
            EXPECT_EQ(f->key, static_cast<u64>(i));
            EXPECT_EQ(b->key, static_cast<u64>(299 - i));
        }
        // 300 pairs less 40 from each end. Closing the block destroys the iterator, which must
        // drop these 220 values and release the nodes.
        EXPECT_EQ(it.len(), 220u);
    }
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(counts.deallocs, counts.allocs);
}

TEST(BTreeMapKeys, ByteStringsOrderBytewiseShorterFirst) {
    using Bytes = alloc::vec::Vec<u8>;
    auto bytes = [](const char* s) {
        return Bytes::to_vec({reinterpret_cast<const u8*>(s), std::char_traits<char>::length(s)});
    };
    BTreeMap<Bytes, u64> m;
    const char* in[] = {"Path", "B", "AB", "PATH", "A", ""};
    for (u64 i = 0; i < 6; i++) m.insert(bytes(in[i]), i);
    std::vector<std::string> got;
    auto it = m.iter();
    while (auto p = it.next()) got.emplace_back(reinterpret_cast<const char*>(p->key->as_ptr()), p->key->len());
    // A prefix sorts before the longer string, and capital letters have lower byte values than
    // small ones, which puts "PATH" ahead of "Path".
    EXPECT_EQ(got, (std::vector<std::string>{"", "A", "AB", "B", "PATH", "Path"}));
}

TEST(BTreeMapDebug, MapAndIteratorForms) {
    Map m;
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(m)), "{}");
    m.insert(2, 20);
    m.insert(1, 10);
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(m)), "{1: 10, 2: 20}");
    auto it = m.iter();
    it.next();
    // An iterator prints the pairs it has yet to yield, as a list of tuples; the first pair was
    // consumed above.
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(it)), "[(2, 20)]");
    EXPECT_EQ(it.len(), 1u);  // printing did not advance it
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:#?}">(m)), "{\n    1: 10,\n    2: 20,\n}");
}

}  // namespace

namespace {

TEST(BTreeMap, PanickingValueDropUnwinds) {
    EXPECT_EQ(text_test::panic_text([] {
                  BTreeMap<u64, kelm_test::PanicOnDrop> m;
                  (void)m.insert(1, kelm_test::PanicOnDrop{});
              }),
              "drop panicked");
}

// The cursor error's text goes straight to the sink: no width, no fill.
TEST(BTreeMapUnorderedKeyError, TextIgnoresPadding) {
    const alloc::collections::btree::map::UnorderedKeyError e;
    // The text has 49 characters, so honouring the width would add 11 stars.
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"[{:*>60}]">(e)),
              "[key is not properly ordered relative to neighbors]");
}

}  // namespace
