/*
 * Interprets programs of 16-bit words that draw one cell of the dungeon view on a stack machine.
 * RunViewCellProgram picks the cell's custom or built-in program and RunDisplayProgram runs it in
 * a DisplayRun, whose Loop treats low words as subroutine calls and hands opcodes to Execute,
 * which looks them up in kOpTable. Operands pass through DisplayDataStack and return addresses
 * through DisplayReturnStack, both shared between runs and not cleared when one starts. Drawing
 * opcodes turn popped numbers into pixels and places through GetStandardBitmap and GetViewRect. A
 * bad value either stops the run with a message or is replaced by a fallback.
 */
#include "render/display_programs.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "dungeon/object_index.h"
#include "dungeon/records.h"
#include "game/game_state.h"
#include "render/extra_graphics.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/level_graphics.h"
#include "render/planar.h"
#include "render/view_contents.h"
#include "render/view_walls.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"

// Rectangles 75-83 (the doors) each start a run of ten.
const int16_t ViewRectOffsets[kViewRectCount] = {
    4276, 4180, 4172, 4188, 4268, 4204, 4196, 4212, 4228, 4220, 4236, 4252, 4244, 4260, 4452, 4444,
    4436, 4428, 4420, 4412, 4404, 4396, 4388, 4380, 4372, 4364, 4604, 4596, 4588, 4580, 4572, 4564,
    4556, 4548, 4540, 4532, 4524, 4692, 4684, 4676, 4668, 4660, 4652, 4644, 4636, 4628, 4620, 4612,
    3244, 3236, 3252, 3268, 3260, 3276, 3292, 3284, 3300, 3316, 3308, 3324, 4516, 4508, 4500, 4492,
    4484, 4476, 4468, 4460, 4092, 4084, 4076, 4068, 4060, 4052, 4100, 3972, 3892, 3812, 3732, 3652,
    3572, 3492, 3412, 3332, -1,   4164, 4156, 4108, 4116, 4124, 4132, 4140, 4148, 4708, 4712};
// Turns a cell index into the square code that the ceiling pit and square contents calls take:
// cell 4 gives -2, cell 7 gives 1, cell 12 gives 4. Only cells 12-20 have codes from 3 to 11, the
// ones opcode 60005 draws a pit for.
const int8_t ViewSquareCode[kViewCellCount] = {0, 0, 0, 0, -2, -1, -3, 1,  2,  0, 0,
                                               0, 4, 5, 3, 7,  8,  6,  10, 11, 9};
// Position handed to DrawFloorOrnament for each cell. Cell 7 has position 0, and so do cells
// without a position of their own such as 18 and 19, so a 0 here does not tell them apart.
const int8_t FloorOrnamentPosition[kViewCellCount] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0,
                                                      0, 3, 5, 4, 6, 8, 7, 0, 0, 9};

// Both stacks grow downwards: index names the top entry, and a push lowers it before storing.
DisplayStack DisplayDataStack;
DisplayStack DisplayReturnStack;

