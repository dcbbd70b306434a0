// The command queue and its dispatcher.
#include "game/commands.h"

#include "game/game_state.h"
#include "game/inventory.h"
#include "game/message_area.h"
#include "game/mirrors.h"
#include "game/possessions.h"
#include "game/spells.h"
#include "game/viewport_actions.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/pointer.h"
#include "render/view.h"
#include "runtime/bytes.h"
#include "runtime/hooks.h"
#include "runtime/options.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"

// Turns clicks, keys and button releases into commands, holds them in a ring queue and performs at
// most one per dispatcher call. QueueClick and QueueKeyCommand translate input through the zone
// and key lists current at that moment, so changing mode means swapping the lists and then
// flushing the queue. ProcessCommandQueue takes the head entry, or a recorded event during
// playback, and hands it to Perform. A command that starts a routine leaves DispatcherState set,
// and the next ProcessCommandQueue call then only completes that command. CommandQueueBusy guards
// the queue; a click arriving meanwhile is parked and replayed later.
CommandQueueEntry CommandQueue[kCommandQueueSlots];
uint8_t GameFrozen = 0;
// Set by command 140 and cleared when ProcessCommandQueue next looks for a command, so it has to
// be read before then.
uint8_t SaveRequest = 0;
// Game time at which the last command finished, the start of the minTicks wait; 0 means no wait
// applies.
int32_t LastCommandTime = 0;
uint8_t PointerHideLog[32];

