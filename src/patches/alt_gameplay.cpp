/*
 * Writes a set of tuning values into the game image at start-up and hooks game routines for the
 * rest of the mod. ToggleAltModeOnPress flips a pad's flag in AltModeToggle; AltGameplayStateCheck
 * and AltGameplayButtonOverride find the player's pad and act on that flag while the state object
 * reports state 5. The cooldown hook keeps its own map, keyed by a guest register and timed by the
 * stage clock. The music, float and animation hooks keep no per-pad state and work directly on
 * words in guest memory.
 */
#include "patches/alt_gameplay.h"

#include <cstring>
#include <mutex>

#include <absl/container/flat_hash_map.h>

#include "config/config.h"
#include "patches/game_entries.h"
#include "patches/gameplay_codes.h"
#include "patches/startup_patches.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

// Indexed by pad, 0 to 3. The writer derives the index from a checked record address, and the
// readers reject a negative pad before they index.
bool AltModeToggle[4] = {};

namespace {

// ---------------------------------------------------------- the game data

struct BlockCopy {
    uint32_t from, to, wordFrom, wordTo; // 16 bytes, then one word
};
// In each row the word follows its 16 bytes directly (0x449DD0 + 16 = 0x449DE0), so a row moves 20
// contiguous bytes. No destination range meets a source range, so the rows can run in any order
// and a second run changes nothing.
constexpr BlockCopy kBlockCopies[] = {
    {0x449DD0, 0x44A00C, 0x449DE0, 0x44A01C}, {0x449E28, 0x44A038, 0x449E38, 0x44A048},
    {0x449DA4, 0x44A064, 0x449DB4, 0x44A074}, {0x449E80, 0x44A090, 0x449E90, 0x44A0A0},
    {0x449EAC, 0x44A0BC, 0x449EBC, 0x44A0CC},
};
struct FloatValue {
    uint32_t address;
    float value;
};
constexpr FloatValue kFloatValues[] = {
    {0x448414, 25.0f},   {0x4EBE4C, 36.0f},  {0x4ED69C, 4.0f},   {0x448708, 75.0f},   {0x448268, 16.0f},
    {0x448D1C, 1e-6f},   {0x448100, 20.0f},  {0x468A18, 0.25f},  {0x449C80, 15.0f},   {0x449C7C, 7.5f},
    {0x471B10, 8000.0f}, {0x471AF4, 540.0f}, {0x471AE4, 440.0f}, {0x46CED4, 2200.0f}, {0x46A2C0, 1100.0f},
    {0x4ECDFC, 100.0f},  {0x4EC7FC, 75.0f},  {0x4ED19C, 1.0f},   {0x4EC800, 55.0f},   {0x4EC3A8, 425.0f},
    {0x525190, 6.0f},    {0x5247C0, 36.0f},  {0x474C00, 0.125f},
};
static_assert(std::size(kFloatValues) == 23);
struct WordValue {
    uint32_t address, value;
};
constexpr WordValue kWordValues[] = {
    {0x46D784, 0}, {0x44C55C, 486}, {0x44C560, 486}, {0x44C564, 487}, {0x44C568, 488}, {0x524198, 8},
};
constexpr uint32_t kWords18[] = {0x522BD4, 0x522D34, 0x523D80, 0x523B70};
constexpr uint32_t kWords12[] = {0x52421C, 0x523FB4, 0x523A2C, 0x523A80, 0x523984, 0x523900, 0x523888, 0x523DB0,
                                 0x523EF4, 0x523C3C, 0x523CF0, 0x523E7C, 0x523BC4, 0x523D20, 0x523AD4, 0x523D50,
                                 0x523C90, 0x523E4C, 0x523858, 0x523CC0, 0x5239D8, 0x523930};
static_assert(std::size(kWords12) == 22);

// --------------------------------------------------------- the hooks' data

constexpr uint32_t kScaledFloat = 0x005247B4;

// Music: the stage numbers and the game's own names and words.
constexpr int32_t kStageFirstSwapped = 611, kStageLastOfFirstGroup = 613, kStageSecondName = 614,
                  kStageOwnSecondWord = 617;
constexpr uint32_t kFirstMusicWord = 0x005297A4, kSecondMusicWord = 0x005297A8;
constexpr uint32_t kMusicWords[] = {0x0051DC9C, 0x0051DCA4};
constexpr uint32_t kGameName611 = 0x00447114, kGameName612 = 0x004470D4, kGameName617 = 0x004470E4,
                   kGameStageName = 0x00446F04;
constexpr uint32_t kMusicDigitByte = 0x0043485A;
// Character codes, not numbers: '3' is stored as the byte 0x33.
constexpr uint8_t kDigitSecondName = '3', kDigitOther = '2';

// The cooldown.
constexpr uint32_t kStageTimer = 0x0054DDC4;
constexpr float kCooldownSeconds = 0.1f;

// The mode toggle and the state checks.
constexpr uint32_t kControllerRecords = 0x00541A68;
// The table holds four of these back to back, so pad 1's record starts at 0x541A68 + 44 =
// 0x541A94.
constexpr uint32_t kControllerRecordSize = 44;
constexpr uint32_t kRecordPressed = 8;
constexpr uint8_t kTogglePressed = 0x20;
constexpr uint32_t kPlayerWordOffset = 40; // the state check: P = [ecx + 40]
constexpr uint32_t kOverridePlayerOffset = 88;
constexpr uint32_t kStateObjectOffset = 568;
// A byte offset: guest pointers take 4 bytes, so slot 6 lies 24 bytes into the virtual table.
constexpr uint32_t kStateSlot6 = 6 * 4;
constexpr uint32_t kAltState = 5;
constexpr uint32_t kOverrideButtons = 0x1008;
constexpr uint32_t kOverrideStep = 4; // edi
constexpr uint32_t kOverrideScale = 1084, kOverrideKind = 1056, kOverrideCount = 1060;
constexpr uint32_t kOverrideKindValue = 137;

// The animation table: count (u16 +2), entries (+16), 12-byte entries.
constexpr uint32_t kTableCount = 2, kTableEntries = 16, kEntrySize = 12, kEntryFirst = 4, kEntrySecond = 8;

bool ModOn() {
    return Config::OstrelMod.ReadValue();
}

// FNV-1a over the key's four bytes, low byte first.
struct Fnv1a {
    size_t operator()(uint32_t key) const {
        uint32_t h = 2166136261u;
        for (int i = 0; i < 4; ++i) {
            h ^= (key >> (8 * i)) & 0xFF;
            h *= 16777619u;
        }
        return h;
    }
};
// Maps the guest value in esi to the stage time at which its cooldown ends. There is no lock, so
// access has to stay on the game-loop thread.
absl::flat_hash_map<uint32_t, float, Fnv1a> AltGameplayCooldownMap;

// Whether a cooldown ending at `until` still runs at stage time `now`:
// now < until and until - now <= 0.1. The end was stored as an f32 sum,
// rounded up as often as down, so at the very time it was made until - now
// can exceed 0.1f by part of an ulp and a second call in the same frame
// would go through; an end that now + 0.1 reaches (the sum rounded the same
// way) still counts.
bool CoolingDown(float now, float until) {
    // The upper bound on the remaining time covers a stage timer that has gone back. With an end
    // of 60.1 and a timer restarted at 1.0, the end is 59.1 seconds ahead, more than one cooldown
    // could leave, so the entry counts as expired instead of blocking for a minute.
    return now < until && (until - now <= kCooldownSeconds || now + kCooldownSeconds >= until);
}

// The state object's slot 6 (its first word is the virtual table).
uint32_t StateSlot6(const uint8_t* base, uint32_t state) {
    return GuestLoad<uint32_t>(base, GuestLoad<uint32_t>(base, state) + kStateSlot6);
}

// Whether the zero-terminated guest text at `address` is `name`.
bool GuestNameIs(const uint8_t* base, uint32_t address, std::string_view name) {
    // The sum is taken in 64 bits so that an address near the top cannot wrap past the check. The
    // extra 1 is for the terminating zero, which the next line reads.
    if (address < kGuestPageZeroSize || uint64_t(address) + name.size() + 1 > kGuestMemorySize) return false;
    // Testing the zero as well makes this a whole-name match: "pl_attack2" does not pass for
    // "pl_attack".
    return std::memcmp(base + address, name.data(), name.size()) == 0 && base[address + name.size()] == 0;
}

} // namespace

