// What the presence shows, worked out from the game's words in guest memory:
// the menu, the mode, the stage and its time, the picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A bounded window on guest memory for the presence's reads: words are read
// with relaxed atomic loads (the game writes them meanwhile), a record
// address is followed only inside the window and outside page 0.
struct PresenceGuestView {
    const uint8_t* base = nullptr;
    uint64_t size = 0;

    // True when [address, address + bytes) lies in the window past page 0.
    bool Holds(uint32_t address, uint32_t bytes) const;
    // The word at `address`, 0 outside the window.
    uint32_t Word(uint32_t address) const;
    uint8_t Byte(uint32_t address) const;
    float Float(uint32_t address) const;
};

// Guest words the presence reads.
constexpr uint32_t kPresenceGameModeAddress = 0x5022A4;   // signed; -1 in the menus
constexpr uint32_t kPresenceMenuRecordAddress = 0x54BA10; // record address; word +0 the menu state
constexpr uint32_t kPresenceCutsceneWordAddress = 0x541808;
constexpr uint32_t kPresencePauseByteAddress = 0x5415A0;
constexpr uint32_t kPresenceStageIdAddress = 0x54DDD8;       // signed
constexpr uint32_t kPresenceStageTimerAddress = 0x54DDC4;    // f32 seconds
constexpr uint32_t kPresenceMissionRecordAddress = 0x541FA4; // record address; word +0x20 the kind
constexpr uint32_t kPresenceMissionKindOffset = 0x20;
constexpr uint32_t kPresenceStageTableAddress = 0x462E00; // PresenceStageTable
constexpr uint32_t kPresenceStageTableRows = 59;
constexpr uint32_t kPresenceStageRowBytes = 80;
constexpr uint32_t kPresenceMissionEntriesOffset = 0x20;
constexpr uint32_t kPresenceMissionEntryBytes = 12;
constexpr uint32_t kPresenceNoMission = 0xFFFFFFFF;

constexpr size_t kPresenceStageCount = 51;
constexpr size_t kPresenceImageCount = 46;

// The menu state's text; empty for a state above 10.
std::string_view GetMenuStateText(uint32_t state);
// The game mode's text; empty for modes other than -1, 0, 1, 4, 6.
std::string_view GetGameModeText(int32_t mode);
// The stage's display name, or null for an id without one.
const char* GetStageNameForPresence(int32_t stage);
// The same as a string, empty for an id without a name.
std::string GetStageDisplayName(int32_t stage);
// The stage's image key, or null.
const char* GetStageImageKey(int32_t stage);
// The mission kind's text (kinds 0 to 2), else null.
const char* GetMissionKindText(uint32_t kind);

// One rich-presence record: empty texts and 0 mean "not sent".
struct PresenceRecord {
    std::string details;
    std::string state;
    int64_t startTimestamp = 0;
    std::string largeImageKey;
};

// Builds the record from the game's words, the cutscene flag and the time
// now (seconds since 1970). Any thread.
PresenceRecord BuildPresenceRecord(const PresenceGuestView& guest, bool cutscene, int64_t nowUnix);
