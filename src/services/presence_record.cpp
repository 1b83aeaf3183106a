/*
 * Turns a few words of guest memory into the texts, start time and picture of one PresenceRecord.
 * BuildPresenceRecord reads them through PresenceGuestView, where an address outside the window
 * reads as 0, and then picks texts from fixed tables by mode, menu state and stage id. MissionText
 * goes further and searches the stage table in guest memory. Nothing is kept between calls, so a
 * record depends on the guest memory and the arguments of its own call.
 */
#include "services/presence_record.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

struct StageEntry {
    int32_t id;
    const char* name;
    const char* image; // null: no picture
};

// Ids ending in 10 to 18 are boss stages; 800 to 802 the two-player stages.
constexpr StageEntry kStages[] = {
    {0, "Test Stage 0", "stage_test0"},      {1, "Test Stage 1", "stage_test1"},
    {2, "Test Stage 2", "stage_test2"},      {3, "Test Stage 3", "stage_test3"},
    {4, "Test Stage 4", "stage_test4"},      {100, "Weathered Pier", "stage_100"},
    {200, "Lantern Row", "stage_200"},       {201, "Mossy Aqueduct", "stage_201"},
    {202, "Sunken Orchard", "stage_202"},    {210, "Iron Warden", "stage_210"},
    {300, "Glass Canyon", "stage_300"},      {301, "Clockwork Mills", "stage_301"},
    {302, "Hollow Bazaar", "stage_302"},     {310, "Cinder Drake", "stage_310"},
    {400, "Frostvein Caverns", "stage_400"}, {401, "Skyreach Causeway", "stage_401"},
    {402, "Brambleward", "stage_402"},       {403, "Tidecaller Docks", "stage_403"},
    {404, "Ashen Quarry", "stage_404"},      {410, "Moss Colossus", "stage_410"},
    {411, "Twin Sentries", "stage_411"},     {412, "Storm Heron", "stage_412"},
    {500, "Veil Marsh", "stage_500"},        {501, "Copper Spire", "stage_501"},
    {502, "Lamplight Depot", "stage_502"},   {503, "Rusted Foundry", "stage_503"},
    {504, "Starfall Ridge", "stage_504"},    {510, "Mirror Knight", "stage_510"},
    {511, "Deep Maw", "stage_511"},          {600, "Thornwood Keep", "stage_600"},
    {601, "Silent Archive", "stage_601"},    {602, "Cloudbreak Tower", "stage_602"},
    {603, "Emberfall Vault", "stage_603"},   {604, "Gloom Harbour", "stage_604"},
    {610, "Hollow King", "stage_610"},       {611, "Pale Warden", "stage_611"},
    {612, "Rift Serpent", "stage_612"},      {613, "Bell Titan", "stage_613"},
    {614, "Glass Wyrm", "stage_614"},        {615, "Gale Twins", "stage_615"},
    {616, "Dusk Engine", "stage_616"},       {617, "Ember Queen", "stage_617"},
    {618, "Tarn Beast", "stage_618"},        {700, "The Last Tarn", "stage_700"},
    {710, "Heart of the Tarn", "stage_710"}, {800, "Rooftop Duel", nullptr},
    {801, "Foundry Floor Duel", nullptr},    {802, "Moonlit Garden Duel", nullptr},
    {6000, "Closing Credits", nullptr},      {9900, "Training Grounds", "stage_9900"},
    {9901, "Sound Test", nullptr},
};
// Adding or removing a row means changing the count in the header too, or the build stops here.
// The image count below works the same way: 51 rows less 5 without a picture give 46.
static_assert(std::size(kStages) == kPresenceStageCount);
constexpr size_t CountImages() {
    size_t n = 0;
    for (const StageEntry& s : kStages) n += s.image != nullptr;
    return n;
}
static_assert(CountImages() == kPresenceImageCount);