namespace {

// Code of the routine started for the current command, 0 when none is outstanding.
int32_t DispatcherState = 0;
int32_t DispatcherResult = 0;

constexpr uint16_t kViewBufferGroups = 1904;
constexpr int kViewBufferByteWidth = 112;

const uint8_t* Item561List(int offset) {
    return d.Item561 + offset;
}

// A list that lies in item 561 ends at the item's end at the latest, so a list without its
// end record never reads past the table.
const uint8_t* ListLimit(const uint8_t* list) {
    // A null answer means the list lies outside item 561; the scans then have no bound and rely on
    // the list's zero end record.
    const uint8_t* begin = d.Item561;
    const uint8_t* end = d.Item561 + kItem561Bytes;
    if (list >= begin && list < end) return end;
    return nullptr;
}

bool IsPlayingBack() {
    return PlaybackFileIsOpen();
}

bool NoMirror() {
    return d.MirrorCandidate == 0;
}

void Perform(int command, int x, int y);

// Starts the routine that performs a command; false when the code is bound to nothing, in
// which case the command is taken as performed.
bool StartCommandRoutine(int code, int count, FrameWord a, FrameWord b) {
    if (LookupRoutine(code) == nullptr) return false;
    if (count == 0)
        CallRoutine(code);
    else if (count == 1)
        CallRoutine1(code, a);
    else
        CallRoutine2(code, a, b);
    // The nonzero state makes the next ProcessCommandQueue call finish this command instead of
    // taking another.
    DispatcherState = code;
    return true;
}

// A null list matches nothing, which is how sleep and freeze do without secondary lists. A null
// primary key list makes QueueKeyCommand ignore keys altogether.
void SetLists(const uint8_t* primaryZones, const uint8_t* secondaryZones,
              const uint8_t* primaryKeys, const uint8_t* secondaryKeys) {
    d.PrimaryZoneList = primaryZones;
    d.SecondaryZoneList = secondaryZones;
    d.PrimaryKeyList = primaryKeys;
    d.SecondaryKeyList = secondaryKeys;
}

void SleepParty() {
    if (d.InventoryChampion != 0) ShowHideInventory(4);
    TAG02076e();
    d.PartySleeping = 1;
    DrawWakeUpView();
    RequestPalette(2);
    // Has to come before VBLsPerTick is overwritten, because the rescaling needs the old rate as
    // well as the new one.
    RescaleMessageTimes(d.VBLsPerTick, 0);
    d.VBLsPerTick = 0;
    SetLists(Item561List(kSleepZoneList), nullptr, Item561List(kSleepKeyList), nullptr);
    // Queued entries are commands already translated through the old lists, so they are dropped
    // once the lists change.
    FlushInputQueue();
    DisplayMode = kDisplayModeSleep;
}

void FreezeGame() {
    d.GameRunning = 0;
    GameFrozen = 1;
    DisplayMode = kDisplayModeFrozen;
    TAG02076e();
    if (d.ViewportBuffer != nullptr) {
        FillBitmap(d.ViewportBuffer, 0, kViewBufferGroups);
        PaintString(d.ViewportBuffer, kViewBufferByteWidth, 81, 69, 4, 0, "GAME FROZEN", 999, 0);
    }
    RequestPalette(2);
    // The lists are saved before SetLists replaces them; UnfreezeGame puts back exactly these
    // four, whatever mode they belonged to.
    d.FrozenSavedLists[0] = d.PrimaryZoneList;
    d.FrozenSavedLists[1] = d.SecondaryZoneList;
    d.FrozenSavedLists[2] = d.PrimaryKeyList;
    d.FrozenSavedLists[3] = d.SecondaryKeyList;
    SetLists(Item561List(kFrozenZoneList), nullptr, Item561List(kFrozenKeyList), nullptr);
    FlushInputQueue();
}

void UnfreezeGame() {
    GameFrozen = 0;
    d.GameRunning = 1;
    DisplayMode = kDisplayModePlay;
    RedrawPanels();
    SetLists(d.FrozenSavedLists[0], d.FrozenSavedLists[1], d.FrozenSavedLists[2],
             d.FrozenSavedLists[3]);
    FlushInputQueue();
}

// Ends a command that started no routine: the minTicks wait begins now and the result is returned
// at once.
void FinishCommand() {
    LastCommandTime = static_cast<int32_t>(d.Time);
    DispatcherState = 0;
    ReturnInt(DispatcherResult);
}

// Performs one command taken from the queue.
void Perform(int command, int x, int y) {
    // Stays false for commands done on the spot, refused by a condition or bound to no routine;
    // all of these end in FinishCommand below.
    bool started = false;
    if (command == 1 || command == 2) {
        started = StartCommandRoutine(kTurnPartyRoutine, 1, command, 0);
    } else if ((command >= 3 && command <= 6) || command == 4388 || command == 4389) {
        started = StartCommandRoutine(kMovePartyRoutine, 1, command, 0);
    } else if (command >= 12 && command <= 15) {
        if (command - 12 < d.ChampionCount && NoMirror()) ClickChampionBar(command - 12, x, y);
    } else if (command >= 125 && command <= 128) {
        // A replayed click has no live pointer behind it, so the pointer is put at the recorded
        // position before the icon is moved.
        if (IsPlayingBack()) {
            d.PointerX = static_cast<int16_t>(x);
            d.PointerY = static_cast<int16_t>(y);
        }
        MoveChampionIcon(command - 125);
    } else if (command >= 28 && command <= 65) {
        // Commands 28 to 65 become slot boxes 8 to 45.
        if (d.LeaderIndex != -1) ClickSlotBox(command - 20);
    } else if (command >= 7 && command <= 10) {
        if (command - 7 < d.ChampionCount && NoMirror()) ShowHideInventory(command - 7);
    } else if (command == 11) {
        if (NoMirror()) ShowHideInventory(4);
    } else if (command == 83) {
        if (d.LeaderIndex != -1) ShowHideInventory(d.LeaderIndex);
    } else if (command == 100) {
        if (NoMirror() && d.SpellCasterIndex != -1)
            started = StartCommandRoutine(kSpellPanelClickRoutine, 2, x, y);
    } else if (command == 111) {
        if (NoMirror()) started = StartCommandRoutine(kActionMenuClickRoutine, 2, x, y);
    } else if (command == 70) {
        started = StartCommandRoutine(kEatOrDrinkRoutine, 0, 0, 0);
    } else if (command == 71) {
        started = StartCommandRoutine(kClickEyeRoutine, 0, 0, 0);
    } else if (command == 80) {
        if (d.GameRunning) ClickViewport(x, y);
    } else if (command == 81) {
        started = StartCommandRoutine(kClickPanelRoutine, 2, x, y);
    } else if (command == kCommandButtonRelease) {
        d.MouseSwitches = 0;
        if (d.PressingEye)
            d.EyeReleased = 1;
        else if (d.PressingMouth)
            d.MouthReleased = 1;
        // A release returns here without FinishCommand, so LastCommandTime is unchanged and the
        // release does not lengthen the wait of the next command.
        DispatcherResult |= 1;
        DispatcherState = 0;
        ReturnInt(DispatcherResult);
        return;
    } else if (d.PressingEye == 0 && d.PressingMouth == 0) {
        switch (command) {
            case 140:
                if (d.ChampionCount > 0 && NoMirror()) SaveRequest = 1;
                break;
            case 145:
                if (NoMirror()) SleepParty();
                break;
            case 146:
                ResumeDungeonView();
                break;
            case 147:
                FreezeGame();
                break;
            case kCommandUnfreeze:
                UnfreezeGame();
                break;
            case 200:
                d.StartMode = 1;
                break;
            case 201:
                d.StartMode = 0;
                break;
            case 202:
                started = StartCommandRoutine(kShowTimedPictureRoutine, 0, 0, 0);
                break;
            case 210:
            case 211:
            case 212:
            case 213:
                // Commands 210 to 213 give choices 1 to 4.
                d.DialogChoice = static_cast<int16_t>(command - 209);
                break;
            case 215:
                d.RestartChosen = 1;
                break;
            case kCommandTextRegion:
                HostHook.swapTextRegionOrder();
                break;
            case 65535:
                d.PointerX = 0;
                d.PointerY = 0;
                break;
            default:
                break;
        }
    }
    if (!started) FinishCommand();
}

}  // namespace

