// The runtime's and the game's calls upward. The layers are platform < runtime < game
// (dungeon, game, mechanics, render, script) < side programs < host, and a file includes only
// headers of its own layer or below (docs/architecture.md); where a lower layer has to reach
// a routine or a word above it, it calls through one of these tables. Every member starts as
// a safe default (does nothing, answers "nothing there") until the owner binds the table:
//   GameHook    the game's BindGameHooks (game/runtime_hooks.h), run by the construction of
//               the game state `d` before the program's entry;
//   ReplayHook  filled by the same BindGameHooks;
//   HostHook    the host's BindHostHooks (host/hooks.h), run at the program's start-up by
//               BindProgramHooks and by the test fixtures (tests/support/runtime_fixture.h).
#pragma once

#include <cstdint>
#include <cstdio>

// What the runtime reads and calls in the game.
struct GameHooks {
    // The game clock d.Time and the generator state d.RandomNumber (words of the runtime
    // until bound).
    uint32_t* time;
    uint32_t* randomNumber;
    // The game's VBL handler, run by TickVerticalBlank once VBLHandlerEnabled is set.
    void (*verticalBlank)();
    // A pointer position in game coordinates, sampled by the VBL clock.
    void (*pointerSampled)(int16_t x, int16_t y);
    // The current level's square byte at (x, y) (0 unbound).
    uint8_t (*cellFlags)(int x, int y);
};

// What the record log and the playback reader read and change in the game.
struct ReplayHooks {
    bool (*gameRunning)();
    uint32_t (*graphicsDigest)();       // the first digest word of the graphics file
    uint32_t (*extraGraphicsDigest)();  // and of the extra graphics file (0 until computed)
    void (*setAutoEnlarge)(int32_t value);
    void (*setSoundOff)(int32_t value);
    void (*setKXRules)(bool on);
    void (*setSmartDiscardTraceFile)(FILE* file);
    void (*hideMouseCursor)(int32_t reason);
    void (*showMouseCursor)();
    void (*releaseMouseButtons)();
    // Groups deactivated and reactivated, loose objects discarded, and (restart form only)
    // the action area cleared.
    void (*resynchronise)(bool restart);
};

// What the runtime and the game call in the host: the UI gate and key ring of the UI
// dispatcher, and the presentation of the game screen.
struct HostHooks {
    int (*closeUIGate)();  // returns the gate's value before
    void (*restoreUIGate)(int saved);
    bool (*keyPending)();
    int (*takeKey)();  // -1 when none
    void (*paintGameScreen)();
    void (*requestFullRepaint)();
    bool (*isTextRegionPoint)(int32_t gameX, int32_t gameY);
    void (*swapTextRegionOrder)();
    void (*setScreenPalette)(const uint16_t* colours);  // 16 words 0x0RGB
    // The traces switched off (after a restarted game is loaded).
    void (*switchTracesOff)();
    // The text dialog with a text (the list of important items), the refusal box of the
    // functions disabled for encrypted dungeons, a creature type's name and the
    // "LL(XX,YY)" form of a place: services of the side programs the game borrows.
    void (*showTextDialog)(char** text);
    void (*refuseEncryptedDungeon)();
    const char* (*monsterTypeName)(int type);
    void (*formatLevelPosition)(char* buffer, int level, int x, int y);
    // The hint program's file-error handlers back to their start (before each ending text).
    void (*resetIOErrorHandlers)();
};

extern GameHooks GameHook;
extern ReplayHooks ReplayHook;
extern HostHooks HostHook;
