// Objects and ornaments of the sample catalogue (tools/sample_objects.h): the object
// information and food values of item 559, the object names among the interface texts, the
// slot masks of item 562 and the alcove ornaments of item 558.
#include "tools/sample_graphics/sample_graphics.h"
#include "tools/sample_objects.h"

namespace {

constexpr size_t kObjectInfoOffset = 1958;  // item 559: 180 entries of 6 bytes
constexpr int kObjectInfoEntries = 180;
constexpr size_t kFoodValuesOffset = 1378;  // item 559: 8 words, the food of icons 168-175
constexpr size_t kSlotMasksOffset = 788;    // item 562: 38 words, slots 0-37
constexpr int kUnknownObjectIcon = 198;     // the icon of objects the catalogue does not name
constexpr int kBonesText = 147;             // follows a dead champion's name

}  // namespace

void AddObjectGraphics(SampleGraphics& g) {
    Bytes& c = g.creatureTables;
    for (int r = 0; r < kObjectInfoEntries; ++r) {
        size_t at = kObjectInfoOffset + 6 * static_cast<size_t>(r);
        PutBE16(&c, at, kUnknownObjectIcon);
        c[at + 2] = 0;
        c[at + 3] = 0;
        PutBE16(&c, at + 4, kSlotBackpack | kSlotChest);
    }
    g.interfaceTexts[kUnknownObjectIcon] = "OBJECT";
    g.interfaceTexts[kBonesText] = " BONES";
    const uint16_t foodValues[8] = {500, 650, 820, 990, 400, 400, 400, 400};
    for (int i = 0; i < 8; ++i) PutBE16(&c, kFoodValuesOffset + 2 * i, foodValues[i]);
    for (int i = 0; i < kSampleObjectKindCount; ++i) {
        const SampleObjectKind& k = kSampleObjectKinds[i];
        size_t at = kObjectInfoOffset + 6 * static_cast<size_t>(SampleObjectInfoIndex(k));
        PutBE16(&c, at, static_cast<uint16_t>(k.baseIcon));
        c[at + 2] = static_cast<uint8_t>(k.viewGraphic);
        c[at + 3] = 0;
        PutBE16(&c, at + 4, k.slots);
        for (int icon = k.baseIcon; icon < k.baseIcon + k.iconCount; ++icon)
            g.interfaceTexts[static_cast<size_t>(icon)] = k.label;
    }
    for (int s = 0; s < 38; ++s)
        PutBE16(&g.interfaceTables, kSlotMasksOffset + 2 * static_cast<size_t>(s),
                kSampleSlotMasks[s]);
    g.viewTables[kViewAlcoveOrnaments] = kWallOrnamentAlcove;
    g.viewTables[kViewAlcoveOrnaments + 1] = kWallOrnamentAltar;
    g.viewTables[kViewAlcoveOrnaments + 2] = 255;  // no third alcove
}
