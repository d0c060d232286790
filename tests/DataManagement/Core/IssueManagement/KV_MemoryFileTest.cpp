#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "KV_MemoryFile.h"

namespace test_KV_MemoryFile {

using Korvalith_internal::KV_MemoryFile;

namespace {

// A block of the C heap holding 0, 1, 2, ... as the memory file expects.
unsigned char* NewBlock(unsigned size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    for (unsigned i = 0; i < size; ++i)
        block[i] = static_cast<unsigned char>(i);
    return block;
}

} // namespace

TEST(KV_MemoryFileTest, ReadCountsBytesAndStopsAtTheEnd)
{
    unsigned char* block = NewBlock(10);
    {
        KV_MemoryFile file(&block, 10);
        unsigned char buffer[16] = {};
        EXPECT_EQ(8u, file.Read(buffer, 2, 4)); // bytes, not elements
        EXPECT_EQ(7, buffer[7]);
        EXPECT_EQ(8, file.Tell());
        EXPECT_EQ(2u, file.Read(buffer, 4, 1));
        EXPECT_EQ(8, buffer[0]);
        EXPECT_EQ(10, file.Tell());
        EXPECT_EQ(0u, file.Read(buffer, 1, 1));
    }
    std::free(block);
}

TEST(KV_MemoryFileTest, SeekClampsToTheData)
{
    struct Step
    {
        long offset;
        int origin;
        long position;
    };
    // Each step starts where the previous one left the position.
    const Step steps[] = {
        {-3, 2, 7}, {5, 2, 10}, {-20, 1, 0}, {20, 1, 10}, {-1, 0, 0}, {4, 0, 4}, {3, 1, 7}, {1, 9, 7},
    };
    unsigned char* block = NewBlock(10);
    {
        KV_MemoryFile file(&block, 10);
        for (const Step& step : steps)
        {
            EXPECT_EQ(0, file.Seek(step.offset, step.origin));
            EXPECT_EQ(step.position, file.Tell()) << step.offset << " from " << step.origin;
        }
    }
    std::free(block);
}

TEST(KV_MemoryFileTest, WritesGrowTheCallersBlockInSteps)
{
    unsigned char* block = nullptr;
    const std::vector<unsigned char> first(100, 0xAB);
    const std::vector<unsigned char> second(81900, 0xCD);
    {
        KV_MemoryFile file(&block, 0);
        EXPECT_EQ(100u, file.Write(first.data(), 1, first.size()));
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(block, file.GetData());
        EXPECT_EQ(100u, file.GetSize());
        EXPECT_EQ(100, file.Tell());

        // 81900 more end at 82000, beyond the first step of 81920.
        EXPECT_EQ(81900u, file.Write(second.data(), 100, 819));
        EXPECT_EQ(82000u, file.GetSize());
        EXPECT_EQ(block, file.GetData());
    }
    // The memory file is gone; the grown block stays with the caller, whole.
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0xAB, block[99]);
    EXPECT_EQ(0xCD, block[100]);
    EXPECT_EQ(0xCD, block[81999]);
    std::free(block);
}

TEST(KV_MemoryFileTest, AWriteEndsTheDataWhereItEnds)
{
    unsigned char* block = NewBlock(50);
    {
        KV_MemoryFile file(&block, 50);
        file.Seek(0, 0);
        const std::vector<unsigned char> bytes(30, 0xEE);
        EXPECT_EQ(30u, file.Write(bytes.data(), 30, 1));
        EXPECT_EQ(30u, file.GetSize());
        // Seeking from the end now starts at the new end.
        file.Seek(0, 2);
        EXPECT_EQ(30, file.Tell());
        unsigned char buffer[4];
        EXPECT_EQ(0u, file.Read(buffer, 1, 4));
    }
    std::free(block);
}

TEST(KV_MemoryFileTest, AnImpossibleWriteChangesNothing)
{
    unsigned char* block = NewBlock(10);
    {
        KV_MemoryFile file(&block, 10);
        file.Seek(4, 0);
        unsigned char byte = 1;
        // size * count does not fit: nothing may be written or grown.
        EXPECT_EQ(0u, file.Write(&byte, ~0ul, 2));
        EXPECT_EQ(10u, file.GetSize());
        EXPECT_EQ(4, file.Tell());
        EXPECT_EQ(block, file.GetData());
    }
    std::free(block);
}

} // namespace test_KV_MemoryFile