namespace {

constexpr char kViewportErrorCaption[] = "Viewport Display Error";
// Texts with a %d are formats for ReportViewportErrorValue, which supplies exactly one integer.
// kIllegalDoorText has none and goes to ReportViewportError as it is.
constexpr char kUnknownOpcodeText[] = "Unknown display opcode\nCode = %d.";
constexpr char kIllegalDoorText[] = "Illegal door graphic index";
constexpr char kUnknownBitmapText[] = "Unknown Standard Bitmap Pointer\nIndex = %d";
constexpr char kUnknownRectText[] = "Unknown Standard Rectangle Pointer\nValue = %d";
constexpr char kOverrunText[] = "Display program runs past its end\nWord = %d.";
constexpr char kDivideText[] = "Display program divides by zero\nWord = %d.";
constexpr char kEndlessText[] = "Display program does not end\nWord = %d.";
constexpr char kRangeText[] = "Display program value out of range\nValue = %d.";

// Loop pushes this below a run's return addresses, and popping it ends the run. The stack holds it
// as -1, so it has to be cast back to uint16_t before the comparison.
constexpr uint16_t kEndMarker = 0xFFFF;

// Boxes of errors the run goes on after that the current run may still show; -1 outside a run.
int32_t goOnBoxesLeft = -1;

// For errors where a fallback lets drawing go on. With a budget of 2 the first two calls show a
// box and later ones are silent; at -1 there is no cap and nothing is counted down.
void ReportGoOnError(const char* format, int32_t value) {
    if (goOnBoxesLeft == 0) return;
    if (goOnBoxesLeft > 0) --goOnBoxesLeft;
    ReportViewportErrorValue(format, value);
}
// The fallbacks must themselves be valid, as they are used without a second check: rectangle 2 has
// offset 4172, and bitmap 1018 maps to wall set slot 13.
constexpr int kFallbackRect = 2;
constexpr int kFallbackBitmap = 1018;
constexpr int kRectSeeThroughWindow = 94;
constexpr int kRectSeeThroughSource = 73;
constexpr int kRectSeeThroughDoor = 74;
constexpr int kFirstDoorRect = 75;
constexpr int kLastDoorRect = 83;
constexpr int32_t kSeeThroughDoorBytes = 1968;
constexpr int32_t kSeeThroughGraphic = 41;
constexpr int kDoorStates = 6;
constexpr int kDoorButtonCount = 2;  // the button coordinate-set bytes at 3122
constexpr int kWallPositions = 13;
constexpr int kWallSides = 3;
// Square codes, as found in ViewSquareCode, not cell indexes.
constexpr int kCeilingPitFirstSquare = 3;
constexpr int kCeilingPitLastSquare = 11;
// Bit 6 of the 16-bit word at byte 2 of a door record.
constexpr uint16_t kDoorHasSwitch = 0x40;
// Travels in the same word as the floor ornament number, so range checks on the number must mask
// it off first.
constexpr uint16_t kFootprintsBit = 0x8000;

// Standard bitmaps 1000-1021 by their WallSetBitmaps slot; 1022 the view buffer, 1023 graphic 41.
constexpr int8_t kStandardBitmapSlot[22] = {0, 2, 2, 2,  1, 3,  3,  3,  4,  4, 4,
                                            5, 6, 9, 10, 9, 11, 12, 13, 14, 7, 8};

// Door drawing by distance kind 0-2: bytes of the door graphic composed, ornament distance.
constexpr int32_t kDoorByteCount[3] = {4224, 1952, 984};
constexpr int32_t kDoorOrnamentKind[3] = {2, 1, 0};

// What each operation is: most are looked up here (constants, reads of a fixed cell); the
// rest are dispatched on the word itself.
enum OpKind : uint8_t {
    // Being zero, this is also the kind of an entry that BuildOpTable value-initialises and does
    // not set.
    kOpUndefined,
    kOpConstant,
    kOpStairs,
    kOpCellXY,
    kOpCellFirstObject,
    // The three kindData kinds must stay consecutive and in this order: Execute subtracts
    // kOpCellKindData0 from the kind to get the kindData index.
    kOpCellKindData0,
    kOpCellKindData1,
    kOpCellKindData2,
    kOpOther,
};
// The kind decides what value means: the constant itself, an entry of the stairs table, or a cell
// index. It is unused for kOpUndefined and kOpOther.
struct OpEntry {
    OpKind kind;
    int16_t value;
};
// The table starts at kDisplayReturn, so an opcode's entry is at op - kDisplayReturn. The first
// entry is not consulted, because Loop handles the return word before calling Execute.
constexpr int kOpTableSize = kLastDisplayOpcode - kDisplayReturn + 1;
using OpTable = std::array<OpEntry, kOpTableSize>;

// Overwrites whatever kind the opcode had, which lets BuildOpTable set defaults first and refine
// them afterwards.
constexpr void Set(OpTable& t, int op, OpKind kind, int value) {
    t[op - kDisplayReturn] = {kind, static_cast<int16_t>(value)};
}
// Opcodes first..last push value, value + 1, ...
constexpr void Range(OpTable& t, int first, int last, int value) {
    // With first 60021, last 60031 and value 37, opcode 60021 pushes 37 and 60031 pushes 47.
    for (int op = first; op <= last; ++op) Set(t, op, kOpConstant, value + op - first);
}
// Gives consecutive opcodes the listed cells. A -1 still uses up an opcode but leaves its entry
// alone: starting from 60097, the fourth place is 60100, which keeps the kind set earlier.
constexpr void Cells(OpTable& t, int first, OpKind kind, std::initializer_list<int> cells) {
    int op = first;
    for (int cell : cells) {
        if (cell >= 0) Set(t, op, kind, cell);
        ++op;
    }
}

// The order of the steps matters: each opcode starts as kOpOther, then the undefined ones and the
// table-driven ones overwrite that. An opcode left as kOpOther with no case in ExecuteOther or
// CustomOp stops the run as unknown.
constexpr OpTable BuildOpTable() {
    OpTable t{};
    for (int op = kFirstDisplayOpcode; op <= kLastDisplayOpcode; ++op) Set(t, op, kOpOther, 0);
    for (int op : {60100, 60104, 60117, 60121, 60134, 60138, 60222, 60246, 60309, 60354, 60355})
        Set(t, op, kOpUndefined, 0);
    for (int op = 60328; op <= 60337; ++op) Set(t, op, kOpUndefined, 0);

    // These three constants fall as the opcodes rise, so one Range call cannot cover them.
    Range(t, 60007, 60007, 2);
    Range(t, 60008, 60008, 1);
    Range(t, 60009, 60009, 0);
    Range(t, 60021, 60031, 37);
    Range(t, 60032, 60042, 26);
    Range(t, 60058, 60069, 14);
    Range(t, 60070, 60081, 48);
    Range(t, 60082, 60095, 0);
    // Pairs of opcode and constant. Among them, 60291 pushes 1022 and 60297 pushes 1023, the two
    // bitmap numbers that StandardBitmapOf handles outside its slot table.
    const int singles[][2] = {
        {60131, 4},    {60132, 6},    {60133, 5},     {60135, 7},    {60136, 9},    {60137, 8},
        {60139, 12},   {60140, 14},   {60141, 13},    {60142, 15},   {60143, 17},   {60144, 16},
        {60145, 18},   {60146, 20},   {60147, 19},    {60168, 2},    {60169, 0},    {60170, 3},
        {60171, 1},    {60172, 4},    {60173, 7},     {60174, 5},    {60175, 8},    {60176, 6},
        {60179, 12},   {60180, 11},   {60194, 1019},  {60200, 1013}, {60201, 1021}, {60202, 1020},
        {60223, 2},    {60224, 1},    {60225, 0},     {60239, 74},   {60271, 0},    {60272, 50},
        {60273, 40},   {60274, 57},   {60275, 65},    {60276, 24},   {60277, 73},   {60278, 13345},
        {60279, 536},  {60280, 841},  {60281, 17170}, {60282, 1073}, {60283, 296},  {60284, 1081},
        {60285, 801},  {60286, 1042}, {60289, 33},    {60291, 1022}, {60293, 93},   {60296, -1},
        {60297, 1023}, {60298, 0},    {60301, 94},    {60363, 834},
    };
    for (const auto& s : singles) Set(t, s[0], kOpConstant, s[1]);
    Range(t, 60177, 60178, 9);
    Range(t, 60186, 60193, 60);
    Range(t, 60195, 60197, 1016);
    Range(t, 60198, 60199, 1014);
    Range(t, 60226, 60235, 75);
    Range(t, 60240, 60245, 68);
    Range(t, 60250, 60251, 85);
    Range(t, 60252, 60253, 91);
    Range(t, 60254, 60255, 89);
    Range(t, 60256, 60257, 87);
    Range(t, 60258, 60270, 1000);
    Range(t, 60287, 60288, 1);

    // Entries of the stairs graphic table.
    const int stairs[][2] = {
        {60158, 0},  {60160, 0},  {60159, 1},  {60161, 2},  {60163, 2},  {60162, 3},  {60164, 4},
        {60166, 4},  {60165, 5},  {60167, 6},  {60148, 7},  {60150, 7},  {60149, 8},  {60151, 9},
        {60153, 9},  {60152, 10}, {60154, 11}, {60156, 11}, {60155, 12}, {60157, 13}, {60181, 14},
        {60182, 15}, {60183, 16}, {60184, 17}, {60185, 17},
    };
    // Only the index is fixed here. The graphic number is read from StairsGraphicTable when the
    // opcode runs, so it follows the table's current contents.
    for (const auto& s : stairs) Set(t, s[0], kOpStairs, s[1]);

    // The -1 places fall on 60100 and 60104 here, and on 60117 and 60121 in the next list, all
    // marked undefined above. Adding or removing a cell shifts the opcodes of those after it.
    Cells(t, 60097, kOpCellXY, {4, 6, 5, -1, 7, 9, 8, -1, 12, 14, 13, 15, 17, 16, 18, 20, 19});
    Cells(t, 60114, kOpCellFirstObject,
          {4, 6, 5, -1, 7, 9, 8, -1, 12, 14, 13, 15, 17, 16, 18, 20, 19});
    Cells(t, 60043, kOpCellKindData2, {4, 6, 5, 7, 9, 8, 12, 14, 13, 15, 17, 16, 18, 20, 19});
    Cells(t, 60203, kOpCellKindData1, {7, 9, 8, 12, 14, 13, 15, 17, 16, 20});
    Cells(t, 60213, kOpCellKindData0, {7, 9, 8, 12, 14, 13, 15, 17, 16});
    return t;
}

// Evaluated at compile time, so an opcode outside the table in the lists above fails the build
// instead of writing past the array.
constexpr OpTable kOpTable = BuildOpTable();

// Values are kept in 16 bits: pushing 40000 stores -25536, and code that wants the unsigned number
// must cast it back after popping. Neither Push nor Pop tests for a full or empty stack.
void Push(DisplayStack& stack, int32_t value) {
    --stack.index;
    stack.values[stack.index] = static_cast<int16_t>(value);
}

int16_t Pop(DisplayStack& stack) {
    int16_t value = stack.values[stack.index];
    ++stack.index;
    return value;
}

// Depth 0 is the top and larger depths are older values. The cast wraps the position to 0-255, so
// index 250 with depth 10 reaches entry 4; this matters because opcode 60324 takes its depth from
// the program.
int16_t& Slot(DisplayStack& stack, int depth) {
    return stack.values[static_cast<uint8_t>(stack.index + depth)];
}

// Expects an index already limited to the standard bitmap range, as GetStandardBitmap does; the
// slot lookup has no check of its own. Where there is no bitmap the result is null and, for the
// view buffer and the wall set, the size stays 0.
uint8_t* StandardBitmapOf(int32_t index, int32_t* bytes) {
    *bytes = 0;
    if (index == 1022) {
        if (d.ViewportBuffer == nullptr) return nullptr;
        *bytes = kViewportBufferBytes;
        return d.ViewportBuffer;
    }
    if (index == 1023) {
        // Graphic 41 is fetched only when the slot table exists and the graphics file has that
        // many items, so a program asking for it early gets null.
        if (!GraphicSlotTableExists() || kSeeThroughGraphic >= graphicsIndex.itemCount)
            return nullptr;
        uint8_t* bitmap = GetGraphic(kSeeThroughGraphic);
        *bytes = GetGraphicBitmapBytes(kSeeThroughGraphic);
        return bitmap;
    }
    // Several numbers can share a slot: 1001, 1002 and 1003 all lead to slot 2, while 1019 leads
    // to slot 14.
    int slot = kStandardBitmapSlot[index - kStandardBitmapFirst];
    uint8_t* bitmap = WallSetBitmaps[slot];
    if (bitmap != nullptr) *bytes = kWallSetBitmapBytes[slot];
    return bitmap;
}

// One run of a program.
class DisplayRun {
  public:
    // Keeps pointers to the words and cells without copying or checking them. The caller must keep
    // both alive for the run, and the cell array needs kViewCellCount entries because table
    // opcodes index it directly.
    DisplayRun(const uint16_t* program, int32_t wordCount, int32_t start,
               const ViewportCellDescriptor* cells, int32_t cellIndex, int32_t facing)
        : program_(program),
          wordCount_(wordCount),
          pc_(start),
          cells_(cells),
          cellIndex_(cellIndex),
          facing_(facing) {}

