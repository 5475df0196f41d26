// The buffers an image's rows point into: every image built from another keeps the other's
// buffers alive through one shared link, and a chain as long as a session of saves is freed
// without running out of stack.
#include "store/stored_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

TEST(ImageBuffers, ChainsKeepEveryBufferUntilTheirLastHolderAndFreeLongChains) {
    auto first = std::make_shared<int>(1);
    const std::weak_ptr<int> firstGone = first;
    std::optional<store::Buffers> older(std::in_place);
    older->add(std::move(first));
    // A million saves' links, each image linking its buffer in front of the one before.
    std::optional<store::Buffers> newer = *older;
    std::weak_ptr<int> lastGone;
    for (int i = 0; i < 1000000; ++i) {
        auto buffer = std::make_shared<int>(i);
        lastGone = buffer;
        newer->add(std::move(buffer));
    }
    older.reset();
    EXPECT_FALSE(firstGone.expired()) << "the newer image still points into the first buffer";
    std::optional<store::Buffers> copy = *newer;
    newer.reset();
    EXPECT_FALSE(lastGone.expired()) << "a copy holds the whole chain";
    copy.reset();
    EXPECT_TRUE(firstGone.expired());
    EXPECT_TRUE(lastGone.expired());
}

}  // namespace