// ------------------------------------------------------------- start-up

void ApplyAltGameplayData() {
    // The setting matters here only at the time of the call. The overwritten values are not kept,
    // so switching the mod off later does not bring them back.
    if (!ModOn()) return;
    uint8_t* base = GuestMemoryBase;
    for (const BlockCopy& c : kBlockCopies) {
        std::memmove(base + c.to, base + c.from, 16);
        GuestStore<uint32_t>(base, c.wordTo, GuestLoad<uint32_t>(base, c.wordFrom));
    }
    for (const FloatValue& f : kFloatValues) GuestStore<float>(base, f.address, f.value);
    for (const WordValue& w : kWordValues) GuestStore<uint32_t>(base, w.address, w.value);
    for (uint32_t a : kWords18) GuestStore<uint32_t>(base, a, 18);
    for (uint32_t a : kWords12) GuestStore<uint32_t>(base, a, 12);
}

// --------------------------------------------------------- guest strings

uint32_t AllocGuestString(const char* text) {
    const size_t n = std::strlen(text);
    size_t bytes = n + 1;
    if (bytes == 0) bytes = 1;
    void* block = GuestHeap::Alloc(bytes);
    if (!block) return 0;
    std::memcpy(block, text, n + 1);
    return HostToGuest(block);
}

