// Rc: the same block as Arc with plain counts; weak upgrades fail once the
// last strong reference is gone.
#include <alloc/rc.hpp>

#include <gtest/gtest.h>
#include "panic_text.hpp"
#include <drop_panic.hpp>

using alloc::rc::Rc;
using alloc::rc::Weak;

namespace {

struct Counted {
    int* drops;
    ~Counted() { ++*drops; }
};

TEST(Rc, LayoutMatchesSharedBlock) {
    auto l = alloc::rc::rc_inner_layout_for_value_layout(32, 40);
    EXPECT_EQ(l.size, 96u);
    EXPECT_EQ(l.align, 32u);
    EXPECT_EQ(Rc<u8>::block_layout().size, 24u);
}

TEST(Rc, CountsAndWeakUpgrade) {
    int drops = 0;
    auto a = Rc<Counted>::new_(&drops);
    auto w = a.downgrade();
    {
        auto b = a;
        auto c = w.upgrade();
        ASSERT_TRUE(c.is_some());
        EXPECT_EQ(a.strong_count(), 3u);
        EXPECT_EQ(a.weak_count(), 1u);
        EXPECT_TRUE(Rc<Counted>::ptr_eq(a, *c));
    }
    EXPECT_EQ(a.strong_count(), 1u);
    a = Rc<Counted>::new_(&drops);  // the first value loses its last owner
    EXPECT_EQ(drops, 1);
    EXPECT_TRUE(w.upgrade().is_none());
    EXPECT_EQ(w.strong_count(), 0u);
    EXPECT_TRUE(Weak<Counted>::new_().upgrade().is_none());
}

}  // namespace

namespace {

TEST(Rc, PanickingDropOfTheLastReferenceUnwinds) {
    EXPECT_EQ(text_test::panic_text([] {
                  auto a = Rc<kelm_test::PanicOnDrop>::new_();
                  auto w = a.downgrade();
              }),
              "drop panicked");
}

}  // namespace
