/*
 * Checks that a byte ring keeps its data in order through copied writes, reads and in-place
 * filling. Take hands waiting bytes back through one pointer, even when they cross the ring's end.
 * One byte stays free, so a ring of 16 holds 15, and a write that does not fit returns 0 and
 * stores nothing.
 */
#include "Main/movie/common/ElementaryStreamBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST(ElementaryStreamBuffer, WrapsAndHandsBackContiguousBytes)
{
    CElementaryStreamBuffer ring(16);
    std::vector<uint8_t> data(12);
    std::iota(data.begin(), data.end(), 1);
    ASSERT_EQ(ring.Write(12, data.data()), 12);
    int taken = 0;
    ring.Take(10, &taken);
    EXPECT_EQ(taken, 10);
    // These wrap around the end of the ring.
    ASSERT_EQ(ring.Write(12, data.data()), 12);
    EXPECT_EQ(ring.WriteU32BE(0xA1B2C3D4), 0); // only one byte of room is left
    // The 100 asked for is cut to the 14 held: 12 - 10 = 2 left from the first write, then the
    // second write's 12.
    const uint8_t* p = ring.Take(100, &taken);
    ASSERT_EQ(taken, 14);
    EXPECT_EQ(p[0], 11);
    EXPECT_EQ(p[1], 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(p[2 + i], i + 1);
    EXPECT_EQ(ring.Available(), 0);
}

TEST(ElementaryStreamBuffer, RefusesWritesThatWouldOverrunUnreadBytes)
{
    CElementaryStreamBuffer ring(8);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ring.Write(7, bytes), 7);
    EXPECT_EQ(ring.Write(1, bytes), 0);
    EXPECT_EQ(ring.Room(), 0);
    uint8_t* window = nullptr;
    int room = -1;
    ring.GetWindow(&window, &room);
    EXPECT_EQ(room, 0);
    ring.Skip(5); // cut to the room: nothing moves
    int taken = 0;
    const uint8_t* p = ring.Take(7, &taken);
    ASSERT_EQ(taken, 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(p[i], i + 1);
}

TEST(ElementaryStreamBuffer, WindowAndSkipAccountForBytesWrittenInPlace)
{
    CElementaryStreamBuffer ring(32);
    uint8_t* window = nullptr;
    int room = 0;
    ring.GetWindow(&window, &room);
    ASSERT_EQ(room, 31);
    window[0] = 0x42;
    window[1] = 0x43;
    // Storing through the window does not count the bytes; Skip(2) is what makes them readable.
    ring.Skip(2);
    int taken = 0;
    const uint8_t* p = ring.Take(2, &taken);
    ASSERT_EQ(taken, 2);
    EXPECT_EQ(p[0], 0x42);
    EXPECT_EQ(p[1], 0x43);
}