int PendingCommandCount() {
    // The write index names the last entry written and the read index the next to take. After a
    // flush (read 0, write 7) this gives 16 % 8 = 0; with read 6 and write 1 it gives 4, for slots
    // 6, 7, 0 and 1. Eight entries would look like none, so the queueing functions stop at seven.
    return ((d.CommandWriteIndex - d.CommandReadIndex + 9) % 8 + 8) % 8;
}

bool CommandQueueIsEmpty() {
    return (d.CommandWriteIndex + 1) % kCommandQueueSlots == d.CommandReadIndex;
}

int ZoneLookup(const uint8_t* list, int32_t x, int32_t y, int32_t buttons) {
    // Only the local x changes for the lookup; QueueClick still stores the x it was given.
    if (x >= 512 && x <= 515) x = 238;
    if (list == nullptr || d.ZonesDisabled != 0) return 0;
    const uint8_t* limit = ListLimit(list);
    // The first matching zone wins, so the order of overlapping zones in a list matters. A record
    // that would run past the limit is not read.
    for (const uint8_t* zone = list; limit == nullptr || zone + kMouseZoneBytes <= limit;
         zone += kMouseZoneBytes) {
        uint16_t command = ReadLE16(zone + kMouseZoneCommand);
        if (command == 0) return 0;
        int16_t xMin = static_cast<int16_t>(ReadLE16(zone + kMouseZoneXMin));
        int16_t xEnd = static_cast<int16_t>(ReadLE16(zone + kMouseZoneXEnd));
        int16_t yMin = static_cast<int16_t>(ReadLE16(zone + kMouseZoneYMin));
        int16_t yEnd = static_cast<int16_t>(ReadLE16(zone + kMouseZoneYEnd));
        uint16_t mask = ReadLE16(zone + kMouseZoneButtons);
        // The end coordinates are exclusive: a zone from 10 to 20 takes x 19 but not x 20. One
        // button bit in common with the mask is enough.
        if (x >= xMin && x < xEnd && y >= yMin && y < yEnd && (mask & buttons) != 0) return command;
    }
    return 0;
}

void QueueClick(int32_t x, int32_t y, int32_t buttons) {
    // There is room for one parked click; a later one overwrites it.
    if (d.CommandQueueBusy) {
        d.ParkedTapFlag = 1;
        d.ParkedTapX = static_cast<int16_t>(x);
        d.ParkedTapY = static_cast<int16_t>(y);
        d.ParkedTapButtons = static_cast<int16_t>(buttons);
        return;
    }
    d.CommandQueueBusy = 1;
    // Clicks stop at six pending entries, which leaves the seventh place for a button release or a
    // key.
    if (PendingCommandCount() >= 6) {
        d.CommandQueueBusy = 0;
        return;
    }
    int command;
    if (TapMode == 2) {
        command = kCommandNameEntryTap;
    } else {
        // The secondary list is consulted only when the primary one has no match, so primary zones
        // take precedence.
        command = ZoneLookup(d.PrimaryZoneList, x, y, buttons);
        if (command == 0) command = ZoneLookup(d.SecondaryZoneList, x, y, buttons);
    }
    if (command == 0 && HostHook.isTextRegionPoint(x, y)) {
        command = kCommandTextRegion;
        x = 0;
        y = 0;
    }
    if (command != 0) {
        d.CommandWriteIndex = static_cast<int16_t>((d.CommandWriteIndex + 1) % kCommandQueueSlots);
        CommandQueueEntry& entry = CommandQueue[d.CommandWriteIndex];
        entry.x = static_cast<int16_t>(x);
        entry.y = static_cast<int16_t>(y);
        entry.command = static_cast<uint16_t>(command);
    }
    d.CommandQueueBusy = 0;
}