// Indexed by the menu state itself, so the order matters: state 0 is "In-Game", state 8 "Watching
// Cutscene".
constexpr const char* kMenuStateTexts[] = {
    "In-Game",
    "Main Menu",
    "Adjusting Options",
    "Story",
    "Chillin' in the Library",
    "Listening to Corvane Monologue",
    "Picking a Stage!",
    "Setting up 2P with a Buddy!",
    "Watching Cutscene",
    "Booting Up",
    "Looking at Cool Logos",
};
static_assert(std::size(kMenuStateTexts) == 11);

constexpr const char* kMissionKindTexts[] = {"On the Shadow Route", "On the Main Route", "On the Hero Route"};
static_assert(std::size(kMissionKindTexts) == 3);

const StageEntry* FindStage(int32_t id) {
    for (const StageEntry& s : kStages)
        if (s.id == id) return &s;
    return nullptr;
}

// The last two digits decide: 412 leaves 12 and passes, 404 leaves 4 and fails. The outer range
// keeps out ids such as 12, which leave a fitting remainder but lie below 210.
bool IsBossStage(int32_t stage) {
    return stage >= 210 && stage <= 710 && stage % 100 >= 10 && stage % 100 <= 18;
}

// The mission kind's text for the stage, or empty when the stage's row has
// no mission of that kind (or no row).
std::string MissionText(const PresenceGuestView& guest, int32_t stage) {
    const uint32_t record = guest.Word(kPresenceMissionRecordAddress);
    // Without a mission record the kind stays 1, the main route.
    uint32_t kind = 1;
    if (record != 0) {
        // Word returns 0 for an address it cannot read, which would pass for kind 0, so the reach
        // is checked first.
        if (!guest.Holds(record + kPresenceMissionKindOffset, 4)) return {};
        kind = guest.Word(record + kPresenceMissionKindOffset);
    }
    if (kind > 2) return {};
    for (uint32_t row = 0; row < kPresenceStageTableRows; ++row) {
        // Row 2 starts at 0x462E00 + 2 * 80 = 0x462EA0, and its entry for kind 2 lies 0x20 + 2 *
        // 12 = 56 bytes further, at 0x462ED8. The first row with the stage's id settles the
        // answer.
        const uint32_t at = kPresenceStageTableAddress + row * kPresenceStageRowBytes;
        if (static_cast<int32_t>(guest.Word(at)) != stage) continue;
        const uint32_t entry = at + kPresenceMissionEntriesOffset + kind * kPresenceMissionEntryBytes;
        if (guest.Word(entry) == kPresenceNoMission) return {};
        return kMissionKindTexts[kind];
    }
    return {};
}

} // namespace

bool PresenceGuestView::Holds(uint32_t address, uint32_t bytes) const {
    // The sum is made in 64 bits because 32 could wrap: 0xFFFFFFFE + 4 would become 2 and pass. A
    // range ending exactly at `size` still fits.
    return base != nullptr && address >= 0x1000 && uint64_t {address} + bytes <= size;
}

uint32_t PresenceGuestView::Word(uint32_t address) const {
    if (!Holds(address, 4)) return 0;
    const uint8_t* p = base + address;
    // The 32-bit atomic load needs an aligned host address. Other addresses are put together from
    // four byte loads, lowest byte first, so such a word is not read in one step.
    if (reinterpret_cast<uintptr_t>(p) % 4 == 0)
        return __atomic_load_n(reinterpret_cast<const uint32_t*>(p), __ATOMIC_RELAXED);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t {__atomic_load_n(p + i, __ATOMIC_RELAXED)} << (8 * i);
    return v;
}

uint8_t PresenceGuestView::Byte(uint32_t address) const {
    return Holds(address, 1) ? __atomic_load_n(base + address, __ATOMIC_RELAXED) : 0;
}

float PresenceGuestView::Float(uint32_t address) const {
    // Keeps the bits and changes just the type: 0x3F800000 becomes 1.0, and the 0 of an unreadable
    // address becomes 0.0.
    return std::bit_cast<float>(Word(address));
}

std::string_view GetMenuStateText(uint32_t state) {
    return state < std::size(kMenuStateTexts) ? kMenuStateTexts[state] : "";
}