    DisplayRunResult Run();

  private:
    DisplayRunResult Loop();
    // Only raises a flag, which Loop tests after the current opcode returns. Code that calls Stop
    // must therefore leave by itself before using the bad value. These messages do not count
    // against the go-on budget.
    void Stop(const char* format, int32_t value) {
        ReportViewportErrorValue(format, value);
        stopped_ = true;
    }
    // Within the class, plain Push and Pop mean the data stack; they hide the free functions, so
    // work on the return stack has to say ::Push or ::Pop.
    void Push(int32_t value) { ::Push(DisplayDataStack, value); }
    int16_t Pop() { return ::Pop(DisplayDataStack); }
    bool ReadOperand(int16_t* operand);
    void Jump(bool taken);
    const ViewportCellDescriptor* CellOf(int32_t n);
    bool InRange(int32_t value, int32_t low, int32_t high);
    void Execute(uint16_t op);
    void ExecuteOther(uint16_t op);
    void Arithmetic(uint16_t op);
    void DrawBitmap(int32_t bitmap, int32_t rect);
    void DrawMirroredBitmap(int32_t bitmap, int32_t rect);
    void DrawGraphic(int32_t graphic, int32_t rect, bool mirrored);
    void DrawSeeThroughDoor();
    void DrawDoorOp(int32_t rect, int32_t kind, int32_t state, int32_t door);
    void BlitDerived(bool toDerived);
    void WallText(int32_t position, int32_t side, int32_t cell);
    void WallOrnament(int32_t position, int32_t side, int32_t cell);
    void CustomOp(uint16_t op);
    int32_t WallOrnamentCount() const;
    uint16_t PopDisplayObject();
    // Counts the pixels the run's made bitmaps and masks took; past the run's allowance the
    // run is stopped as endless.
    void ChargeMadePixels(int64_t pixels);

