// The achievement state and its data file beside the game's save, as the
// game's save routines and the unlock detectors keep it up to date.
//
// One process-wide image of the file (284 bytes: magic, version, checksum,
// 17 records) and the status of the latest load. Game threads, the save hooks
// and the UI frame all reach it: one lock guards the image, the status and
// the notification queue; a second one keeps the file's reads and writes in
// the order their images were taken, so the file always holds the newest
// saved image and the UI frame never waits for the disk.
#pragma once

#include <cstdint>
#include <filesystem>

// One achievement's record in the file, 16 bytes, packed.
#pragma pack(push, 1)
struct AchievementRecord {
    uint16_t id;         // 0 while locked, the achievement id (record index + 1) once unlocked
    int64_t unlockTime;  // whole seconds since 1970-01-01 UTC; 0 while locked
    uint8_t reserved[6]; // zero in an image the program makes, kept as read otherwise
};
static_assert(sizeof(AchievementRecord) == 16);

// The data file and its memory image, 284 bytes, little-endian.
struct AchievementData {
    char magic[4];     // "TWK "
    uint32_t version;  // the program makes 1; 0 and 1 are read
    uint32_t checksum; // XOR of bytes 12-283 in the low byte, upper bytes zero
    AchievementRecord records[17];
};
static_assert(sizeof(AchievementData) == 284);
#pragma pack(pop)

constexpr uint16_t kAchievementCount = 17;     // ids 1 to 17
constexpr uint16_t kDetectedAchievements = 16; // ids 1 to 16; 17 is held once they all are
constexpr uint32_t kAchievementDataVersion = 1;
constexpr const char* kAchievementDataFileName = "CorvaneAchievementData.bin";

// What the latest load found. Any value but Loaded refuses unforced saves.
enum class AchievementLoadStatus : int32_t {
    Loaded = 0,       // a valid file was read, or there is no file at either place
    CannotOpen = 1,   // the file is there but cannot be opened or looked at
    WrongSize = 2,    // its size cannot be had or is not 284 bytes (also: not a regular file)
    WrongMagic = 3,   // the first four bytes are not "TWK "
    NewerVersion = 4, // version 2 or above
    BadChecksum = 5,  // the checksum word does not match
};

// The empty image: magic, version 1, checksum 0, every record zero.
AchievementData EmptyAchievementData();

// Whether the XOR of bytes 12-283, zero-extended, equals the u32 at offset 8.
bool VerifyAchievementChecksum(const AchievementData& data);

// The XOR of bytes 12-283 (what Save stores at offset 8).
uint32_t ComputeAchievementChecksum(const AchievementData& data);

namespace AchievementManager {

// Unlocks achievement `id` (1 to 17; 0 and ids above 17 are ignored) at the
// current time in whole seconds; an id already held changes nothing. While
// `AchievementNotifications` is on the id is queued for the notification.
// Holding 1 to 16 afterwards unlocks 17 as well (queued after `id`). Does not
// save. Any thread.
void Unlock(uint16_t id);

// Whether any record holds `id`; false for 0. Any thread.
bool IsUnlocked(uint16_t id);

// The unlock time of the first record whose stored id is `id`; 0 when none
// is. Any thread.
int64_t GetUnlockTime(uint16_t id);

// Reads the data file into the image: the redirected place first, the user
// folder's save folder when nothing is there. Every load starts from the
// empty image; only a valid file replaces it. Returns false only when a
// valid file was read (the caller then has nothing to write), true when
// there is no file or it cannot be used (the status says why; an existence
// query that fails outright counts as CannotOpen). Never blocks on a FIFO or
// device. Any thread.
bool Load();

// Writes the image to the data file at the redirected place, whole or not at
// all. With `force` false and a load status other than Loaded it logs "Achievement
// data will not be saved in this session!" and writes nothing. The folder is
// not created. A failed write logs "Failed to write achievement data." with
// the reason and keeps the status; a written file sets it to Loaded. Returns
// whether the file was written. Any thread.
bool Save(bool force);

// Unlock, then Save(false), with no load in between: a save-file read on
// another thread cannot drop the unlock before it is written. What every
// unlock detector calls. Returns what Save returned. Any thread.
bool UnlockAndSave(uint16_t id);

// The data file: in the folder of the mod-redirected save when
// `allowRedirect` and a mod redirects it, else in the user folder's "save".
std::filesystem::path GetDataPath(bool allowRedirect);

// The status of the latest load (Loaded before the first). Any thread.
AchievementLoadStatus GetLoadStatus();

// A copy of the image as it is now. Any thread.
AchievementData GetData();

// Puts the image, the status and the notification queue back to how the
// program starts. Tests only.
void ResetForTests();

// Sets record `id` as unlocked at `unlockTime` (0: locked) without queueing
// anything. Tests only.
void SetUnlockedForTests(uint16_t id, int64_t unlockTime);

// Decodes the embedded achievement icons into the textures the achievement
// UI draws (achievement_icons.h). Called each time the game creates its
// device.
void LoadIcons();

// Installs the save follower (the data file follows every read or write of
// the save: Load, then Save(false) when Load says so) and LoadIcons at the
// game's device creation. Main thread, at start-up.
void Install();

} // namespace AchievementManager