std::string_view GetGameModeText(int32_t mode) {
    switch (mode) {
    case -1: return "In-Menu";
    case 0: return "Select Mode";
    case 1: return "Story Mode";
    case 4: return "Two Player";
    case 6: return "Expert Mode";
    }
    return "";
}

const char* GetStageNameForPresence(int32_t stage) {
    const StageEntry* s = FindStage(stage);
    return s ? s->name : nullptr;
}

std::string GetStageDisplayName(int32_t stage) {
    const char* name = GetStageNameForPresence(stage);
    return name ? name : "";
}

const char* GetStageImageKey(int32_t stage) {
    const StageEntry* s = FindStage(stage);
    return s ? s->image : nullptr;
}

const char* GetMissionKindText(uint32_t kind) {
    return kind < std::size(kMissionKindTexts) ? kMissionKindTexts[kind] : nullptr;
}

PresenceRecord BuildPresenceRecord(const PresenceGuestView& guest, bool cutscene, int64_t nowUnix) {
    PresenceRecord r;
    const auto mode = static_cast<int32_t>(guest.Word(kPresenceGameModeAddress));
    // Read once into a local, so the address that is checked is also the one followed, even if the
    // game changes the word meanwhile.
    const uint32_t menuRecord = guest.Word(kPresenceMenuRecordAddress);
    const bool menuReadable = menuRecord != 0 && guest.Holds(menuRecord, 4);
    // This value lies outside the menu texts, so an unreadable record is not taken for state 0,
    // "In-Game".
    const uint32_t menuState = menuReadable ? guest.Word(menuRecord) : 0xFFFFFFFF;
    const bool cutsceneWord = guest.Word(kPresenceCutsceneWordAddress) != 0;
    const bool paused = guest.Byte(kPresencePauseByteAddress) != 0;
    const auto stage = static_cast<int32_t>(guest.Word(kPresenceStageIdAddress));
    const bool named = GetStageNameForPresence(stage) != nullptr;
    const std::string_view modeText = GetGameModeText(mode);

    // The order of the branches is their priority: menus, then cutscenes, then a stage without a
    // name. A mode without a text, such as 2, counts as a cutscene, so the last branch sees just
    // modes 0, 1, 4 and 6.
    if (mode == -1) {
        const std::string_view text = GetMenuStateText(menuState);
        r.details = text.empty() ? "In Menu" : std::string(text);
    } else if (modeText.empty() || cutscene || cutsceneWord) {
        r.details = "Watching Cutscene";
    } else if (!named) {
        r.details = "Loading\u2026";
    } else {
        r.details = GetStageDisplayName(stage);
        // The first match wins, so a boss stage shows "Boss Fight!" in mode 6 too. Modes 0 and 1
        // are left for the mission text, which may be empty.
        if (paused) r.state = "Paused";
        else if (mode == 4) r.state = "Duking it Out!";
        else if (IsBossStage(stage)) r.state = "Boss Fight!";
        else if (mode == 6) r.state = modeText;
        else r.state = MissionText(guest, stage);
    }

    // The picture needs just this menu state and a stage with a key, so it stays through a pause
    // or cutscene while the start time is left at 0.
    if (menuReadable && menuState == 0) {
        const bool playable = mode == 0 || mode == 1 || mode == 4 || mode == 6;
        if (!cutscene && !cutsceneWord && !paused && playable && named) {
            const float timer = guest.Float(kPresenceStageTimerAddress);
            // Truncated toward zero; a timer that is no number counts as 0.
            const double whole = std::isfinite(timer) ? std::trunc(double {timer}) : 0.0;
            // The start is the time now less the stage time: at 1000000 with a timer of 83.7 it is
            // 999917. The clamp keeps a huge timer inside the range of int64_t, where the
            // conversion would otherwise be undefined.
            r.startTimestamp = nowUnix - static_cast<int64_t>(std::clamp(whole, -1e15, 1e15));
        }
        if (const char* key = GetStageImageKey(stage)) r.largeImageKey = key;
    }
    return r;
}