// `which` must be 0 or 1; it is not checked. The static keeps whatever the first call got, so a
// failed allocation stays 0 for the rest of the run and is not tried again. The blocks are never
// freed here, which lets game words go on pointing at them.
uint32_t AltGameplayAudioName(int which) {
    static const uint32_t names[2] = {AllocGuestString(kAltVocalMusicFile), AllocGuestString(kAltStageMusicFile)};
    return names[which];
}

// ------------------------------------------------------------- the hooks

void ScaleFloatForAltGameplay(X86Context& ctx, uint8_t* base) {
    if (!ModOn()) {
        sub_0x002621A0(ctx, base);
        return;
    }
    // The old value is kept and written back instead of halving the word afterwards, so the
    // restore is exact. Anything the routine itself stores in this word is lost.
    const float saved = GuestLoad<float>(base, kScaledFloat);
    GuestStore<float>(base, kScaledFloat, saved * 2.0f);
    sub_0x002621A0(ctx, base);
    GuestStore<float>(base, kScaledFloat, saved);
}

// Chooses the words by the stage number in eax. Stage 600 puts the vocal file in the first word,
// 611 the game's own name for it, 612 and 613 share another. From 614 on only the second word is
// written: the vocal file, except at 617, which gets its own game name.
void SwapAltGameplayAudioFiles(X86Context* ctx, uint8_t* base) {
    if (!ModOn()) return;
    const auto stage = static_cast<int32_t>(ctx->eax);
    const uint32_t vocal = AltGameplayAudioName(0);
    const uint32_t second = AltGameplayAudioName(1);
    // A name the heap could not hold leaves the game's own word.
    auto store = [&](uint32_t word, uint32_t name) {
        if (name != 0) GuestStore<uint32_t>(base, word, name);
    };
    if (stage <= kStageLastOfFirstGroup)
        store(kFirstMusicWord, stage < kStageFirstSwapped    ? vocal
                               : stage == kStageFirstSwapped ? kGameName611
                                                             : kGameName612);
    if (stage >= kStageSecondName) store(kSecondMusicWord, stage == kStageOwnSecondWord ? kGameName617 : vocal);
    // The name and the digit have to change together. If the second name could not be allocated,
    // stage 614 falls back to the game's name and also to '2'.
    const bool secondName = stage == kStageSecondName && second != 0;
    // Written on every call, not just for stage 614, so that the next stage puts the game's name
    // back.
    for (uint32_t word : kMusicWords) store(word, secondName ? second : kGameStageName);
    GuestStore<uint8_t>(base, kMusicDigitByte, secondName ? kDigitSecondName : kDigitOther);
}

