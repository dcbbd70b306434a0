/*
 * Builds the complete item list in memory. The areas share one SampleGraphics: they replace
 * pictures in its item list and write values at fixed offsets into its tables and texts. Only
 * after the last area are the texts packed and the tables copied into their own items, so the
 * order of these stages matters.
 */
#include "tools/sample_graphics/sample_graphics.h"

const uint16_t kSampleBasePalette[16] = {0x777, 0x700, 0x070, 0x007, 0x111, 0x222, 0x333, 0x444,
                                         0x555, 0x000, 0x001, 0x010, 0x100, 0x200, 0x020, 0x002};

GraphicsItemPlan ImageItem(const IndexedImage& image, bool compress) {
    return GraphicsItemPlan{EncodeAtariImage(image), compress};
}

IndexedImage BandedPicture(int width, int height, uint8_t base) {
    IndexedImage image = MakeImage(width, height, base);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The frame takes colour 15; in every second band of 8 rows the colour steps up each
            // 16 pixels and wraps at 16: with base 14, columns 1-15 get 15 and columns 16-31 get
            // 0.
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                image.At(x, y) = 15;
            else if ((y / 8) % 2 == 1)
                image.At(x, y) = static_cast<uint8_t>((base + 1 + (x / 16)) & 15);
        }
    return image;
}

// "AB" becomes 0x41 0xC2. No index is stored, so a text's number is its place in the sequence and
// an empty text still needs its byte.
Bytes PackInterfaceTexts(const std::vector<std::string>& texts) {
    // Each text ends with its last character's bit 7 set; an empty text is one 0x80.
    Bytes packed;
    for (const std::string& text : texts) {
        if (text.empty()) {
            packed.push_back(0x80);
            continue;
        }
        for (size_t i = 0; i < text.size(); ++i)
            packed.push_back(
                static_cast<uint8_t>(i + 1 == text.size() ? (text[i] | 0x80) : text[i]));
    }
    return packed;
}

uint16_t DarkerColour(uint16_t colour, int steps) {
    int r = (colour >> 8) & 7, g = (colour >> 4) & 7, b = colour & 7;
    // Each 3-bit channel stops at 0 rather than borrowing from its neighbour: 0x237 darkened by 3
    // gives 0x004.
    r = r > steps ? r - steps : 0;
    g = g > steps ? g - steps : 0;
    b = b > steps ? b - steps : 0;
    return static_cast<uint16_t>((r << 8) | (g << 4) | b);
}

std::vector<GraphicsItemPlan> MakeSampleGraphicsItems() {
    SampleGraphics g;
    // The areas assign by index, so the items, tables and texts must have their full size before
    // the first call.
    g.items.resize(kSampleGraphicsItemCount);
    // Small placeholder pictures for every number an area does not draw.
    for (int n = 0; n < kSampleGraphicsItemCount; ++n)
        g.items[n] = ImageItem(BandedPicture(32, 16, static_cast<uint8_t>(n % 14 + 1)), n % 2 == 0);
    g.viewTables.assign(kSampleViewTablesBytes, 0);
    g.creatureTables.assign(kSampleCreatureTablesBytes, 0);
    g.spellTables.assign(kSampleSpellTablesBytes, 0);
    g.zoneLists.assign(kSampleZoneListsBytes, 0);
    g.interfaceTables.assign(kSampleInterfaceTablesBytes, 0);
    for (int n = 0; n < kSampleInterfaceTextCount; ++n)
        g.interfaceTexts.push_back("ITEM " + std::to_string(n));

    AddFrontEndGraphics(g);
    AddTextGraphics(g);
    AddSoundGraphics(g);
    AddPlayScreenGraphics(g);
    AddViewGraphics(g);
    AddCreatureGraphics(g);
    AddCreatureViewGraphics(g);
    AddObjectGraphics(g);
    AddWallOrnamentGraphics(g);
    AddSpellGraphics(g);
    AddChampionGraphics(g);
    AddCombatGraphics(g);
    AddSensorGraphics(g);
    AddMissileGraphics(g);
    AddDungeonGraphics(g);
    AddEndGameGraphics(g);
    AddPointerGraphics(g);

    // These are copies: a table or text changed after this point would not reach the result.
    g.items[kInterfaceTextsItem] = GraphicsItemPlan{PackInterfaceTexts(g.interfaceTexts), true};
    g.items[kViewTablesItem] = GraphicsItemPlan{g.viewTables, true};
    g.items[kCreatureTablesItem] = GraphicsItemPlan{g.creatureTables, true};
    g.items[kSpellTablesItem] = GraphicsItemPlan{g.spellTables, false};
    g.items[kZoneListsItem] = GraphicsItemPlan{g.zoneLists, true};
    g.items[kInterfaceTablesItem] = GraphicsItemPlan{g.interfaceTables, true};
    return g.items;
}