    const uint16_t* program_;
    int32_t wordCount_;
    // Index of the next word to read, already past the opcode being executed. A jump may leave it
    // out of range until Loop tests it.
    int32_t pc_;
    const ViewportCellDescriptor* cells_;
    int32_t cellIndex_;
    int32_t facing_;
    // Passed to DrawWallOrnament. Opcode 60238 clears it, and it stays 0 through wall ornaments
    // until the next wall text has been drawn.
    int32_t textFirst_ = 1;
    // What DrawWallOrnament returned for the last wall ornament of this run, for opcode 60236 to
    // push; 0 before the first.
    int32_t lastOrnament_ = 0;
    bool stopped_ = false;
    int64_t madePixels_ = 0;
};

// The charge comes after the bitmap is made, so the one that crosses the limit is still completed.
// A total equal to the limit is allowed.
void DisplayRun::ChargeMadePixels(int64_t pixels) {
    madePixels_ += pixels;
    if (madePixels_ > kDisplayRunMadePixelLimit) Stop(kEndlessText, pc_);
}

// On failure the run is stopped and *operand is left unset, so the result must be tested before
// the operand is used.
bool DisplayRun::ReadOperand(int16_t* operand) {
    if (pc_ < 0 || pc_ >= wordCount_) {
        Stop(kOverrunText, pc_);
        return false;
    }
    *operand = static_cast<int16_t>(program_[pc_++]);
    return true;
}

// The offset word is read even when the jump is not taken, since otherwise it would be executed as
// an instruction. Offsets count from the word after it: an opcode at 10 with -4 in word 11
// continues at 12 - 4 = 8.
void DisplayRun::Jump(bool taken) {
    int16_t offset;
    if (!ReadOperand(&offset)) return;
    if (taken) pc_ += offset;
}

// Null means the run has been stopped; callers return without pushing a result.
const ViewportCellDescriptor* DisplayRun::CellOf(int32_t n) {
    if (n < 0 || n >= kViewCellCount) {
        Stop(kRangeText, n);
        return nullptr;
    }
    return &cells_[n];
}

// Both ends are included. A failed test also stops the run, so the caller only has to return.
bool DisplayRun::InRange(int32_t value, int32_t low, int32_t high) {
    if (value >= low && value <= high) return true;
    Stop(kRangeText, value);
    return false;
}

// The low four bits of descriptor byte 10, so at most 15, and 0 when no level is current.
int32_t DisplayRun::WallOrnamentCount() const {
    return d.CurrentLevelDescriptor != nullptr ? d.CurrentLevelDescriptor[10] & 15 : 0;
}

// The two markers pass unchanged. Another value that is not a valid object index becomes kRNnul,
// so a bad reference from a program does not reach the drawing code.
uint16_t DisplayRun::PopDisplayObject() {
    uint16_t value = static_cast<uint16_t>(Pop());
    if (value == RNeof || value == kRNnul) return value;
    return IsValidIndirectIndex(value) ? value : kRNnul;
}

// Gives this run its own budget of go-on messages and then restores the previous one, so a run
// inside another does not use up the outer budget, and the uncapped -1 returns after the
// outermost.
DisplayRunResult DisplayRun::Run() {
    const int32_t outerBoxes = goOnBoxesLeft;
    goOnBoxesLeft = kDisplayRunGoOnBoxes;
    const DisplayRunResult result = Loop();
    goOnBoxesLeft = outerBoxes;
    return result;
}

DisplayRunResult DisplayRun::Loop() {
    ::Push(DisplayReturnStack, kEndMarker);
    // Counts fetched instructions, calls and returns included, though not inline operands. This
    // bounds a program that jumps back to itself for ever.
    for (int32_t words = 0; !stopped_; ++words) {
        if (words >= kDisplayRunWordLimit) {
            Stop(kEndlessText, pc_);
            break;
        }
        if (pc_ < 0 || pc_ >= wordCount_) {
            Stop(kOverrunText, pc_);
            break;
        }
        const uint16_t w = program_[pc_++];
        // A low word is the index of a subroutine. Word 120 at index 7 saves 8 as the return
        // address and continues at 120.
        if (w < kDisplayReturn) {
            ::Push(DisplayReturnStack, pc_);
            pc_ = w;
        } else if (w == kDisplayReturn) {
            // The cast restores addresses above 32767, which the 16-bit signed stack holds as
            // negative numbers.
            const uint16_t back = static_cast<uint16_t>(::Pop(DisplayReturnStack));
            if (back == kEndMarker) return kDisplayRunEnded;
            pc_ = back;
        } else if (w > kLastDisplayOpcode) {
            Stop(kUnknownOpcodeText, w);
        } else {
            Execute(w);
        }
    }
    return kDisplayRunStopped;
}

void DisplayRun::Execute(uint16_t op) {
    const OpEntry entry = kOpTable[op - kDisplayReturn];
    switch (entry.kind) {
        case kOpUndefined:
            Stop(kUnknownOpcodeText, op);
            return;
        case kOpConstant:
            Push(entry.value);
            return;
        case kOpStairs:
            Push(StairsGraphicTable[entry.value]);
            return;
        case kOpCellXY:
            // X goes first so that Y ends on top, the order in which opcodes 60005 and 60006 pop a
            // pair.
            Push(cells_[entry.value].squareX);
            Push(cells_[entry.value].squareY);
            return;
        case kOpCellFirstObject:
            Push(cells_[entry.value].firstObject);
            return;
        case kOpCellKindData0:
        case kOpCellKindData1:
        case kOpCellKindData2:
            Push(cells_[entry.value].kindData[entry.kind - kOpCellKindData0]);
            return;
        case kOpOther:
            ExecuteOther(op);
            return;
    }
}

// The top of the stack is the right-hand operand: 5 then 3 with 60327 leaves 2. Results are worked
// out in 32 bits and cut to 16 by Push, so 300 * 300 = 90000 is stored as 24464.
void DisplayRun::Arithmetic(uint16_t op) {
    const int32_t b = Pop();
    const int32_t a = Pop();
    switch (op) {
        case 60326:
            Push(a + b);
            break;
        case 60327:
            Push(a - b);
            break;
        case 60338:
            Push(a * b);
            break;
        case 60339:
            if (b == 0) {
                // pc_ has moved on by now, so the word reported is one before it, the division
                // itself.
                Stop(kDivideText, pc_ - 1);
                return;
            }
            // Rounds towards zero: -7 / 2 gives -3.
            Push(a / b);
            break;
        case 60340:
            Push(a == b);
            break;
        case 60341:
            Push(a > b);
            break;
        case 60342:
            Push(a < b);
            break;
        case 60343:
            // Compares the same 16 bits as unsigned numbers, so -1 counts as 65535 and is greater
            // than 1, unlike in 60341.
            Push(static_cast<uint16_t>(a) > static_cast<uint16_t>(b));
            break;
        case 60348:
            Push(a & b);
            break;
        case 60349:
            Push(a | b);
            break;
        case 60362: {
            // Only the low eight bits of the count are used, so -1 means 255. Counts of 32 or more
            // give 0 explicitly because C++ leaves such a shift undefined.
            const uint32_t shift = static_cast<uint32_t>(b) & 255;
            Push(shift >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(a) << shift));
            break;
        }
        default:
            break;
    }
}

