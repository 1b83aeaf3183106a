// The mirror of the game's message windows in the host message window: the
// game's save messages, pause confirmations and unlock messages are shown
// with the host's localised texts at the game window's place, while the game
// keeps the window's input. The game draws no text for these messages (its
// text routine asks LookupGameMessageKey and leaves early).
//
// Game-loop thread, inside the game's frame; no locks.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/x86_context.h"

namespace game_message {
// The game's message records: 36 bytes each, the message id at +0, the
// button count at +4 and up to five button ids from +16.
constexpr uint32_t kRecords = 0x0047AB08;
constexpr uint32_t kRecordSize = 36;
constexpr uint32_t kRecordButtonCount = 4;
constexpr uint32_t kRecordButtonIds = 16;
// A record has room for five button ids; the word after them is the next
// record's message id.
constexpr uint32_t kMaxButtons = 5;
// Per button count n, {f32 first x, f32 x step} at kButtonRows + 8 n.
constexpr uint32_t kButtonRows = 0x0047B608;
// The message window object (ecx of 0x2A5DD0): the message index (s32,
// negative: none) at +12, the game's cursor (s32) at +16, the opening
// progress (f32, 1 when fully open) at +24; the layout words at +0 and +4.
constexpr uint32_t kWindowIndex = 12;
constexpr uint32_t kWindowCursor = 16;
constexpr uint32_t kWindowOpening = 24;
constexpr uint32_t kWindowElements = 0;
constexpr uint32_t kWindowLayout = 4;
// The layout's element list: ten words at +4, 8 bytes apart; an element's
// f32 at +8 is its vertical centre.
constexpr uint32_t kElementSlots = 10;
constexpr uint32_t kElementSlotFirst = 4;
constexpr uint32_t kElementSlotStride = 8;
constexpr uint32_t kElementCentre = 8;
// The window's placement (guest f32 values).
constexpr uint32_t kWindowX = 0x00529BE4;
constexpr uint32_t kWindowY = 0x00529BE8;
constexpr uint32_t kTextX = 0x00529BEC;
constexpr uint32_t kTextY = 0x00529BF0;
constexpr uint32_t kScreenScale = 0x0042A9B4;
constexpr uint32_t kButtonTop = 0x0042BD24;
constexpr uint32_t kCentreScale = 0x0047AB04;
// The game's button ids with host labels.
constexpr uint32_t kButtonYes = 6047;
constexpr uint32_t kButtonNo = 6048;
constexpr uint32_t kButtonOk = 6049;
} // namespace game_message

// A game message the host shows in its own window, and its text key.
struct GameMessageTextRow {
    uint64_t id;
    const char* key;
};

// Every game message the host shows (27 rows).
std::span<const GameMessageTextRow> GameMessageTextTable();

// The row of game message `id`, or null when the host does not show it.
// Called by the game's message text routine (0x2A6020, compiled in) with the
// current message's id; on a row it sets MessageTextSkipped and leaves. Any
// thread (reads constant data).
const GameMessageTextRow* LookupGameMessageKey(uint32_t id);

// 0x2A5DD0, wrapper (ecx: the game's message window): runs the game routine,
// then mirrors the window: opens the host window (embedded, input left to
// the game) with the message's text and button labels once the game window
// is fully open, follows the game's cursor every frame, places the text and
// buttons where the game draws them and closes the host window when the game
// window starts closing, changes message or goes. Guest-call shape.
void MirrorGameMessageWindow(X86Context& ctx, uint8_t* base);
