/*
 * Checks the byte-order helpers by writing in one order and reading in the other.
 */
#include <gtest/gtest.h>

#include "runtime/bytes.h"

TEST(Bytes, LittleAndBigEndianFieldsRoundTrip) {
    uint8_t b[4];
    WriteLE32(b, 0x11223344);
    EXPECT_EQ(b[0], 0x44);
    EXPECT_EQ(ReadBE32(b), 0x44332211u);
    WriteBE16(b, 0x8104);
    EXPECT_EQ(ReadLE16(b), 0x0481);
}
