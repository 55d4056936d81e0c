#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "api/context.h"
#include "call_sequences.h"
#include "engine_invariants.h"
#include "support/fake_companion.h"
#include "vantrel.h"

namespace {

using sequences::Kind;
using sequences::Outcome;
using sequences::Step;

vantrel::Context* contextOf(VantrelHandle h) { return reinterpret_cast<vantrel::Context*>(h); }

// Every buffer an engine owns is null exactly when its capacity is 0.
void expectInvariants(VantrelHandle h, const char* what) {
    const vantrel::Context* c = contextOf(h);
    if (c->videoEngine) {
        EXPECT_TRUE(invariants::holds(*c->videoEngine)) << what << ": video engine";
    }
    if (c->audioEngine) {
        EXPECT_TRUE(invariants::holds(*c->audioEngine)) << what << ": audio engine";
    }
}

bool untouched(const Outcome& o) {
    const uint32_t capacity = static_cast<uint32_t>(o.bytes.size());
    return o.dstSize == capacity && o.bytes == std::vector<uint8_t>(capacity, 0x77);
}

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

std::vector<Sequence> allSequences() {
    return {{"video", sequences::videoSequence()},
            {"audio", sequences::audioSequence()},
            {"mixed", sequences::mixedSequence()}};
}

class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override {
        fake_companion::reset();
        fake_companion::setRecording(false);
    }
    void TearDown() override {
        fake_companion::reset();
        fake_heap::failNextNew(0);
    }

    // The sequence with nothing failing, and how many companion allocations
    // it makes.
    std::vector<Outcome> cleanRun(const std::vector<Step>& steps, uint64_t* allocations) {
        std::vector<Outcome> out;
        VantrelHandle h = Vantrel_New();
        const uint64_t before = fake_companion::allocationCount();
        for (size_t i = 0; i < steps.size(); ++i) out.push_back(sequences::runStep(h, steps[i], uint32_t(i)));
        *allocations = fake_companion::allocationCount() - before;
        Vantrel_Delete(h);
        EXPECT_EQ(fake_companion::liveBlocks(), 0u);
        return out;
    }
};

// Allocation k of the sequence fails, for every k: that call answers
// RESULT_NO_MEMORY and writes nothing, the engines stay consistent, the same
// call made again recovers, and nothing leaks.
TEST_F(FaultInjection, EachCompanionAllocationFailsInTurn) {
    for (const Sequence& seq : allSequences()) {
        uint64_t allocations = 0;
        const std::vector<Outcome> clean = cleanRun(seq.steps, &allocations);
        for (uint64_t k = 0; k < allocations; ++k) {
            SCOPED_TRACE(::testing::Message() << seq.name << ": allocation " << k << " fails");
            VantrelHandle h = Vantrel_New();
            ASSERT_NE(h, nullptr);
            const uint64_t base = fake_companion::allocationCount();
            fake_companion::failAllocations(k, 1);
            bool failed = false;
            for (size_t i = 0; i < seq.steps.size(); ++i) {
                const Step& step = seq.steps[i];
                const bool audio = step.kind == Kind::Pcm;
                Outcome o = sequences::runStep(h, step, uint32_t(i));
                EXPECT_TRUE(o.guardsIntact) << step.what;
                expectInvariants(h, step.what);
                const bool failedHere = !failed && fake_companion::allocationCount() - base > k;
                if (failedHere) {
                    failed = true;
                    EXPECT_EQ(o.result, RESULT_NO_MEMORY) << step.what;
                    EXPECT_TRUE(untouched(o)) << step.what << ": a failed call writes nothing";
                    // The next call tries again and gets its buffer.
                    o = sequences::runStep(h, step, uint32_t(i));
                    expectInvariants(h, step.what);
                    if (audio) {
                        // A lost converter set-up starts its stream again.
                        EXPECT_TRUE(o.result == clean[i].result || o.result == RESULT_NEED_MORE_INPUT)
                            << step.what << ": " << o.result;
                    } else {
                        EXPECT_EQ(o.result, clean[i].result) << step.what << ": recovers";
                        EXPECT_EQ(o.bytes, clean[i].bytes) << step.what << ": recovers";
                    }
                } else if (!failed || !audio) {
                    // Video calls carry nothing over; audio is the same up to
                    // the failure.
                    EXPECT_EQ(o.result, clean[i].result) << step.what;
                    EXPECT_EQ(o.dstSize, clean[i].dstSize) << step.what;
                    EXPECT_EQ(o.bytes, clean[i].bytes) << step.what;
                } else {
                    EXPECT_NE(o.result, RESULT_NO_MEMORY) << step.what;
                }
            }
            EXPECT_TRUE(failed);
            EXPECT_EQ(Vantrel_Delete(h), RESULT_OK);
            EXPECT_EQ(fake_companion::liveBlocks(), 0u) << "nothing leaks";
        }
    }
}

