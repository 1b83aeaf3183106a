#include "guest/demo_title_menu.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/log.h"
#include "guest/demo_layout.h"
#include "guest/demo_sound.h"
#include "guest/guest_call_site.h"
#include "guest/stand_in.h"
#include "patches/game_entries.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"
#include "ui/game_controller_record.h"

namespace {

// The title word's value while the title menu shows.
constexpr uint32_t kTitleWordShown = 1;
// The options state word: 1 once the game's options screen has opened, 5
// when the host's options menu has left.
constexpr uint32_t kOptionsScreenOpen = 1;
constexpr uint32_t kOptionsLeaving = 5;
constexpr uint32_t kTitleWordOffset = 32;
constexpr uint32_t kStateObjectOffset = 4;
constexpr uint32_t kTitleWord = demo::kTitleMenuObject + kTitleWordOffset;

// The words as last seen, and whether the menu has left.
struct TitleWords {
    uint32_t state = 0;
    uint32_t title = kTitleWordShown;
    bool left = false;
};
TitleWords gWords;

// The title screen: whether its update ran in the last frame.
bool gTitleScreenRan = true;

// The sound test's tracks: the ones the game record marks as unlocked (in
// both mask words), their titles in the text table (UTF-16; one beyond the
// basic plane, one of control codes only, which the menu passes over for
// the file name) and their file names, whose number is the tone's pitch in
// Hz. Tracks without a title are named by their file name.
struct DemoTrack {
    uint32_t index;
    std::u16string_view title; // empty: no entry in the text table
    std::string_view fileName;
};
constexpr DemoTrack kDemoTracks[] = {
    {0, u"Opening Theme", "opening_523.xma"},
    {3, u"", "forest_659.xma"},
    {17, u"Star \U0001D11E Road", "star_784.xma"},
    {31, u"\x01\x0A\x1F", "caves_311.xma"},
    {32, u"Harbour", "harbour_415.xma"},
    {45, u"Sky Fortress", "sky_932.xma"},
    {54, u"", "ending_1175"},
};
// Harbour's first entry in the table is an empty text: the menu takes the
// first entry of a track that gives a name.
constexpr uint32_t kHarbour = 32;

// The music manager's argument that stops the music (0 makes ready for a track).
constexpr uint32_t kMusicStop = 3;

// Lays out the sound test's game data: the mask, the chain to the text table,
// the table with its texts, the file-name table with its names.
void LayOutSoundTest(uint8_t* base) {
    GuestStore<uint32_t>(base, demo::kGameRecordWord, demo::kGameRecord);
    GuestStore<uint32_t>(base, demo::kTrackMask, 0);
    GuestStore<uint32_t>(base, demo::kTrackMask + 4, 0);
    GuestStore<uint32_t>(base, demo::kTextTableWord, demo::kTextChainA);
    GuestStore<uint32_t>(base, demo::kTextChainA, demo::kTextChainB);
    GuestStore<uint32_t>(base, demo::kTextChainB + demo::kTextTableOffset, demo::kTextTable);
    uint32_t text = demo::kTrackTitles, name = demo::kTrackFileNames, entries = 0;
    auto addEntry = [&](uint32_t id, std::u16string_view title) {
        const uint32_t entry = demo::kTextTable + 4 + demo::kTextEntrySize * entries++;
        std::memset(base + entry, 0, demo::kTextEntrySize);
        GuestStore<uint32_t>(base, entry, text);
        GuestStore<uint32_t>(base, entry + 4, id);
        for (char16_t unit : title) GuestStore<uint16_t>(base, text, unit), text += 2;
        GuestStore<uint16_t>(base, text, 0);
        text += 2;
    };
    for (const DemoTrack& track : kDemoTracks) {
        const uint32_t word = demo::kTrackMask + (track.index < 32 ? 0 : 4);
        GuestStore<uint32_t>(base, word, GuestLoad<uint32_t>(base, word) | 1u << (track.index % 32));
        const uint32_t id = demo::kTrackTitleIdBase + demo::kTrackTitleIdStep * track.index;
        if (track.index == kHarbour) addEntry(id, u"");
        if (!track.title.empty()) addEntry(id, track.title);
        GuestStore<uint32_t>(base, demo::kTrackNameTable + 4 * track.index, name);
        std::memcpy(base + name, track.fileName.data(), track.fileName.size());
        base[name + track.fileName.size()] = 0;
        name += static_cast<uint32_t>(track.fileName.size()) + 1;
    }
    GuestStore<uint32_t>(base, demo::kTextTable, entries);
    LogInfo("Demo", "Sound test: {} tracks unlocked, {} titles", std::size(kDemoTracks), entries);
}

// The pitch a track's file name gives: the number after its last "_".
double TrackPitch(const std::string& fileName) {
    const size_t underscore = fileName.rfind('_');
    return underscore == std::string::npos ? 0 : std::strtod(fileName.c_str() + underscore + 1, nullptr);
}

// Calls a title routine this-call on `object`, as the game's code does.
void CallTitleRoutine(X86Context& ctx, uint8_t* base, uint32_t routine, uint32_t object) {
    ctx.ecx = object;
    CallGuestFromGuest(ctx, base, routine, {}, GuestConvention::Stdcall);
}

} // namespace

