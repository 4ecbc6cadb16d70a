/*
 * Tests a fixed-capacity sample buffer whose unread part, from readIndex to writeIndex, stays one
 * contiguous run. Appending advances writeIndex and consuming advances readIndex; an append that
 * would pass the end first moves the unread samples to the front. The last test runs an input and
 * an output buffer together through an overlap-add loop.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "nolvo/containers/cyclic_block_data.h"

namespace NOLVO::Containers {
namespace {

std::vector<float> counting(size_t n, float first) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

std::vector<float> unread(const CyclicBlockData& buffer) {
    return std::vector<float>(buffer.unreadData(), buffer.unreadData() + buffer.unreadSize());
}

TEST(CyclicBlockData, StartsEmptyAndZeroFilled) {
    CyclicBlockData buffer(11);
    EXPECT_EQ(buffer.capacity(), 11u);
    EXPECT_EQ(buffer.data, std::vector<float>(11, 0.0f));
    EXPECT_EQ(buffer.readIndex, 0u);
    EXPECT_EQ(buffer.writeIndex, 0u);
    EXPECT_EQ(buffer.unreadSize(), 0u);
}

TEST(CyclicBlockData, AppendThatWouldPassTheEndMovesUnreadSamplesToTheFront) {
    CyclicBlockData buffer(11);
    buffer.append(counting(8, 1.0f));
    buffer.consume(6);
    // Two samples, 7 and 8, are unread at this point. Writing four more from index 8 would end at
    // 12, past the capacity of 11, so the two move to the front and writing ends at 2 + 4 = 6.
    buffer.append(counting(4, 9.0f));
    EXPECT_EQ(buffer.readIndex, 0u);
    EXPECT_EQ(buffer.writeIndex, 6u);
    EXPECT_EQ(unread(buffer), (std::vector<float>{7, 8, 9, 10, 11, 12}));
}

TEST(CyclicBlockData, AppendingExactlyUpToTheCapacityMovesNothing) {
    CyclicBlockData buffer(11);
    buffer.append(counting(8, 1.0f));
    buffer.consume(2);
    // 8 + 3 is exactly 11, so the append fits and readIndex keeps its value of 2.
    buffer.append(counting(3, 9.0f));
    EXPECT_EQ(buffer.readIndex, 2u);
    EXPECT_EQ(buffer.writeIndex, 11u);
    EXPECT_EQ(unread(buffer), counting(9, 3.0f));
}

TEST(CyclicBlockData, ZerosAfterACompactionCoverStaleSamples) {
    CyclicBlockData buffer(10);
    buffer.append(counting(10, 1.0f));
    buffer.consume(7);
    buffer.appendZeros(5);  // moves 8, 9, 10 to the front, then zeros over stale 4..8
    EXPECT_EQ(buffer.readIndex, 0u);
    EXPECT_EQ(buffer.writeIndex, 8u);
    EXPECT_EQ(unread(buffer), (std::vector<float>{8, 9, 10, 0, 0, 0, 0, 0}));
    // Overlap-add onto the tail lands on zeros and unread samples only.
    float* tail = buffer.tailData(6);
    for (size_t i = 0; i < 6; ++i) {
        tail[i] += 1.0f;
    }
    EXPECT_EQ(unread(buffer), (std::vector<float>{8, 9, 11, 1, 1, 1, 1, 1}));
}

TEST(CyclicBlockData, ConsumingEverythingRestartsAtTheFront) {
    CyclicBlockData buffer(8);
    buffer.append(counting(6, 1.0f));
    buffer.consume(6);
    // Only the equality of the indices is checked here, not their value; the restart at 0 is
    // checked after the next append.
    EXPECT_EQ(buffer.readIndex, buffer.writeIndex);
    buffer.append(counting(4, 20.0f));
    EXPECT_EQ(buffer.readIndex, 0u);
    EXPECT_EQ(buffer.writeIndex, 4u);
    EXPECT_EQ(unread(buffer), counting(4, 20.0f));
}

// The processors' cycle with the main cleaner's sizing (capacity 10 hops + 1)
// for 10 ms frames around a 30 ms hop: whole windows are always contiguous
// and the overlap-added output comes back in order.
TEST(CyclicBlockData, ProcessorCycleKeepsWindowsContiguous) {
    const size_t step = 480;
    const size_t window = 2 * step;
    const size_t frame = 320;
    CyclicBlockData input(10 * step + 1);
    CyclicBlockData output(10 * step + 1);
    input.appendZeros(step);
    // Call 0 completes no window and hands out 320 of these zeros. Call 1 adds 480, which leaves
    // 960 unread, exactly the tail that its window is added onto. The pattern repeats every three
    // calls, with two windows in each round.
    output.appendZeros(800);
    float next = 1.0f;
    float expectedOut = 1.0f;
    size_t handedOut = 0;
    for (int call = 0; call < 200; ++call) {
        input.append(counting(frame, next));
        next += static_cast<float>(frame);
        while (input.unreadSize() >= window) {
            // Identity "processing" with a rectangular half-weight window.
            std::vector<float> processed(input.unreadData(), input.unreadData() + window);
            for (float& x : processed) {
                x *= 0.5f;
            }
            input.consume(step);
            output.appendZeros(step);
            float* tail = output.tailData(window);
            for (size_t i = 0; i < window; ++i) {
                tail[i] += processed[i];
            }
        }
        ASSERT_GE(output.unreadSize(), frame);
        const float* out = output.unreadData();
        // Exact comparison works because the values stay at or below 200 * 320 = 64000, where a
        // float holds each integer and its half exactly.
        for (size_t i = 0; i < frame; ++i, ++handedOut) {
            // 800 samples of delay, then the input back (two halves summed).
            const float expected = handedOut < 800 ? 0.0f : expectedOut++;
            ASSERT_EQ(out[i], expected) << "sample " << handedOut;
        }
        output.consume(frame);
        ASSERT_LE(input.writeIndex, input.capacity());
        ASSERT_LE(output.writeIndex, output.capacity());
    }
}

}  // namespace
}  // namespace NOLVO::Containers