// The heap exhausted before each call: a call that would create its engine
// answers RESULT_NO_MEMORY and leaves the context as it was, and the same call
// made again creates the engine and proceeds; a call whose engine exists
// needs no heap at all.
TEST_F(FaultInjection, HeapExhaustedBeforeEachCall) {
    for (const Sequence& seq : allSequences()) {
        uint64_t allocations = 0;
        const std::vector<Outcome> clean = cleanRun(seq.steps, &allocations);
        for (size_t failAt = 0; failAt < seq.steps.size(); ++failAt) {
            SCOPED_TRACE(::testing::Message() << seq.name << ": heap exhausted before step " << failAt);
            VantrelHandle h = Vantrel_New();
            ASSERT_NE(h, nullptr);
            for (size_t i = 0; i < seq.steps.size(); ++i) {
                const Step& step = seq.steps[i];
                Outcome o;
                if (i == failAt) {
                    vantrel::Context* c = contextOf(h);
                    const bool audio = step.kind == Kind::Pcm;
                    const bool creates = audio ? c->audioEngine == nullptr : c->videoEngine == nullptr;
                    const vantrel::VideoEngine* video = c->videoEngine;
                    const vantrel::AudioEngine* audioEngine = c->audioEngine;
                    const sequences::CallHooks exhaust{[] { fake_heap::failNextNew(1); },
                                                       [] { fake_heap::failNextNew(0); }};
                    o = sequences::runStep(h, step, uint32_t(i), &exhaust);
                    if (creates) {
                        EXPECT_EQ(o.result, RESULT_NO_MEMORY) << step.what;
                        EXPECT_TRUE(untouched(o)) << step.what;
                        EXPECT_EQ(c->videoEngine, video);
                        EXPECT_EQ(c->audioEngine, audioEngine);
                        o = sequences::runStep(h, step, uint32_t(i));
                    }
                } else {
                    o = sequences::runStep(h, step, uint32_t(i));
                }
                expectInvariants(h, step.what);
                EXPECT_EQ(o.result, clean[i].result) << step.what;
                EXPECT_EQ(o.dstSize, clean[i].dstSize) << step.what;
                EXPECT_EQ(o.bytes, clean[i].bytes) << step.what;
            }
            Vantrel_Delete(h);
            EXPECT_EQ(fake_companion::liveBlocks(), 0u);
        }
    }
}

// Every allocation refused, for a whole sequence: each call that needs a
// buffer fails cleanly, the others work, and nothing is held afterwards.
TEST_F(FaultInjection, CompanionRefusesEverything) {
    for (const Sequence& seq : allSequences()) {
        SCOPED_TRACE(seq.name);
        VantrelHandle h = Vantrel_New();
        fake_companion::failEveryAllocation();
        for (size_t i = 0; i < seq.steps.size(); ++i) {
            const uint64_t before = fake_companion::allocationCount();
            Outcome o = sequences::runStep(h, seq.steps[i], uint32_t(i));
            expectInvariants(h, seq.steps[i].what);
            EXPECT_TRUE(o.guardsIntact);
            if (fake_companion::allocationCount() != before) {
                EXPECT_EQ(o.result, RESULT_NO_MEMORY) << seq.steps[i].what;
                EXPECT_TRUE(untouched(o)) << seq.steps[i].what;
            }
        }
        EXPECT_EQ(fake_companion::liveBlocks(), 0u);
        Vantrel_Delete(h);
        fake_companion::reset();
        fake_companion::setRecording(false);
    }
}

}  // namespace

namespace {

// The heap's exhaustion must reach every form of new an engine may use, or
// the tests above would not exhaust it for an over-aligned engine.
TEST(FakeHeap, ExhaustionReachesOverAlignedObjects) {
    // Called by name: a new-expression whose result goes unused may be elided.
    const std::align_val_t wide{64};
    fake_heap::failNextNew(1);
    EXPECT_THROW(::operator delete(::operator new(64, wide), wide), std::bad_alloc);
    void* p = ::operator new(64, wide);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    ::operator delete(p, wide);
    fake_heap::failNextNew(1);
    p = ::operator new(64, wide, std::nothrow);
    EXPECT_EQ(p, nullptr);
    fake_heap::failNextNew(0);
}

}  // namespace
