/*
 * Each call runs the game's own window routine, then reads the window and its message record from
 * guest memory and brings the host window into line with them. The message id picks a text key
 * from a table built at compile time; ids outside the table leave the host window closed.
 * ShownGameMessage carries the mirrored record index from call to call, which is how a change of
 * message is noticed. Button and text positions are converted from the game's coordinates to host
 * anchors on every call, because the placement, the aspect ratio and the stretch can change while
 * the window is up.
 */
#include "patches/game_message_mirror.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/process_state.h"
#include "gpu/aspect_ratio.h"
#include "locale/locale.h"
#include "locale/unlock_message_keys.h"
#include "patches/cutscene_rate.h"
#include "patches/game_menu_flags.h"
#include "patches/world_stretch.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"
#include "ui/message_window.h"

using namespace game_message;

namespace {

constexpr float kDesignAspect = 4.0f / 3.0f;
// The game's mode word while its menus show.
constexpr int32_t kMenuGameMode = -1;

// The unlock messages: two unlocked modes, then the weapon levels, in the
// order of kUnlockMessageKeys.
constexpr uint32_t kUnlockMessageIds[] = {5524, 5526, 5550, 5551, 5552, 5553, 5554, 5555, 5556, 5557, 5558, 5559, 5560};
// MakeTable pairs the two arrays by index, so a message id added without its key has to fail the
// build here.
static_assert(std::size(kUnlockMessageIds) == std::size(kUnlockMessageKeys));

constexpr GameMessageTextRow kFixedRows[] = {
    {6068, "Title_Message_CreateSave"},
    {6069, "Title_Message_OverwriteSave"},
    {6070, "Title_Message_CreateSaveFailed"},
    {6073, "Title_Message_SaveDamaged"},
    {6076, "Title_Message_SaveDamaged"},
    {6066, "Title_Message_SaveDamagedNoA"},
    {6074, "Title_Message_SaveFailed"},
    {6081, "Title_Message_CreateSave"},
    {6090, "Title_Message_LoadSave"},
    {6091, "Legacy_Options_Message_OverwriteSave"},
    {5490, "Title_Message_ContinueWithoutSave"},
    {5520, "Legacy_Options_Message_LoadSaveOK"},
    {5493, "Pause_Message_Restart"},
    {5523, "Pause_Message_Quit"},
};
constexpr size_t kRowCount = std::size(kFixedRows) + std::size(kUnlockMessageIds);
static_assert(kRowCount == 27);

// The fixed rows fill places 0 to 13 and the unlock rows 14 to 26; unlock index 2, for example,
// puts id 5550 in row 16.
constexpr std::array<GameMessageTextRow, kRowCount> MakeTable() {
    std::array<GameMessageTextRow, kRowCount> rows {};
    size_t at = 0;
    for (const GameMessageTextRow& row : kFixedRows) rows[at++] = row;
    for (size_t i = 0; i < std::size(kUnlockMessageIds); ++i)
        rows[at++] = {kUnlockMessageIds[i], kUnlockMessageKeys[i]};
    return rows;
}
constexpr std::array<GameMessageTextRow, kRowCount> kTable = MakeTable();

bool HostWindowOpen() {
    return MessageWindow::State.Visible.load();
}

void CloseHostWindow() {
    if (HostWindowOpen()) MessageWindow::Close();
}

// An id without a host label shows as its decimal digits, so the label list keeps one entry per
// button and stays in step with the anchors.
std::string ButtonLabel(uint32_t id) {
    switch (id) {
    case kButtonYes: return Localise("Common_Yes");
    case kButtonNo: return Localise("Common_No");
    case kButtonOk: return Localise("Common_Ok");
    }
    return std::to_string(id);
}

// The game's vertical centring of the text: 0.5 - the centre of the first
// element of the window's layout, 0 without one.
float TextCentring(const uint8_t* base, uint32_t window) {
    const uint32_t layout = GuestLoad<uint32_t>(base, GuestOffset(window, kWindowLayout));
    if (layout == 0 || GuestLoad<uint32_t>(base, GuestOffset(layout, 4)) == 0) return 0;
    const uint32_t elements = GuestLoad<uint32_t>(base, GuestOffset(window, kWindowElements));
    // The slots lie at +4, +12 and so on up to +76. The first one that is not null decides: a
    // centre of 0.3 gives 0.2.
    for (uint32_t k = 0; k < kElementSlots; ++k) {
        const uint32_t element =
            GuestLoad<uint32_t>(base, GuestOffset(elements, kElementSlotFirst + kElementSlotStride * k));
        if (element != 0) return 0.5f - GuestLoad<float>(base, GuestOffset(element, kElementCentre));
    }
    return 0;
}

// Whether the menu stretch of the 3D view covers the window (then its
// positions are taken as they are and the stretch's direction and factor are
// stored); otherwise the caller squeezes them about the centre.
bool WorldStretchApplies() {
    const float aspect = AspectParams::aspectRatio;
    if (AspectExemptA || AspectExemptB || AspectExemptC || GuestFrameGameMode.load() != kMenuGameMode ||
        CutsceneActive.load() || !(aspect > 0))
        return false;
    // At 16:9 the stretch is horizontal with factor 1.333; at 5:4 it is vertical with factor
    // 1.067. When the function returns false, WorldStretch keeps its former values.
    WorldStretch.horizontal = aspect > kDesignAspect;
    WorldStretch.factor = WorldStretch.horizontal ? aspect / kDesignAspect : kDesignAspect / aspect;
    return true;
}

// Without the stretch, the distance from the centre is scaled: x 0.9 with a horizontal factor of
// 0.75 becomes 0.8, while 0.5 stays put.
MessageWindowAnchor Placed(float x, float y, bool stretched) {
    if (stretched) return {x, y};
    return {0.5f + (x - 0.5f) * AspectParams::horizontalFactor, 0.5f + (y - 0.5f) * AspectParams::verticalFactor};
}

} // namespace