void QueueButtonRelease() {
    d.MouseSwitches = 0;
    if (PendingCommandCount() < 7) {
        d.CommandWriteIndex = static_cast<int16_t>((d.CommandWriteIndex + 1) % kCommandQueueSlots);
        CommandQueue[d.CommandWriteIndex] = {0, 0, kCommandButtonRelease};
    }
    d.CommandQueueBusy = 0;
}

namespace {

// Counts the entries of a key list with the key (at most `stopAfter` of them) and gives the
// command of the last one found.
int CountKeyEntries(const uint8_t* list, uint16_t key, int stopAfter, uint16_t* command) {
    if (list == nullptr) return 0;
    const uint8_t* limit = ListLimit(list);
    int found = 0;
    for (const uint8_t* entry = list; limit == nullptr || entry + kKeyCommandBytes <= limit;
         entry += kKeyCommandBytes) {
        uint16_t code = ReadLE16(entry);
        if (code == 0) break;
        if (ReadLE16(entry + 2) == key) {
            *command = code;
            if (++found == stopAfter) break;
        }
    }
    return found;
}

}  // namespace

void QueueKeyCommand(int32_t key) {
    if (d.PrimaryKeyList == nullptr) return;
    d.CommandQueueBusy = 1;
    // A key whose low word is zero carries its code higher up: 0x480000 becomes 0x4800 before the
    // lookup.
    if ((key & 0xFFFF) == 0) key >>= 8;
    if (PendingCommandCount() != 7) {
        uint16_t keyCode = static_cast<uint16_t>(key & 0xFFFF);
        uint16_t command = 0;
        // The primary list is searched only to its first match, so a repeated key there counts
        // once; the secondary list is counted in full.
        int found = CountKeyEntries(d.PrimaryKeyList, keyCode, 1, &command);
        found += CountKeyEntries(d.SecondaryKeyList, keyCode, 1 << 30, &command);
        // The key must have one meaning. Found once in each list, or twice in the secondary list,
        // it totals 2 and queues nothing.
        if (found == 1) {
            d.CommandWriteIndex =
                static_cast<int16_t>((d.CommandWriteIndex + 1) % kCommandQueueSlots);
            CommandQueue[d.CommandWriteIndex].command = command;
        }
    }
    d.CommandQueueBusy = 0;
    // Comes after the busy flag is cleared; otherwise QueueClick would merely park the tap again.
    ReplayParkedTap();
}

void ReplayParkedTap() {
    if (d.ParkedTapFlag == 0) return;
    // Cleared before the call because QueueClick may set it again if the queue is busy.
    d.ParkedTapFlag = 0;
    QueueClick(d.ParkedTapX, d.ParkedTapY, d.ParkedTapButtons);
}

void FlushInputQueue() {
    while (HostHook.keyPending()) HostHook.takeKey();
    d.MouseSwitches = 0;
    // Read 0 with write 7 is the empty state, and the next entry goes into slot 0.
    d.CommandReadIndex = 0;
    d.CommandWriteIndex = 7;
    d.CommandQueueBusy = 0;
}