// Operands come off in reverse order of pushing. They are popped into named locals, with at most
// one Pop left inside a call, because C++ does not fix the order in which arguments are evaluated.
void DisplayRun::ExecuteOther(uint16_t op) {
    switch (op) {
        // Control and stack.
        case 60016: {
            int16_t literal;
            if (ReadOperand(&literal)) Push(literal);
            return;
        }
        case 60247:
            // The condition is popped before Jump reads the offset, and is used up whether or not
            // the jump is taken.
            Jump(Pop() == 0);
            return;
        case 60248:
            Jump(Pop() != 0);
            return;
        case 60249:
            Jump(true);
            return;
        // Moves a value to the return stack, and 60358 brings it back. In between it lies above
        // the return address, so a subroutine that returns first would jump to the value.
        case 60357:
            ::Push(DisplayReturnStack, Pop());
            return;
        case 60358:
            Push(::Pop(DisplayReturnStack));
            return;
        // Swaps the top two: a b becomes b a, with the top written last.
        case 60318: {
            int16_t b = Pop();
            int16_t a = Pop();
            Push(b);
            Push(a);
            return;
        }
        case 60319:
            Pop();
            return;
        case 60320:
            Push(Slot(DisplayDataStack, 1));
            return;
        // Brings the third value to the top: a b c becomes b c a.
        case 60321: {
            int16_t c = Pop();
            int16_t b = Pop();
            int16_t a = Pop();
            Push(b);
            Push(c);
            Push(a);
            return;
        }
        case 60322:
            Push(Slot(DisplayDataStack, 0));
            return;
        case 60323:
            // Duplicates the top only if it is nonzero, so the stack depth afterwards depends on
            // the value.
            if (Slot(DisplayDataStack, 0) != 0) Push(Slot(DisplayDataStack, 0));
            return;
        case 60324: {
            // Replaces the number on top by the value at that depth, counted with the number
            // itself as depth 0: 1 fetches the value just below it.
            int16_t& top = Slot(DisplayDataStack, 0);
            top = Slot(DisplayDataStack, top);
            return;
        }
        case 60325: {
            // Takes n off, then moves the nth value to the top and shifts those above it down.
            // With n = 3, a b c becomes b c a; below 2 nothing moves. The cap of 256 is the full
            // range Slot can address.
            const int32_t n = Pop();
            if (n < 2) return;
            const int count = n > 256 ? 256 : static_cast<int>(n);
            const int16_t moved = Slot(DisplayDataStack, count - 1);
            for (int i = count - 1; i > 0; --i)
                Slot(DisplayDataStack, i) = Slot(DisplayDataStack, i - 1);
            Slot(DisplayDataStack, 0) = moved;
            return;
        }
        case 60353: {
            // Copies the top pair in order: a b becomes a b a b.
            int16_t b = Slot(DisplayDataStack, 0);
            int16_t a = Slot(DisplayDataStack, 1);
            Push(a);
            Push(b);
            return;
        }
        case 60359:
            Pop();
            Pop();
            return;

        // Arithmetic and tests.
        case 60326:
        case 60327:
        case 60338:
        case 60339:
        case 60340:
        case 60341:
        case 60342:
        case 60343:
        case 60348:
        case 60349:
        case 60362:
            Arithmetic(op);
            return;
        case 60344:
        case 60347:
            Push(Pop() == 0);
            return;
        case 60345:
            Push(Pop() < 0);
            return;
        case 60346:
            Push(Pop() > 0);
            return;
        case 60350:
            // A parity bit: level 2, facing 1, Y 4 and X 6 add up to 13 and give 1. Moving one
            // square or changing the facing by one flips it.
            Push((d.PartyLevel + facing_ + d.PartyY + d.PartyX) & 1);
            return;

        // Descriptor reads.
        case 60015: {
            const ViewportCellDescriptor* cell = CellOf(Pop());
            if (cell != nullptr) Push(cell->kindData[0]);
            return;
        }
        case 60237: {
            // The kindData index is on top and the cell below it. The result is 1 or 0, not the
            // stored value.
            const int32_t k = Pop();
            const ViewportCellDescriptor* cell = CellOf(Pop());
            if (cell != nullptr && InRange(k, 0, 2)) Push(cell->kindData[k] != 0);
            return;
        }
        case 60011: {
            const ViewportCellDescriptor* cell = CellOf(Pop());
            if (cell == nullptr) return;
            // The cell supplies the door record's index. An index outside the door records pushes
            // 0, the same answer as a door without the bit, and does not stop the run.
            const int32_t door = cell->kindData[1];
            const uint8_t* record = door >= 0 && door < RecordCountOfType(DBDoor)
                                        ? GetDoorRecordByIndex(door)
                                        : nullptr;
            Push(record != nullptr && (ReadLE16(record + 2) & kDoorHasSwitch) != 0);
            return;
        }
        case 60013:
            Push(d.SeeThroughWallCount != 0);
            return;
        case 60236:
            Push(lastOrnament_);
            return;
        case 60294:
            Push(GetViewRect(kRectSeeThroughWindow)[0]);
            return;
        case 60295:
            Push(GetViewRect(kRectSeeThroughWindow)[2]);
            return;
        case 60302:
            Push(cells_[cellIndex_].customSet);
            return;
        case 60305:
            Push(cells_[cellIndex_].cellIndex);
            return;
        case 60316: {
            const ViewportCellDescriptor* cell = CellOf(Pop());
            if (cell != nullptr) Push(cell->customSet);
            return;
        }

        // Drawing.
        case 60001:
        case 60010: {
            const int32_t rect = Pop();
            DrawBitmap(Pop(), rect);
            return;
        }
        case 60017: {
            const int32_t rect = Pop();
            DrawMirroredBitmap(Pop(), rect);
            return;
        }
        case 60019:
        case 60018: {
            const int32_t rect = Pop();
            DrawGraphic(Pop(), rect, op == 60018);
            return;
        }
        case 60002:
        case 60003: {
            const int32_t position = Pop();
            const int32_t side = Pop();
            const int32_t cell = Pop();
            if (op == 60002)
                WallText(position, side, cell);
            else
                WallOrnament(position, side, cell);
            return;
        }
        case 60238:
            textFirst_ = 0;
            return;
        case 60004: {
            // Read as unsigned, so the footprints bit does not turn the number negative and slip
            // past the count test below.
            int32_t ornament = static_cast<uint16_t>(Pop());
            const int32_t n = Pop();
            if (CellOf(n) == nullptr) return;
            const int32_t count =
                d.CurrentLevelDescriptor != nullptr ? d.CurrentLevelDescriptor[11] & 15 : 0;
            // A number above the level's count is dropped but the footprints survive: with a count
            // of 3, 0x8005 becomes 0x8000.
            if ((ornament & ~kFootprintsBit) > count) ornament &= kFootprintsBit;
            DrawFloorOrnament(ornament, FloorOrnamentPosition[n]);
            return;
        }
        case 60005: {
            const int32_t y = Pop();
            const int32_t x = Pop();
            const int32_t n = Pop();
            if (CellOf(n) == nullptr) return;
            const int32_t square = ViewSquareCode[n];
            // Cells with a code outside 3-11 draw nothing and the run continues.
            if (square >= kCeilingPitFirstSquare && square <= kCeilingPitLastSquare)
                DrawCeilingPit(square, x, y);
            return;
        }
        case 60006: {
            // Unsigned, so an order word with its top bit set is not passed on as a negative
            // number.
            const int32_t order = static_cast<uint16_t>(Pop());
            const int32_t n = Pop();
            const int32_t y = Pop();
            const int32_t x = Pop();
            const uint16_t first = PopDisplayObject();
            if (CellOf(n) == nullptr) return;
            DrawSquareContents(first, facing_, x, y, ViewSquareCode[n], order);
            return;
        }
        case 60012: {
            const int32_t variant = Pop();
            const int32_t button = Pop();
            if (InRange(variant, 0, 3) && InRange(button, 0, kDoorButtonCount))
                DrawDoorButton(button, variant);
            return;
        }
        case 60020: {
            const int32_t destination = Pop();
            const int32_t field = Pop();
            const uint8_t* fieldRect = GetViewRect(field);
            DrawTeleporterField(fieldRect, GetViewRect(destination));
            return;
        }
        case 60096: {
            const int32_t rect = Pop();
            const int32_t kind = Pop();
            const int32_t state = Pop();
            const int32_t door = Pop();
            DrawDoorOp(rect, kind, state, door);
            return;
        }
        case 60014:
            DrawSeeThroughDoor();
            return;
        case 60290: {
            const int32_t n = Pop();
            if (InRange(n, 0, kDerivedGraphicCount - 1)) EnsureExpandedGraphic(n);
            return;
        }
        case 60292:
            BlitDerived(true);
            return;
        case 60300:
            BlitDerived(false);
            return;
        case 60299: {
            const int32_t n = Pop();
            if (!InRange(n, 0, kDerivedGraphicCount - 1)) return;
            // The number goes to FreeGraphic with bit 15 set. What is pushed afterwards is the
            // standard bitmap number that stands for graphic 41.
            FreeGraphic(n | 0x8000);
            Push(kStandardBitmapLast);
            return;
        }
        default:
            CustomOp(op);
            return;
    }
}

