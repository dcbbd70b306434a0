// The hook tables at their safe defaults.
#include "runtime/hooks.h"

namespace {

// Writable words, not constants: a store through the pointers works before the game binds its own
// words.
uint32_t UnboundTime = 0;
uint32_t UnboundRandomNumber = 0;

void Nothing() {}
bool No() {
    return false;
}

}  // namespace

// Constant initialisation fills the table before constructors of globals run, so a binding made by
// such a constructor is not overwritten afterwards.
constinit GameHooks GameHook = {
    &UnboundTime,
    &UnboundRandomNumber,
    Nothing,
    [](int16_t, int16_t) {},
    [](int, int) -> uint8_t { return 0; },
};

constinit ReplayHooks ReplayHook = {
    No,
    []() -> uint32_t { return 0; },
    []() -> uint32_t { return 0; },
    [](int32_t) {},
    [](int32_t) {},
    [](bool) {},
    [](FILE*) {},
    [](int32_t) {},
    Nothing,
    Nothing,
    [](bool) {},
};

// Unbound, the position formatter still ends its buffer with a zero, so the buffer needs room for
// one character.
constinit HostHooks HostHook = {
    []() { return 0; },
    [](int) {},
    No,
    []() { return -1; },
    Nothing,
    Nothing,
    [](int32_t, int32_t) { return false; },
    Nothing,
    [](const uint16_t*) {},
    Nothing,
    [](char**) {},
    Nothing,
    [](int) -> const char* { return ""; },
    [](char* buffer, int, int, int) { buffer[0] = 0; },
    Nothing,
};