void StartDemoTitleMenu(uint8_t* base) {
    GuestStore<uint32_t>(base, kTitleWord, kTitleWordShown);
    GuestStore<uint32_t>(base, demo::kTitleOptionsEntryObject + kStateObjectOffset, demo::kTitleOptionsState);
    GuestStore<uint32_t>(base, demo::kTitleOptionsState, 0);
    LayOutSoundTest(base);
    gWords = {};
    LogInfo("Demo", "Title menu: options state {}, title menu word {}", gWords.state, gWords.title);
}

void StartDemoTitleScreen(uint8_t* base) {
    GuestStore<uint32_t>(base, kTitleWord, kTitleWordShown);
    GuestStore<uint32_t>(base, demo::kTitleScreenRuns, 0);
    GuestStore<uint32_t>(base, demo::kTitleStartPressed, 0);
    gTitleScreenRan = true;
    LogInfo("Demo", "Title screen up");
}

bool StepDemoTitleScreen(X86Context& ctx, uint8_t* base) {
    const uint32_t runs = GuestLoad<uint32_t>(base, demo::kTitleScreenRuns);
    CallTitleRoutine(ctx, base, demo::kTitleScreenUpdate, demo::kTitleScreenObject);
    const bool ran = GuestLoad<uint32_t>(base, demo::kTitleScreenRuns) != runs;
    if (ran != gTitleScreenRan) LogInfo("Demo", "Title screen {}", ran ? "resumed" : "paused");
    gTitleScreenRan = ran;
    if (GuestLoad<uint32_t>(base, demo::kTitleStartPressed) == 0) return false;
    LogInfo("Demo", "Title screen: Start pressed");
    return true;
}

bool StepDemoTitleMenu(X86Context& ctx, uint8_t* base) {
    CallTitleRoutine(ctx, base, demo::kTitleMenuRoutine, demo::kTitleMenuObject);
    CallTitleRoutine(ctx, base, demo::kTitleOptionsEntry, demo::kTitleOptionsEntryObject);
    const uint32_t state = GuestLoad<uint32_t>(base, demo::kTitleOptionsState);
    const uint32_t title = GuestLoad<uint32_t>(base, kTitleWord);
    if (state != gWords.state) LogInfo("Demo", "Title options state {}", state);
    if (title != gWords.title) LogInfo("Demo", "Title menu word {}", title);
    gWords.state = state;
    gWords.title = title;
    gWords.left = gWords.left || state == kOptionsLeaving;
    if (!gWords.left || title != 0) return false;
    LogInfo("Demo", "Title menu finished");
    return true;
}