void DisplayRun::DrawBitmap(int32_t bitmap, int32_t rect) {
    int32_t bytes;
    const uint8_t* source = GetStandardBitmap(bitmap, &bytes);
    DrawViewBitmap(source, bytes, GetViewRect(rect));
}

void DisplayRun::DrawMirroredBitmap(int32_t bitmap, int32_t rect) {
    int32_t bytes;
    const uint8_t* source = GetStandardBitmap(bitmap, &bytes);
    const uint8_t* r = GetViewRect(rect);
    // The copy size is the product of rectangle bytes 4 and 5. It must fit both the source and the
    // work buffer; otherwise nothing is drawn and the run goes on.
    const int32_t copy = r[4] * r[5];
    if (source == nullptr || d.ViewWorkBuffer == nullptr || copy > bytes ||
        copy > kViewWorkBufferBytes)
        return;
    // Mirroring is done on a copy, because the standard bitmap is shared by later draws and must
    // keep its orientation.
    std::memcpy(d.ViewWorkBuffer, source, static_cast<size_t>(copy));
    MirrorAndDrawWork(r);
}

void DisplayRun::DrawGraphic(int32_t graphic, int32_t rect, bool mirrored) {
    // With no graphics loaded the upper limit is -1, so any number stops the run.
    if (!InRange(graphic, 0, static_cast<int32_t>(graphicsIndex.itemCount) - 1)) return;
    if (mirrored)
        DrawMirroredViewGraphic(graphic, GetViewRect(rect));
    else
        DrawViewGraphic(graphic, GetViewRect(rect));
}

// The door square seen through a see-through wall: the far wall with graphic 41's window.
void DisplayRun::DrawSeeThroughDoor() {
    int32_t bytes;
    const uint8_t* wall = GetStandardBitmap(1019, &bytes);
    uint8_t* work = d.ViewWorkBuffer;
    // The copy below has a fixed length, so a shorter wall bitmap is refused rather than read past
    // its end.
    if (wall == nullptr || work == nullptr || bytes < kSeeThroughDoorBytes) return;
    std::memcpy(work, wall, kSeeThroughDoorBytes);
    int32_t windowBytes;
    const uint8_t* window = GetStandardBitmap(kStandardBitmapLast, &windowBytes);
    // The window is shifted by the difference between the left edges of two rectangles, which
    // depends on the current contents of d.Item558.
    const int32_t sourceX =
        GetViewRect(kRectSeeThroughSource)[0] - GetViewRect(kRectSeeThroughWindow)[0];
    const uint8_t* target = d.Item558 + kViewSeeThroughTarget;
    // If graphic 41 is absent or the blit would leave either buffer, the wall is still drawn,
    // without the window. The final 9 is the colour left transparent.
    if (window != nullptr &&
        BlitFits(target, sourceX, 0, 48, windowBytes, 16, kSeeThroughDoorBytes))
        BlitBitmap(window, work, target, sourceX, 0, 48, 16, 9);
    DrawViewBitmap(work, kSeeThroughDoorBytes, GetViewRect(kRectSeeThroughDoor));
}

