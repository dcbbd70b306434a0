#include "tools/graphics_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/sample_graphics/sample_graphics.h"
#include "tools/sample_objects.h"

namespace {

TEST(GraphicsWriter, IndexFormsLayOutCountsAndSizes) {
    std::vector<GraphicsItemPlan> items = {{Bytes{1, 2, 3}, false}, {Bytes(300, 7), true}};
    Bytes big = BuildGraphicsFile(items, false);
    Bytes little = BuildGraphicsFile(items, true);
    Bytes coded = CompressItem(items[1].bytes);
    ASSERT_LT(coded.size(), 300u);
    Bytes bigHead = {0, 2, 0, 3, 0, static_cast<uint8_t>(coded.size()), 0, 3, 0x01, 0x2C};
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 10), bigHead);
    Bytes littleHead = {0x01, 0x80, 2, 0,    3,   0, static_cast<uint8_t>(coded.size()),
                        0,    3,    0, 0x2C, 0x01};
    EXPECT_EQ(Bytes(little.begin(), little.begin() + 12), littleHead);
    EXPECT_EQ(big.size(), 10 + 3 + coded.size());
    EXPECT_EQ(Bytes(big.begin() + 13, big.end()), coded);
}

TEST(GraphicsWriter, TinyAndOversizedItems) {
    // One byte codes to two bytes, a different size, so it is kept compressed; an item larger than
    // 65535 bytes cannot be written at all.
    Bytes one = BuildGraphicsFile({{Bytes{0x41}, true}}, false);
    EXPECT_EQ(one[2], 0);
    EXPECT_EQ(one[3], 2);  // compressed size
    EXPECT_TRUE(BuildGraphicsFile({{Bytes(65536, 0), false}}, false).empty());
}

TEST(GraphicsWriter, ImageCommandsUseRunsAndRowCopies) {
    IndexedImage image = MakeImage(320, 200, 5);
    Bytes item = EncodeAtariImage(image);
    EXPECT_EQ(item, (Bytes{0x01, 0x40, 0x00, 0xC8, 0xC5, 0xF9, 0xFF}));
    IndexedImage rows = MakeImage(16, 2, 0);
    for (int x = 0; x < 16; ++x) rows.At(x, 0) = rows.At(x, 1) = static_cast<uint8_t>(x);
    Bytes copied = EncodeAtariImage(rows);
    // Row 2 is one copy of 15 pixels and the last pixel's colour.
    EXPECT_EQ(Bytes(copied.end() - 2, copied.end()), (Bytes{0xBF, 0x0E}));
}

}  // namespace

// Every zone list of the sample's item 561 ends (a zero command) before the next list begins,
// so that no list runs on into its neighbour.
TEST(SampleGraphics, EveryZoneListEndsBeforeTheNextBegins) {
    const std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
    const Bytes& z = items[kZoneListsItem].bytes;
    const size_t lists[] = {0,   60,  108,  144,  168,  228,  276,  312,  564,  612,  720,
                            876, 984, 1044, 1104, 1140, 1176, 1632, 1740, 1980, 2004, 2052};
    for (size_t i = 0; i + 1 < sizeof lists / sizeof lists[0]; ++i) {
        bool ended = false;
        for (size_t at = lists[i]; at + 12 <= lists[i + 1] && !ended; at += 12)
            ended = z[at] == 0 && z[at + 1] == 0;
        EXPECT_TRUE(ended) << "the list at " << lists[i];
    }
}

// The view table's coordinate-set bytes (the door button at 3122, door ornaments from 3124,
// floor ornaments from 3136, wall ornaments from 3146) stay the sample's own set 0: the object
// records of the level's working set (from 2666) end before them.
TEST(SampleGraphics, TheOrnamentCoordinateSetsAreNotOverwritten) {
    const std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
    const Bytes& v = items[kViewTablesItem].bytes;
    for (size_t at = 3122; at < 3122 + 2 + 12 + 10 + kSampleWallOrnamentCount; ++at)
        EXPECT_EQ(v[at], 0) << "byte " << at;
}
