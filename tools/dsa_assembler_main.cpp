// Assembles DSA definitions: dsa_assembler INPUT OUTPUT writes the list of definitions as it
// travels in the Extended Features block (the stream bytes, then the stream's hash).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/dsa_assembler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dsa_assembler INPUT OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "dsa_assembler: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<dungeon_writer::DSAPlan> plans;
    std::string error;
    if (!dsa_assembler::AssembleDSAs(text.str(), &plans, &error)) {
        std::fprintf(stderr, "dsa_assembler: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    uint32_t hash = 0;
    std::vector<uint8_t> bytes = dungeon_writer::BuildDSAList(plans, &hash);
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(hash >> (8 * k)));
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "dsa_assembler: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
