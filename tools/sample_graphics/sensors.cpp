// Sensors: the message-type table of item 562, the timer type of a message to each square type.
#include "mechanics/sensors.h"

#include "tools/sample_graphics/sample_graphics.h"

void AddSensorGraphics(SampleGraphics& g) {
    // Walls take wall messages (6), floors floor messages (5), pits and teleporters a change of
    // their bit 0x08 (8: the pit opens, the teleporter wakes), doors door requests (10), false
    // walls a change of their bit 0x04 (7); stairs take none.
    const int8_t types[8] = {6, 5, 8, 0, 10, 8, 7, 0};
    for (int i = 0; i < 8; ++i)
        g.interfaceTables[kItem562MessageTypeTable + static_cast<size_t>(i)] =
            static_cast<uint8_t>(types[i]);
}
