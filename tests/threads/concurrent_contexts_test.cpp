#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "call_sequences.h"
#include "vantrel.h"

namespace {

using sequences::Outcome;
using sequences::Step;

// What a call produced, small enough to keep for every call of every thread.
struct Digest {
    int32_t result;
    uint32_t dstSize;
    uint64_t hash;
    bool guardsIntact;
    bool operator==(const Digest& o) const {
        return result == o.result && dstSize == o.dstSize && hash == o.hash && guardsIntact == o.guardsIntact;
    }
};

Digest digest(const Outcome& o) {
    uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
    for (uint8_t b : o.bytes) h = (h ^ b) * 0x100000001B3ull;
    return Digest{o.result, o.dstSize, h, o.guardsIntact};
}

constexpr int kRounds = 2;

// One host thread's work: its own context, every operation, several rounds
// so that buffers are reused and audio streams continue.
std::vector<Digest> runOneContext(const std::vector<Step>& steps, uint32_t saltBase) {
    std::vector<Digest> out;
    VantrelHandle h = Vantrel_New();
    if (!h) return out;
    for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < steps.size(); ++i)
            out.push_back(digest(sequences::runStep(h, steps[i], saltBase + uint32_t(round * 100 + i))));
    Vantrel_Delete(h);
    return out;
}

// Releases every thread at once, so that the calls really overlap.
class StartLine {
public:
    explicit StartLine(int n) : waiting_(n) {}
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--waiting_ == 0) {
            cv_.notify_all();
        } else {
            cv_.wait(lock, [this] { return waiting_ == 0; });
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int waiting_;
};

int threadCount() {
    const unsigned hw = std::thread::hardware_concurrency();
    return static_cast<int>(std::min(16u, std::max(4u, hw)));
}

// Each thread its own inputs: every thread's outputs equal those of the same
// work done alone on one thread.
TEST(ConcurrentContexts, OutputsEqualASingleThreadedRun) {
    const std::vector<Step> steps = sequences::mixedSequence();
    const int n = threadCount();
    std::vector<std::vector<Digest>> alone(n), together(n);
    for (int t = 0; t < n; ++t) alone[t] = runOneContext(steps, uint32_t(t) * 1000);

    StartLine start(n);
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t) {
        threads.emplace_back([&, t] {
            start.arriveAndWait();
            together[t] = runOneContext(steps, uint32_t(t) * 1000);
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < n; ++t) {
        ASSERT_EQ(together[t].size(), alone[t].size()) << "thread " << t;
        for (size_t i = 0; i < alone[t].size(); ++i) {
            EXPECT_TRUE(together[t][i] == alone[t][i])
                << "thread " << t << ", call " << i << ": " << steps[i % steps.size()].what;
        }
    }
}

// All threads the same inputs at the same moment: identical outputs.
TEST(ConcurrentContexts, IdenticalInputsGiveIdenticalOutputs) {
    const std::vector<Step> steps = sequences::mixedSequence();
    const int n = threadCount();
    const std::vector<Digest> reference = runOneContext(steps, 7);
    std::vector<std::vector<Digest>> together(n);
    StartLine start(n);
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t) {
        threads.emplace_back([&, t] {
            start.arriveAndWait();
            together[t] = runOneContext(steps, 7);
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < n; ++t) EXPECT_TRUE(together[t] == reference) << "thread " << t;
}

// Contexts created and deleted on many threads while others work.
TEST(ConcurrentContexts, CreationAndDeletionOverlapWork) {
    const std::vector<Step> steps = sequences::videoSequence();
    const int n = threadCount();
    std::atomic<int> failures{0};
    StartLine start(n);
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t) {
        threads.emplace_back([&, t] {
            start.arriveAndWait();
            for (int k = 0; k < 20; ++k) {
                VantrelHandle h = Vantrel_New();
                if (!h) {
                    ++failures;
                    continue;
                }
                const Step& s = steps[size_t(t + k) % steps.size()];
                if (!sequences::runStep(h, s, uint32_t(k)).guardsIntact) ++failures;
                if (Vantrel_Delete(h) != RESULT_OK) ++failures;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
