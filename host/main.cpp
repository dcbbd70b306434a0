// Program entry.
#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "Qarvenfall: the program's shell is not built yet.\n");
    return 1;
}