void DisplayRun::DrawDoorOp(int32_t rect, int32_t kind, int32_t state, int32_t door) {
    // Tested apart from InRange because this message carries no value, so the flag is set here
    // instead of through Stop.
    if (kind < 0 || kind > 2) {
        ReportViewportError(kIllegalDoorText);
        stopped_ = true;
        return;
    }
    if (!InRange(rect, kFirstDoorRect, kLastDoorRect) || !InRange(state, 0, kDoorStates - 1))
        return;
    // A state of 0 is drawn without checking the door index, so a program may pass one that names
    // no record there.
    if (state != 0 && !InRange(door, 0, RecordCountOfType(DBDoor) - 1)) return;
    const uint16_t graphics[2] = {DoorGraphicTable[0][kind], DoorGraphicTable[1][kind]};
    DrawDoor(door, state, graphics, kDoorByteCount[kind], kDoorOrnamentKind[kind], rect);
    // Programs get a 0 after a drawn door; the early returns above push nothing, but they have
    // also stopped the run.
    Push(0);
}

// 60292 (a standard bitmap into a derived graphic) and 60300 (the other way).
void DisplayRun::BlitDerived(bool toDerived) {
    const int32_t transparent = Pop();
    const int32_t destinationByteWidth = Pop();
    const int32_t sourceByteWidth = Pop();
    const int32_t sourceY = Pop();
    const int32_t sourceX = Pop();
    const int32_t rect = Pop();
    int32_t derived, bitmap;
    // The destination is on top of the source in both directions, so the two numbers swap places:
    // 60292 pops the derived graphic first, 60300 the standard bitmap.
    if (toDerived) {
        derived = Pop();
        bitmap = Pop();
    } else {
        bitmap = Pop();
        derived = Pop();
    }
    // Colours are 0-15; -1 matches none of them.
    if (!InRange(transparent, -1, 15) || !InRange(derived, 0, kDerivedGraphicCount - 1)) return;
    int32_t bitmapBytes;
    uint8_t* standard = GetStandardBitmap(bitmap, &bitmapBytes);
    const uint8_t* r = GetViewRect(rect);
    const int32_t derivedBytes = GetExpandedGraphicBytes(derived);
    // A missing bitmap or a derived graphic of size 0 skips the blit without stopping the run.
    if (standard == nullptr || derivedBytes == 0) return;
    uint8_t* expanded = GetExpandedGraphic(derived);
    const uint8_t* source = toDerived ? standard : expanded;
    uint8_t* destination = toDerived ? expanded : standard;
    const int32_t sourceBytes = toDerived ? bitmapBytes : derivedBytes;
    const int32_t destinationBytes = toDerived ? derivedBytes : bitmapBytes;
    // All coordinates and widths come from the program, so both buffers are checked before any
    // pixel is written.
    if (!BlitFits(r, sourceX, sourceY, sourceByteWidth, sourceBytes, destinationByteWidth,
                  destinationBytes))
        return;
    BlitBitmap(source, destination, r, sourceX, sourceY, sourceByteWidth, destinationByteWidth,
               transparent);
}

void DisplayRun::WallText(int32_t position, int32_t side, int32_t cell) {
    const ViewportCellDescriptor* c = CellOf(cell);
    if (c == nullptr || !InRange(side, 0, kWallSides - 1) ||
        !InRange(position, 0, kWallPositions - 1))
        return;
    // One more than the level's ornament count selects the text: with 5 ornaments, 6 is passed
    // along with the text of the chosen side.
    DrawWallOrnament(WallOrnamentCount() + 1, position, c->wallTexts[side], 0, textFirst_);
    textFirst_ = 1;
}

void DisplayRun::WallOrnament(int32_t position, int32_t side, int32_t cell) {
    const ViewportCellDescriptor* c = CellOf(cell);
    if (c == nullptr || !InRange(side, 0, kWallSides - 1) ||
        !InRange(position, 0, kWallPositions - 1))
        return;
    int32_t ornament = c->kindData[side];
    // An ornament the level does not have is drawn as number 0 rather than stopping the run, so
    // the draw call and its result still take place.
    if (ornament < 0 || ornament > WallOrnamentCount()) ornament = 0;
    lastOrnament_ = static_cast<int16_t>(
        DrawWallOrnament(ornament, position, RNeof, c->mirrorPortrait, textFirst_));
}