// Returns true when the action may go ahead and starts a new cooldown for its key. A key accepted
// at 10.0 is refused at 10.05 and accepted again at 10.2. A refused call leaves the end time
// alone, so repeated attempts do not prolong the wait.
bool AltGameplayCooldown(X86Context* ctx, uint8_t* base) {
    if (!ModOn() || ctx->eax == 0) return false;
    const float now = GuestLoad<float>(base, kStageTimer);
    const uint32_t key = ctx->esi;
    auto it = AltGameplayCooldownMap.find(key);
    if (it != AltGameplayCooldownMap.end() && CoolingDown(now, it->second)) return false;
    // Drops every expired entry, this key's old one included, before the new one goes in. This
    // keeps the map from growing with keys that are not seen again. `it` must not be used after
    // this point.
    absl::erase_if(AltGameplayCooldownMap, [&](const auto& entry) { return !CoolingDown(now, entry.second); });
    AltGameplayCooldownMap[key] = now + kCooldownSeconds;
    return true;
}

void ToggleAltModeOnPress(uint8_t* base, uint32_t record) {
    if (!ModOn()) return;
    // Accepts only the exact start of one of the four records. The lower bound is tested first
    // because the unsigned subtraction would wrap for a smaller address.
    if (record < kControllerRecords || record >= kControllerRecords + 4 * kControllerRecordSize ||
        (record - kControllerRecords) % kControllerRecordSize != 0)
        return;
    const uint32_t pad = (record - kControllerRecords) / kControllerRecordSize;
    // The whole low byte must equal 0x20. A value of 0x0120 toggles, while 0x0021 does not,
    // because another bit of the low byte is set with it.
    if ((GuestLoad<uint16_t>(base, record + kRecordPressed) & 0xFF) == kTogglePressed)
        AltModeToggle[pad] = !AltModeToggle[pad];
}

void AltGameplayStateCheck(X86Context& ctx, uint8_t* base) {
    const uint32_t player = GuestLoad<uint32_t>(base, ctx.ecx + kPlayerWordOffset);
    const uint32_t state = player ? GuestLoad<uint32_t>(base, player + kStateObjectOffset) : 0;
    // Only al carries the answer; the upper 24 bits keep what the register held. Without a player
    // or state object the result is therefore false.
    uint32_t result = ctx.eax & ~0xFFu;
    if (state != 0) {
        ctx.ecx = state;
        const uint32_t r = CallGuestAddressInPlace(ctx, base, StateSlot6(base, state), {}, GuestConvention::Stdcall);
        // States 1 to 4 and 6 pass with or without the mod. State 5 falls through to the check
        // below.
        if ((r >= 1 && r <= 4) || r == 6) {
            ctx.eax = (r & ~0xFFu) | 1;
            GuestReturnCdecl(ctx);
            return;
        }
        result = r & ~0xFFu;
        if (ModOn()) {
            const int pad = PlayerPad(base, player);
            // Slot 6 is called a second time, and this answer, not `r`, is compared with state 5.
            // It comes last so that the guest call is made only for a pad in the alternative mode.
            if (pad >= 0 && AltModeToggle[pad] &&
                CallGuestAddress(ctx, base, StateSlot6(base, state), {}, state) == kAltState)
                result |= 1;
        }
    }
    ctx.eax = result;
    GuestReturnCdecl(ctx);
}

