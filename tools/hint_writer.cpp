#include "tools/hint_writer.h"

#include <cstring>

#include "runtime/scrambler.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

void Append16(Bytes* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

}  // namespace

Bytes HintTextBytes(const std::vector<std::string>& answers) {
    Bytes text;
    for (const std::string& a : answers) {
        text.insert(text.end(), a.begin(), a.end());
        text.push_back(0);
    }
    return text;
}

Bytes CompressHintText(const Bytes& text) {
    return EncodeLzw(EncodeRunLength(text), true);
}

Bytes BuildHintIndexFile(const HintIndexPlan& plan) {
    Bytes out;
    Append16(&out, plan.format);
    Append16(&out, plan.secondFormat);
    Append16(&out, 3);  // the location section follows at word 3
    Append16(&out, static_cast<uint16_t>(plan.locations.size()));
    Append16(&out, plan.locationEntryBytes);
    for (const HintLocationPlan& l : plan.locations) {
        Bytes entry(plan.locationEntryBytes, 0);
        if (entry.size() >= 6) {
            entry[0] = l.x;
            entry[1] = l.y;
            entry[2] = l.level;
            entry[4] = static_cast<uint8_t>(l.topic >> 8);
            entry[5] = static_cast<uint8_t>(l.topic);
        }
        out.insert(out.end(), entry.begin(), entry.end());
    }
    Append16(&out, static_cast<uint16_t>(plan.topics.size()));
    Append16(&out, plan.topicEntryBytes);
    for (size_t i = 0; i < plan.topics.size(); ++i) {
        const HintTopicPlan& t = plan.topics[i];
        Bytes entry(plan.topicEntryBytes, 0);
        if (entry.size() >= 26) {
            std::memcpy(entry.data(), t.name.data(), t.name.size() < 21 ? t.name.size() : 21);
            const uint16_t number = static_cast<uint16_t>(t.textNumber < 0 ? i : t.textNumber);
            const uint16_t count =
                static_cast<uint16_t>(t.answerCount < 0 ? t.answers.size() : t.answerCount);
            entry[22] = static_cast<uint8_t>(number >> 8);
            entry[23] = static_cast<uint8_t>(number);
            entry[24] = static_cast<uint8_t>(count >> 8);
            entry[25] = static_cast<uint8_t>(count);
        }
        out.insert(out.end(), entry.begin(), entry.end());
    }
    std::vector<Bytes> texts;
    for (const HintTopicPlan& t : plan.topics)
        texts.push_back(CompressHintText(HintTextBytes(t.answers)));
    Append16(&out, static_cast<uint16_t>(texts.size()));
    for (const Bytes& t : texts) Append16(&out, static_cast<uint16_t>(t.size()));
    for (const Bytes& t : texts) out.insert(out.end(), t.begin(), t.end());
    if (plan.key.size() == 8) {
        BuildTwoStageScrambleTable(plan.key.data(), 8);
        ScrambleBuffer(out.data(), static_cast<int32_t>(out.size()), 0);
    }
    return out;
}

Bytes BuildHintPictureFile(const std::vector<Bytes>& items) {
    Bytes out;
    Append16(&out, static_cast<uint16_t>(items.size()));
    for (int table = 0; table < 2; ++table) {
        for (const Bytes& item : items) Append16(&out, static_cast<uint16_t>(item.size()));
    }
    for (const Bytes& item : items) out.insert(out.end(), item.begin(), item.end());
    return out;
}

IndexedImage HintFontImage(uint8_t ink) {
    IndexedImage font = MakeImage(256, 27, 12);
    for (int c = 33; c < 128; ++c) {
        const int x = (c & 31) * 8;
        const int y = ((c - 32) / 32) * 9;
        DrawSampleText(font, std::string(1, static_cast<char>(c)), x + 1, y + 2, 1, ink);
    }
    return font;
}