void DisplayRun::CustomOp(uint16_t op) {
    switch (op) {
        case 60303:
        case 60304:
        case 60310:
        case 60311:
        case 60312:
        case 60313:
        case 60314:
        case 60315: {
            // Field numbers do not follow opcode order: 60310-60312 read words 0-2, 60303 reads 3,
            // 60313-60315 read 4-6 and 60304 reads 7. For example, 60313 - 60309 = 4.
            int32_t k = 0;
            switch (op) {
                case 60303:
                    k = 3;
                    break;
                case 60304:
                    k = 7;
                    break;
                default:
                    k = op <= 60312 ? op - 60310 : op - 60309;
                    break;
            }
            Push(GetViewDescriptorWord(Pop(), k));
            return;
        }
        case 60308: {
            const int32_t k = Pop();
            Push(GetViewDescriptorListEntry(Pop(), k));
            return;
        }
        case 60306: {
            const int32_t part = Pop();
            const int32_t item = Pop();
            MaskedBlitToView(item, part, Pop());
            return;
        }
        case 60307: {
            const int32_t position = Pop();
            const int32_t part = Pop();
            DrawSpriteToView(Pop(), part, position);
            return;
        }
        case 60317: {
            const int32_t part = Pop();
            const int32_t item = Pop();
            const int32_t target = Pop();
            ChargeMadePixels(CreateAffineBitmap(target, Pop(), item, part));
            return;
        }
        case 60351: {
            const int32_t part = Pop();
            const int32_t item = Pop();
            int32_t affine[6];
            // Filled from the end because the last value pushed is on top; affine[0] is the one
            // pushed first. The header and the 60361 parameters are read the same way.
            for (int i = 5; i >= 0; --i) affine[i] = Pop();
            int32_t header[6];
            for (int i = 5; i >= 0; --i) header[i] = Pop();
            const int32_t sourcePart = Pop();
            const int32_t sourceItem = Pop();
            const int32_t width = header[4];
            // A width of 0 or one that is not a multiple of 16 makes no mask. All operands are
            // already popped by then, so the stack stays balanced and the run goes on.
            if (width != 0 && width % 16 == 0)
                ChargeMadePixels(
                    CreateVirtualMask(item, part, header, affine, sourceItem, sourcePart));
            return;
        }
        case 60361: {
            const int32_t part = Pop();
            const int32_t item = Pop();
            int32_t params[12];
            for (int i = 11; i >= 0; --i) params[i] = Pop();
            const int32_t width = params[10];
            if (width > 0 && width % 16 == 0) CreateVirtualAffineMask(item, part, params);
            return;
        }
        case 60352: {
            const int32_t part = Pop();
            int32_t bytes;
            // Pushes 1 when the part is missing. A program can test this before 60356, which
            // pushes six words for a part it finds and none otherwise.
            Push(GetContainerPart(Pop(), part, &bytes) == nullptr);
            return;
        }
        case 60356: {
            const int32_t part = Pop();
            int32_t bytes;
            const uint8_t* header = GetContainerPart(Pop(), part, &bytes);
            if (header == nullptr || bytes < 12) return;
            // The header's sixth word ends on top. The 12 bytes required above are these six
            // 16-bit words.
            for (int i = 0; i < 6; ++i) Push(ReadLE16(header + 2 * i));
            return;
        }
        case 60360: {
            int32_t size;
            const uint8_t* data = GetContainerItemData(Pop(), &size);
            const int32_t width =
                data != nullptr && size >= 4 ? static_cast<int32_t>(ReadLE32(data)) : 0;
            // Width first, then height on top. The data is a 4-byte width followed by pixels at
            // two to a byte: width 32 and size 516 give 512 * 2 / 32 = 32 rows. Missing or short
            // data pushes 0 twice.
            Push(width);
            Push(width > 0 ? static_cast<int32_t>(static_cast<uint32_t>(size - 4) * 2 /
                                                  static_cast<uint32_t>(width))
                           : 0);
            return;
        }
        default:
            Stop(kUnknownOpcodeText, op);
            return;
    }
}

}  // namespace

// Checks what DisplayRun assumes. The start index is not checked here, since Loop tests it before
// the first fetch.
DisplayRunResult RunDisplayProgram(const uint16_t* program, int32_t wordCount, int32_t start,
                                   const ViewportCellDescriptor* cells, int32_t cellIndex,
                                   int32_t facing) {
    if (program == nullptr || cells == nullptr || cellIndex < 0 || cellIndex >= kViewCellCount ||
        wordCount <= 0) {
        ReportViewportErrorValue(kOverrunText, start);
        return kDisplayRunStopped;
    }
    DisplayRun run(program, wordCount, start, cells, cellIndex, facing);
    return run.Run();
}

int32_t CustomProgramStart(const uint16_t* block, int32_t wordCount, int32_t cell, int32_t type) {
    if (block == nullptr || wordCount < 1 || cell < 0 || cell >= kViewCellCount || type < 0 ||
        type >= kProgramTypeCount)
        return -1;
    // Word 0 of the block locates a table of start indexes with eight entries per cell: with 1
    // there, cell 4 and type 2 use entry 1 + 2 + 32 = 35.
    const int32_t at = block[0] + type + 8 * cell;
    if (at >= wordCount) return -1;
    return block[at];
}

DisplayRunResult RunViewCellProgram(const ViewportCellDescriptor* cells, int32_t cellIndex,
                                    int32_t facing) {
    if (cells == nullptr || cellIndex < 0 || cellIndex >= kViewCellCount) return kDisplayRunStopped;
    const ViewportCellDescriptor& cell = cells[cellIndex];
    // A cell whose type names no program has nothing to draw, so this counts as a normal end.
    if (cell.programType < 0 || cell.programType >= kProgramTypeCount) return kDisplayRunEnded;
    if (cell.customSet != 0) {
        int32_t words;
        const uint16_t* block = GetCustomDisplayProgram(cell.customSet, &words);
        // A custom set without a program block is passed over without a message, while a block too
        // short for its table entry is reported and stops.
        if (block == nullptr) return kDisplayRunEnded;
        const int32_t start = CustomProgramStart(block, words, cellIndex, cell.programType);
        if (start < 0) {
            ReportViewportErrorValue(kOverrunText, start);
            return kDisplayRunStopped;
        }
        // The whole block is passed, not the part from start on, so subroutine addresses in a
        // custom program count from the block's first word.
        return RunDisplayProgram(block, words, start, cells, cellIndex, facing);
    }
    const DisplayProgram& program =
        BuiltInDisplayPrograms[BuiltInProgramChoice[cellIndex][cell.programType]];
    return RunDisplayProgram(program.words, program.wordCount, 0, cells, cellIndex, facing);
}

// An unknown number is reported within the budget and replaced by 1018, but the result can still
// be null when the bitmap is not loaded. The size is optional: bytes may be null.
uint8_t* GetStandardBitmap(int32_t index, int32_t* bytes) {
    int32_t size = 0;
    if (index < kStandardBitmapFirst || index > kStandardBitmapLast) {
        ReportGoOnError(kUnknownBitmapText, index);
        index = kFallbackBitmap;
    }
    uint8_t* bitmap = StandardBitmapOf(index, &size);
    if (bytes != nullptr) *bytes = size;
    return bitmap;
}

const uint8_t* GetViewRect(int32_t index) {
    // The negative test catches index 84, which lies inside the table but has no rectangle.
    if (index < 0 || index >= kViewRectCount || ViewRectOffsets[index] < 0) {
        ReportGoOnError(kUnknownRectText, index);
        index = kFallbackRect;
    }
    // 4712 is the largest offset in ViewRectOffsets; a larger one added there has to be put here
    // too.
    static_assert(4712 + kViewRectBytes <= kItem558Bytes, "the view rectangles lie in d.Item558");
    return d.Item558 + ViewRectOffsets[index];
}

// Only shows the box; stopping a run is left to the caller.
void ReportViewportError(const char* text) {
    ShowMessageBox(text, kViewportErrorCaption, MB_FLAG_OK);
}

void ReportViewportErrorValue(const char* format, int32_t value) {
    char text[128];
    // The size limit cuts a longer text and keeps it terminated.
    std::snprintf(text, sizeof text, format, value);
    ReportViewportError(text);
}
