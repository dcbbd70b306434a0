// The CEDISPLAY line of config.txt: a region name and ten numbers that move, resize or
// restack one region of the screen layout.
#include <cstring>

#include "host/config.h"
#include "host/presentation.h"

bool ParseDisplayRegionLine(const char* line, int* cursor) {
    const char* token = NextConfigToken(line, cursor);
    if (token == nullptr || token[0] == 0) return false;
    // The token buffer is overwritten by the next read.
    char name[200];
    std::strncpy(name, token, sizeof name - 1);
    name[sizeof name - 1] = 0;

    struct Field {
        int32_t DisplayRegionValues::*value;
        int32_t min;
        int32_t max;
    };
    static constexpr Field kFields[10] = {
        {&DisplayRegionValues::srcX, 0, 319},   {&DisplayRegionValues::srcY, 0, 199},
        {&DisplayRegionValues::dstX, 0, 4096},  {&DisplayRegionValues::dstY, 0, 4096},
        {&DisplayRegionValues::width, 0, 320},  {&DisplayRegionValues::height, 0, 200},
        {&DisplayRegionValues::copyMode, 0, 1}, {&DisplayRegionValues::paletteSelect, 0, 1},
        {&DisplayRegionValues::overlay, 0, 1},  {&DisplayRegionValues::depth, 0, 17},
    };
    DisplayRegionValues values{};
    for (const Field& field : kFields)
        if (!ReadNumberInRange(line, cursor, &(values.*field.value), field.min, field.max))
            return false;
    return SetDisplayRegion(name, values);
}