void AltGameplayButtonOverride(X86Context* ctx, uint8_t* base) {
    if (!ModOn()) return;
    const uint32_t object = ctx->esi;
    const uint32_t player = object ? GuestLoad<uint32_t>(base, object + kOverridePlayerOffset) : 0;
    if (player == 0) return;
    const int pad = PlayerPad(base, player);
    if (pad < 0 || !AltModeToggle[pad]) return;
    const uint32_t state = GuestLoad<uint32_t>(base, player + kStateObjectOffset);
    if (state == 0) return;
    if (CallGuestAddress(*ctx, base, StateSlot6(base, state), {}, state) != kAltState) return;
    // An exact match on the low 16 bits: both bits of 0x1008 must be held and no others, so an
    // additional button stops the override.
    if ((PadHeldButtons(base, pad) & 0xFFFF) != kOverrideButtons) return;
    if (ctx->edi == kOverrideStep) {
        const float x = GuestLoad<float>(base, object + kOverrideScale);
        // Stores the square of the doubled value: 0.5 becomes 1, 1.5 becomes 9. It works on the
        // stored value, so each further pass with edi at 4 compounds it.
        GuestStore<float>(base, object + kOverrideScale, (2.0f * x) * (2.0f * x));
    }
    GuestStore<uint32_t>(base, object + kOverrideKind, kOverrideKindValue);
    GuestStore<int32_t>(base, object + kOverrideCount, -1);
}

void AltGameplayAnimationSwap(X86Context& ctx, uint8_t* base) {
    // Read before the game routine runs, because after its return esp no longer points at this
    // argument.
    const uint32_t table = GuestArg(ctx, base, 0);
    sub_0x00377720(ctx, base);
    if (!ModOn() || table == 0) return;
    // A value below the table's address is taken as an offset from the table, anything else as a
    // full address. With the table at 0x800000, both 0x40 and 0x800040 give 0x800040.
    auto resolve = [&](uint32_t address) { return address < table ? table + address : address; };
    const uint32_t count = GuestLoad<uint16_t>(base, table + kTableCount);
    const uint32_t entries = resolve(GuestLoad<uint32_t>(base, table + kTableEntries));
    uint32_t running = 0, attack = 0, sideFloat = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = entries + kEntrySize * i;
        const uint32_t name = resolve(GuestLoad<uint32_t>(base, entry));
        if (!running && GuestNameIs(base, name, kAltRunningAttackAnimation)) running = entry;
        else if (!attack && GuestNameIs(base, name, kAltAttackAnimation)) attack = entry;
        else if (!sideFloat && GuestNameIs(base, name, kAltSideFloatAnimation)) sideFloat = entry;
    }
    // All three entries are needed; if one is missing the table stays as the game routine left it.
    if (!running || !attack || !sideFloat) return;
    GuestStore<uint32_t>(base, running + kEntryFirst, GuestLoad<uint32_t>(base, attack + kEntryFirst));
    GuestStore<uint32_t>(base, running + kEntrySecond, GuestLoad<uint32_t>(base, sideFloat + kEntrySecond));
}

size_t AltGameplayCooldownSize() {
    return AltGameplayCooldownMap.size();
}

// Leaves the allocated music names and the patched game data in place.
void ResetAltGameplay() {
    for (bool& t : AltModeToggle) t = false;
    AltGameplayCooldownMap.clear();
}

// The first and third call the game's routine of the same address themselves.
// AltGameplayStateCheck does not, so it has to perform the guest return on each of its paths.
TW_GUEST_FUNCTION(0x002621A0, ScaleFloatForAltGameplay)
TW_GUEST_FUNCTION(0x000897A0, AltGameplayStateCheck)
TW_GUEST_FUNCTION(0x00377720, AltGameplayAnimationSwap)