std::span<const GameMessageTextRow> GameMessageTextTable() {
    return kTable;
}

const GameMessageTextRow* LookupGameMessageKey(uint32_t id) {
    for (const GameMessageTextRow& row : kTable)
        if (row.id == id) return &row;
    return nullptr;
}

void MirrorGameMessageWindow(X86Context& ctx, uint8_t* base) {
    // Taken before the game routine runs, since that routine is free to change ecx.
    const uint32_t window = ctx.ecx;
    sub_0x002A5DD0(ctx, base);

    const int32_t index = GuestLoad<int32_t>(base, GuestOffset(window, kWindowIndex));
    const uint32_t record = kRecords + kRecordSize * static_cast<uint32_t>(index);
    // A negative index is never used to read a record: the test comes before the load. Index 2
    // reads its id at 0x0047AB50.
    const GameMessageTextRow* row = index >= 0 ? LookupGameMessageKey(GuestLoad<uint32_t>(base, record)) : nullptr;
    // A change from one listed message to another closes the old window and goes on with the new
    // one in the same call. A message that is not listed closes it and ends here.
    if (!row || index != ShownGameMessage) {
        if (ShownGameMessage >= 0) {
            CloseHostWindow();
            ShownGameMessage = GameMessageResult = -1;
        }
        if (!row) return;
        ShownGameMessage = index;
    }
    // Written as a negation so that a value that is not a number also counts as not fully open.
    // ShownGameMessage is kept, so the same message can open again later.
    if (!(GuestLoad<float>(base, GuestOffset(window, kWindowOpening)) >= 1.0f)) {
        CloseHostWindow();
        return;
    }

    // A record claiming more buttons than it holds uses the five it has.
    const uint32_t count = std::min(GuestLoad<uint32_t>(base, GuestOffset(record, kRecordButtonCount)), kMaxButtons);
    std::vector<std::string> labels;
    for (uint32_t j = 0; j < count; ++j)
        labels.push_back(ButtonLabel(GuestLoad<uint32_t>(base, GuestOffset(record, kRecordButtonIds + 4 * j))));
    // With no buttons there is still one slot; otherwise the upper bound of the clamp would be -1,
    // below its lower bound. Three buttons and a cursor of 7 select 2.
    const int slots = count >= 2 ? static_cast<int>(count) : 1;
    const int selection = std::clamp(GuestLoad<int32_t>(base, GuestOffset(window, kWindowCursor)), 0, slots - 1);
    MessageWindow::Open(Localise(row->key), &GameMessageResult, labels, selection, slots - 1, true, true, 0);
    MessageWindow::State.Selection = selection;

    const float x = GuestLoad<float>(base, kWindowX), y = GuestLoad<float>(base, kWindowY);
    const float textX = GuestLoad<float>(base, kTextX), textY = GuestLoad<float>(base, kTextY);
    const float screen = GuestLoad<float>(base, kScreenScale), top = GuestLoad<float>(base, kButtonTop);
    const float ty = y + GuestLoad<float>(base, kCentreScale) * TextCentring(base, window);
    // The row is chosen by button count: two buttons read the first x at 0x0047B618 and the step
    // at 0x0047B61C.
    const float firstX = GuestLoad<float>(base, kButtonRows + 8 * count);
    const float stepX = GuestLoad<float>(base, kButtonRows + 8 * count + 4);

    std::vector<MessageWindowAnchor> buttons;
    const bool buttonsStretched = WorldStretchApplies();
    for (uint32_t j = 0; j < count; ++j)
        buttons.push_back(Placed(screen * (x + firstX + j * stepX) / kDesignAspect, top - ty + 1, buttonsStretched));
    const bool textStretched = WorldStretchApplies();
    // Dividing by 4/3 turns the game's x into a fraction of the width, and 1 - y turns the
    // vertical axis over: a sum of 0.7 becomes 0.3.
    MessageWindow::State.TextAnchor = Placed(screen * (x + textX) / kDesignAspect, 1 - (ty + textY), textStretched);
    MessageWindow::State.ButtonAnchors = std::move(buttons);
    MessageWindow::State.CustomLayout = true;
}

TW_GUEST_FUNCTION(0x002A5DD0, MirrorGameMessageWindow)
