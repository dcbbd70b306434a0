// Fuzz target: the hint index "hqvf.hct" on arbitrary bytes, or the sample index damaged by
// (offset, value) pairs: its format words, counts, entry sizes, topic and text numbers, the
// topics of a square, every topic's text and answers, and the dump of the whole index.
#include "hint/hint_index.h"

#include <cstdint>
#include <vector>

#include "fuzz/hint_fuzz_support.h"
#include "tools/hint_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string folder = HintFuzzFolder("hint-index");
    std::vector<uint8_t> file;
    if (data[0] < 0x80) {
        file.assign(data + 1, data + size);
    } else {
        static const std::vector<uint8_t> sample = BuildHintIndexFile(SampleHintIndexPlan());
        file = sample;
        for (size_t i = 1; i + 2 < size; i += 3) {
            file[(static_cast<size_t>(data[i]) << 8 | data[i + 1]) % file.size()] = data[i + 2];
        }
    }
    WriteHintFuzzFile(folder, "hqvf.hct", file);
    StartHintFuzzRun();
    HintIndexRecord record = {&HintIndexState.locations,  &HintIndexState.topics,
                              &HintIndexState.sizes,      &HintIndexState.locationCount,
                              &HintIndexState.topicCount, &HintIndexState.textBase};
    HintDumpSlot = (data[0] & 1) != 0 ? CreateGameFile("HINTDUMP.TXT", "w", false) : -1;
    if (ReadHintIndexFile(0, record)) {
        CollectHintTopics(data[0] & 3, 255, 255);
        CollectHintTopics(1, 3, 4);
        for (int16_t t = 0; t < HintIndexState.topicCount; ++t) HintTopicEntry(t);
    }
    EndHintFuzzRun();
    return 0;
}