// The game's title menu routine: this-call, no stack arguments. The demo's
// title has nothing of its own to do.
void sub_0x0028E770(X86Context& ctx, uint8_t*) {
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x0028E770, sub_0x0028E770)

// The game's options screen (this-call on the options state object, no stack
// arguments): opening it moves the state word off 0. The host's options menu
// takes its place, so the screen itself is never drawn; its runs are counted.
void sub_0x0028F6A0(X86Context& ctx, uint8_t* base) {
    GuestStore<uint32_t>(base, demo::kTitleOptionsScreenRuns,
                         GuestLoad<uint32_t>(base, demo::kTitleOptionsScreenRuns) + 1);
    if (GuestLoad<uint32_t>(base, ctx.ecx) == 0) GuestStore<uint32_t>(base, ctx.ecx, kOptionsScreenOpen);
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x0028F6A0, sub_0x0028F6A0)

// The game's music manager routine (this-call on the manager, one stack
// argument): 3 stops the music, 0 makes ready for a new track; either way
// the demo's music (its ring and the track tone) stops. Recorded as the
// stand-ins are.
void sub_0x0028D8B0(X86Context& ctx, uint8_t* base) {
    const uint32_t mode = GuestArg(ctx, base, 0);
    RecordStandInCall(demo::kMusicManagerRoutine, ctx, base, 0);
    StopDemoMusic(ctx, base);
    LogInfo("Demo", "Music manager 0x{:08X}: {}", ctx.ecx, mode == kMusicStop ? "music stopped" : "ready for a track");
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x0028D8B0, sub_0x0028D8B0)

// The game's track start (this-call on the sound system, one stack argument:
// the track's file name): plays the track, here a tone whose pitch the name
// gives. Recorded as the stand-ins are.
void sub_0x0025BE10(X86Context& ctx, uint8_t* base) {
    const uint32_t address = GuestArg(ctx, base, 0);
    RecordStandInCall(demo::kTrackStartRoutine, ctx, base, 0);
    std::string name;
    for (uint32_t at = address; address && base[at] != 0 && name.size() < 256; ++at) name += char(base[at]);
    LogInfo("Demo", "Track {} started on the sound system at 0x{:08X}", name, ctx.ecx);
    if (const double pitch = TrackPitch(name); pitch > 0) PlayDemoTrackTone(ctx, base, pitch);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x0025BE10, sub_0x0025BE10)

// The game's title screen update: this-call on the title screen object, no
// stack arguments. It runs the title menu and asks the title's input query
// where the game does, with the host's prompt test compiled into that call
// site: while it holds the call is skipped and the answer is false.
void sub_0x00292CF0(X86Context& ctx, uint8_t* base) {
    GuestStore<uint32_t>(base, demo::kTitleScreenRuns, GuestLoad<uint32_t>(base, demo::kTitleScreenRuns) + 1);
    const uint32_t screen = ctx.ecx;
    CallTitleRoutine(ctx, base, demo::kTitleMenuRoutine, demo::kTitleMenuObject);
    const bool start =
        !TitleInputBlocked() &&
        (CallGuestFromGuest(ctx, base, demo::kTitleInputQuery, {}, GuestConvention::Stdcall) & 0xFF) != 0;
    if (start) GuestStore<uint32_t>(base, demo::kTitleStartPressed, 1);
    ctx.ecx = screen;
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x00292CF0, sub_0x00292CF0)

// The game's title input query: whether Start was newly pressed on the first
// controller record (al), no arguments. Recorded as the stand-ins are.
void sub_0x00017ED0(X86Context& ctx, uint8_t* base) {
    const uint32_t pressed = GuestLoad<uint32_t>(base, GameControllerRecordAddress(0) + kRecordButtonsPressed);
    const uint32_t start = RecordStandInCall(demo::kTitleInputQuery, ctx, base, (pressed & kRecordStart) ? 1 : 0);
    ctx.eax = (ctx.eax & ~0xFFu) | (start & 0xFF);
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x00017ED0, sub_0x00017ED0)