std::vector<Bytes> HintPictureItems(const HintPicturePlan& plan) {
    Bytes layout;
    for (uint16_t w : plan.layout) Append16(&layout, w);
    Bytes palette;
    for (uint16_t c : plan.palette) Append16(&palette, c);
    return {layout, EncodeAtariImage(plan.background),
            EncodeAtariImage(HintFontImage(plan.fontInk)), palette};
}

HintPicturePlan SampleHintPicturePlan() {
    HintPicturePlan plan;
    // The sample palette: 0 white, 9 black, 4-8 greys, 1 red, 2 green, 3 blue.
    std::memcpy(plan.palette, kSampleBasePalette, sizeof plan.palette);
    plan.palette[13] = 0x000;  // the text colour, faded in as each screen comes
    plan.layout.assign(82, 0);
    std::vector<uint16_t>& w = plan.layout;
    w[0] = 13;     // ink of text screens, and its palette entry
    w[1] = 0x000;  // that entry while a screen comes in
    w[2] = 14;     // ink of the menu labels
    w[3] = 0x777;  // the entry once the texts are drawn
    w[4] = 14;     // ink after a screen
    w[6] = 15;     // frames round the topic names, in the cycled colour
    w[7] = 1;      // a highlighted label
    w[8] = 15;     // the font's first ink; the colour-cycle entry
    w[9] = 6;      // VBLs between the two flips; ink after a highlight
    w[10] = 1;     // delay and steps of the second and third fades
    w[11] = 2;
    w[12] = 1;  // delay and steps of the first and fourth fades
    w[13] = 7;
    w[32] = 4;  // four colours of the cycle
    w[36] = 0x027;
    w[37] = 0x037;
    w[38] = 0x047;
    w[39] = 0x037;
    // W66-W81: the start-up fade goes to black (zeros).
    plan.palette[14] = 0x770;  // menu labels
    plan.palette[15] = 0x027;  // topic names, cycled
    plan.fontInk = 10;         // W10: the font's stored ink
    w[10] = 10;
    // The background: a dark field with a lighter frame and a band for the buttons.
    plan.background = MakeImage(320, 200, 9);
    for (int x = 0; x < 320; ++x) {
        for (int y = 0; y < 200; ++y) {
            const bool frame = x < 4 || x > 315 || y < 4 || y > 195;
            const bool band = y >= 174 && y <= 196;
            if (frame)
                plan.background.At(x, y) = 6;
            else if (band)
                plan.background.At(x, y) = 4;
        }
    }
    return plan;
}

HintIndexPlan SampleHintIndexPlan() {
    HintIndexPlan plan;
    plan.topics = {
        {"THE LOWER HALLS",
         {"The stairs behind you lead back up to the hall of mirrors.",
          "East of the stairs stands a teleporter.",
          "It carries you to the west passage. Follow it south, and mind the pit."},
         -1,
         -1},
        {"THE LOCKED DOOR",
         {"The door in the lower halls has a keyhole beside it.", "The iron key opens it.",
          "The iron key lies on the altar in the deep, below the pit."},
         -1,
         -1},
        {"THE MIRRORS",
         {"Each mirror of the hall holds a champion.",
          "Tap a mirror to see its champion,/then RESURRECT to take the champion along."},
         -1,
         -1},
        {"THE ARMOURY",
         {"A pressure pad in the corridor east of the hall opens the armoury."},
         -1,
         -1},
        {"THE WAY OUT",
         {"The gold key lies at the east end of the lowest corridor.",
          "It opens the last door. The way out lies west."},
         -1,
         -1},
    };
    plan.locations = {
        {3, 4, 1, 0},     {255, 255, 1, 1}, {255, 255, 0, 2},
        {255, 255, 0, 3}, {255, 255, 2, 4}, {255, 255, 2, 1},
    };
    return plan;
}

bool WriteSampleHintFiles(const std::string& folder) {
    const Bytes pictures = BuildHintPictureFile(HintPictureItems(SampleHintPicturePlan()));
    const Bytes index = BuildHintIndexFile(SampleHintIndexPlan());
    return WriteBytesToFile(folder + "/hqvf.dat", pictures) &&
           WriteBytesToFile(folder + "/hqvf.hct", index);
}
