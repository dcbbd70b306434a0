// Writers of the hint program's two files, for tests and the sample data: the container
// "hqvf.dat" (layout words, background, font and palette) and the hint index "hqvf.hct"
// (location and topic tables, text sizes, the compressed texts, optionally enciphered).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/graphics_writer.h"

struct HintLocationPlan {
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t level = 0;
    uint16_t topic = 0;
};
struct HintTopicPlan {
    std::string name;  // at most 21 characters
    std::vector<std::string> answers;
    int16_t textNumber = -1;   // -1: the topic's own position
    int16_t answerCount = -1;  // -1: the number of answers
};
struct HintIndexPlan {
    std::vector<HintLocationPlan> locations;
    std::vector<HintTopicPlan> topics;
    uint16_t format = 2;
    uint16_t secondFormat = 13;
    uint16_t locationEntryBytes = 6;
    uint16_t topicEntryBytes = 26;
    std::vector<uint8_t> key;  // 8 bytes enciphers the whole file; empty: plain
};

// A text of the index: the answers, each ended by a zero byte.
Bytes HintTextBytes(const std::vector<std::string>& answers);
// The compressed form of a hint text: the 0x90 run-length stage, then LZW.
Bytes CompressHintText(const Bytes& text);
Bytes BuildHintIndexFile(const HintIndexPlan& plan);

// The container: a count, two size tables and the items back to back.
Bytes BuildHintPictureFile(const std::vector<Bytes>& items);
// The four items of a container: layout words, a 320x200 background, the 256x27 font
// (characters 32-127 drawn in `fontInk` on colour 12) and the palette.
struct HintPicturePlan {
    std::vector<uint16_t> layout;  // W0, W1, ...
    IndexedImage background;
    uint8_t fontInk = 15;
    uint16_t palette[16] = {};
};
std::vector<Bytes> HintPictureItems(const HintPicturePlan& plan);
// The font picture as HintPictureItems draws it.
IndexedImage HintFontImage(uint8_t ink);

// The sample hint files for the sample adventure, written into the folder.
HintPicturePlan SampleHintPicturePlan();
HintIndexPlan SampleHintIndexPlan();
bool WriteSampleHintFiles(const std::string& folder);
