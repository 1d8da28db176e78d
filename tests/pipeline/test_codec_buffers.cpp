// A codec's large blocks inside a scope come from the engine's huge-page buffers: which requests are served
// there, calloc's clearing of a reused buffer, realloc's move, and free on both kinds of block.
#include "engine/mp_buffers.h"
#include "pipeline/CodecBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

bool hugeAligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % (std::size_t(2) << 20) == 0; }

TEST(CodecBuffers, OnlyLargeBlocksInsideAScopeOnItsThreadComeFromTheEngine) {
    ASSERT_EQ(codecBlocksHeld(), 0);
    const std::size_t big = kCodecBlockMin + 4321;
    {
        void* outside = codecMalloc(big);
        ASSERT_NE(outside, nullptr);
        EXPECT_EQ(codecBlocksHeld(), 0) << "no scope";
        codecFree(outside);
    }
    const CodecBufferScope scope;
    void* small = codecMalloc(kCodecBlockMin - 1);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(codecBlocksHeld(), 0) << "below the size";
    codecFree(small);

    std::thread other([big] {
        void* p = codecMalloc(big);
        EXPECT_EQ(codecBlocksHeld(), 0) << "the scope is its own thread's";
        codecFree(p);
    });
    other.join();

    auto* block = static_cast<std::uint8_t*>(codecMalloc(big));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(codecBlocksHeld(), 1);
    EXPECT_TRUE(hugeAligned(block));
    std::memset(block, 0x3C, big); // every byte asked for is the caller's
    codecFree(block);
    EXPECT_EQ(codecBlocksHeld(), 0);
    codecFree(nullptr);
}

// A block of the size of a released picture buffer is that buffer with its old content: calloc clears it.
TEST(CodecBuffers, CallocClearsAReusedBuffer) {
    const std::size_t big = kCodecBlockMin + 100;
    MP_ReleaseBufferCache();
    void* old = MP_AllocBuffer(big);
    ASSERT_NE(old, nullptr);
    std::memset(old, 0xA5, big);
    MP_ReleaseBuffer(old);
    ASSERT_GE(MP_KeptBufferBytes(), big);

    const CodecBufferScope scope;
    auto* block = static_cast<std::uint8_t*>(codecCalloc(big / 4, 4));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(codecBlocksHeld(), 1);
    EXPECT_EQ(static_cast<void*>(block), old) << "the kept buffer is taken";
    EXPECT_TRUE(std::all_of(block, block + big / 4 * 4, [](std::uint8_t v) { return v == 0; }));
    codecFree(block);
    EXPECT_EQ(codecBlocksHeld(), 0);
    EXPECT_EQ(MP_KeptBufferBytes(), 0u) << "a codec's block goes back to the system";

    EXPECT_EQ(codecCalloc(SIZE_MAX / 2, 4), nullptr) << "a product beyond the address space";
}

TEST(CodecBuffers, ReallocMovesContentsAndPassesOtherBlocksOn) {
    const CodecBufferScope scope;
    const std::size_t big = kCodecBlockMin + 10;
    auto* block = static_cast<std::uint8_t*>(codecMalloc(big));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < big; ++i)
        block[i] = static_cast<std::uint8_t>(i * 7);

    // Larger: a new engine block with every old byte.
    auto* grown = static_cast<std::uint8_t*>(codecRealloc(block, big * 2));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(codecBlocksHeld(), 1);
    bool same = true;
    for (std::size_t i = 0; i < big; ++i)
        same = same && grown[i] == static_cast<std::uint8_t>(i * 7);
    EXPECT_TRUE(same);

    // Smaller than the engine's size: a heap block with the first bytes.
    auto* shrunk = static_cast<std::uint8_t*>(codecRealloc(grown, 1000));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(codecBlocksHeld(), 0);
    same = true;
    for (std::size_t i = 0; i < 1000; ++i)
        same = same && shrunk[i] == static_cast<std::uint8_t>(i * 7);
    EXPECT_TRUE(same);

    // A heap block stays the C library's, also when it grows past the size; size 0 frees an engine block.
    auto* heap = static_cast<std::uint8_t*>(codecRealloc(shrunk, big));
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(codecBlocksHeld(), 0);
    EXPECT_EQ(heap[999], static_cast<std::uint8_t>(999 * 7));
    codecFree(heap);
    void* freed = codecRealloc(codecMalloc(big), 0);
    EXPECT_EQ(freed, nullptr);
    EXPECT_EQ(codecBlocksHeld(), 0);
}

} // namespace
