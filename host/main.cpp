// Program entry.
#include "host/shell.h"

int main(int argc, char** argv) {
    return QvfMain(argc, argv);
}
