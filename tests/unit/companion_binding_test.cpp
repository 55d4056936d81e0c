#include <gtest/gtest.h>

#include "support/fake_companion.h"
#include "video/video_engine.h"

namespace {

// The engine's buffer pair keeps its invariant through reset: a pointer is
// null exactly when its capacity is 0.
TEST(VideoEngineState, NewEngineHoldsNoBuffer) {
    fake_companion::reset();
    {
        vantrel::VideoEngine engine;
        EXPECT_EQ(engine.scratch(), nullptr);
        EXPECT_EQ(engine.scratchCapacity(), 0u);
        engine.reset();
        EXPECT_EQ(engine.scratch(), nullptr);
        EXPECT_EQ(engine.scratchCapacity(), 0u);
    }
    EXPECT_TRUE(fake_companion::calls().empty());
}

}  // namespace