void ProcessCommandQueue(int32_t minTicks) {
    // The routine started by the previous call is over, so this call only records the finishing
    // time and returns the result; no new command is taken.
    if (DispatcherState != 0) {
        LastCommandTime = static_cast<int32_t>(d.Time);
        DispatcherState = 0;
        ReturnInt(DispatcherResult);
        return;
    }
    DispatcherResult = 0;
    SaveRequest = 0;
    if (minTicks == kDispatcherReset) {
        LastCommandTime = 0;
        ReturnInt(0);
        return;
    }
    d.CommandQueueBusy = 1;
    bool playingBack = IsPlayingBack();
    if (playingBack) {
        // Playback replaces whatever was queued: equal indices mean exactly one entry, the
        // recorded event in slot 0. Without an event, read 1 and write 0 mark the queue empty.
        d.CommandWriteIndex = 0;
        d.CommandReadIndex = 0;
        RecordedEvent event{};
        if (NextPlaybackEvent(&GlobalPlayback, &event)) {
            CommandQueue[0] = {static_cast<int16_t>(event.x), static_cast<int16_t>(event.y),
                               event.command};
        } else {
            if (GameFrozen && GlobalPlayback.atEndOfFile) RequestPlaybackEnd(&GlobalPlayback);
            d.CommandWriteIndex = 0;
            d.CommandReadIndex = 1;
            d.CommandQueueBusy = 0;
            ReturnInt(0);
            return;
        }
    }
    if (CommandQueueIsEmpty()) {
        d.CommandQueueBusy = 0;
        ReplayParkedTap();
        ReturnInt(0);
        return;
    }
    CommandQueueEntry head = CommandQueue[d.CommandReadIndex];
    if (GameFrozen) {
        // In live play a frozen game discards every command but the unfreeze one, unrecorded;
        // playback lets its events through.
        if (!playingBack && head.command != kCommandUnfreeze) {
            d.CommandReadIndex =
                static_cast<int16_t>((d.CommandReadIndex + 1) % kCommandQueueSlots);
            d.CommandQueueBusy = 0;
            ReplayParkedTap();
            ReturnInt(0);
            return;
        }
        if (playingBack && GlobalPlayback.atEndOfFile) RequestPlaybackEnd(&GlobalPlayback);
    }
    // With a last command at time 100 and minTicks 3, the head waits in the queue until time 103.
    // The 64-bit sum cannot overflow. Playback and unfreezing are exempt.
    if (!playingBack && LastCommandTime != 0 &&
        static_cast<int64_t>(d.Time) < static_cast<int64_t>(LastCommandTime) + minTicks &&
        !(GameFrozen && head.command == kCommandUnfreeze)) {
        d.CommandQueueBusy = 0;
        ReturnInt(0);
        return;
    }
    if (head.command >= 3 && head.command <= 6) {
        bool held =
            d.PartyMoveDelay != 0 ||
            (d.DropDelay != 0 && (head.command + d.PartyFacing + 1) % 4 == d.ThrowDirection);
        if (held) {
            if (playingBack) SetPendingPlaybackTime(&GlobalPlayback);
            // The read index is not advanced, so in live play the held move stays at the head and
            // is tried again on a later call.
            d.CommandQueueBusy = 0;
            ReplayParkedTap();
            ReturnInt(0);
            return;
        }
    }
    if (head.command != 80) RecordEventWords(head.x, head.y, head.command);
    // The entry is removed before Perform because commands such as freezing flush the queue.
    // Advancing afterwards would turn the flushed read 0, write 7 into read 1, write 7, which
    // counts as seven pending entries.
    d.CommandReadIndex = static_cast<int16_t>((d.CommandReadIndex + 1) % kCommandQueueSlots);
    d.CommandQueueBusy = 0;
    ReplayParkedTap();
    Perform(head.command, head.x, head.y);
}

void SetPlayLists() {
    SetLists(Item561List(kPlayZoneListFirst), Item561List(kPlayZoneListSecond),
             Item561List(kPlayKeyListFirst), Item561List(kPlayKeyListSecond));
}

void ResumeDungeonView() {
    d.TickDue = 1;
    d.PartySleeping = 0;
    int16_t v = static_cast<int16_t>(SpeedTable[GameSpeedIndex]);
    // As in SleepParty, the old rate is needed here, so VBLsPerTick is updated only afterwards.
    RescaleMessageTimes(d.VBLsPerTick, v);
    d.VBLsPerTick = v;
    PrepareViewportBackground();
    SetPlayLists();
    FlushInputQueue();
    RedrawPanels();
    DisplayMode = kDisplayModePlay;
}

void HideMouseCursor(int32_t callerCode) {
    // The log is a ring indexed by the hide count; the double modulo keeps the index in range for
    // a negative count, -1 giving slot 31.
    PointerHideLog[((d.PointerHideCount % 32) + 32) % 32] = static_cast<uint8_t>(callerCode);
    int16_t before = d.PointerHideCount;
    d.PointerHideCount = static_cast<int16_t>(before + 1);
    // Hides nest: only the step from 0 to 1 takes the pointer off the screen, and two hides need
    // two ShowMouseCursor calls.
    if (before != 0) return;
    d.PointerShown = 0;
    d.PointerImageChange = 0;
    d.PointerMoved = 0;
    if (d.PointerDrawn) {
        CheckScreenUnderPointer("hide");
        d.PointerDrawn = 0;
        RestorePointerBackground();
    }
}

void ShowMouseCursor() {
    d.PointerHideCount = static_cast<int16_t>(d.PointerHideCount - 1);
    if (d.PointerHideCount != 0) return;
    d.PointerShown = 1;
    // Nothing is drawn here; the flags only mark the pointer as shown with its image due for a
    // change.
    d.PointerImageChange = 1;
}

// Clears this module's own state and the entries, but not the queue indices or busy flag in d,
// which FlushInputQueue sets.
void ResetCommandDispatcher() {
    DispatcherState = 0;
    DispatcherResult = 0;
    LastCommandTime = 0;
    GameFrozen = 0;
    SaveRequest = 0;
    for (CommandQueueEntry& e : CommandQueue) e = {};
}
