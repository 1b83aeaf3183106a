#include "achievements/achievement_manager.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "achievements/achievement_ui.h"
#include "base/error.h"
#include "base/folders.h"
#include "base/log.h"
#include "config/config.h"
#include "d3d/device_state_entries.h"
#include "kernel/guest_file.h"
#include "kernel/guest_path.h"
#include "os/os.h"

namespace {

constexpr char kMagic[4] = {'T', 'W', 'K', ' '};
constexpr const char* kLogName = "*";
constexpr size_t kChecksummedFrom = offsetof(AchievementData, records);

// The image, the load status and the notification queue: one lock, so an
// unlock, a load, a save and the UI frame's pop never see each other half
// done. Disk work happens outside it.
std::mutex gStateLock;
AchievementData gImage = EmptyAchievementData();
AchievementLoadStatus gStatus = AchievementLoadStatus::Loaded;
std::deque<uint16_t> gQueue;

// Serialises the file's reads and writes: a save takes its image and writes
// it while holding this, so two saves land in the order their images were
// taken, and a load never reads a file half replaced.
std::mutex gFileLock;

int64_t NowInSeconds() {
    // The system clock in whole seconds since 1970, truncated toward zero.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool HoldsIdLocked(uint16_t id) {
    for (const AchievementRecord& record : gImage.records)
        if (record.id == id) return true;
    return false;
}

void QueueLocked(uint16_t id) {
    gQueue.push_back(id);
}

// Why a file at `path` could not be read, as a load status: a file whose size
// is not the image's (ReadRegularFile refuses it as too large), or anything
// that is not a regular file (a folder, FIFO or device has no size of its
// own), counts as a wrong size; every other refusal as a file that cannot
// be opened.
AchievementLoadStatus StatusOfReadError(const Error& error) {
    if (error.HasCode() && (error.Code() == EFBIG || error.Code() == EISDIR || error.Code() == EINVAL))
        return AchievementLoadStatus::WrongSize;
    return AchievementLoadStatus::CannotOpen;
}

// Where Load reads from: the redirected place when something is there, else
// the user folder's; empty when neither holds a file. A failed existence
// query stops the search with `error` set.
std::filesystem::path FindDataFile(Error& error) {
    for (bool allowRedirect : {true, false}) {
        const std::filesystem::path path = AchievementManager::GetDataPath(allowRedirect);
        if (PathExists(path, &error)) return path;
        if (error.IsSet()) return path;
    }
    return {};
}

// The status a file's bytes give, checked in the file's order.
AchievementLoadStatus CheckFileBytes(const std::string& bytes, AchievementData& out) {
    if (bytes.size() != sizeof(AchievementData)) return AchievementLoadStatus::WrongSize;
    std::memcpy(&out, bytes.data(), sizeof out);
    if (std::memcmp(out.magic, kMagic, sizeof kMagic) != 0) return AchievementLoadStatus::WrongMagic;
    if (out.version >= 2) return AchievementLoadStatus::NewerVersion;
    if (!VerifyAchievementChecksum(out)) return AchievementLoadStatus::BadChecksum;
    return AchievementLoadStatus::Loaded;
}

} // namespace

AchievementData EmptyAchievementData() {
    AchievementData data {};
    std::memcpy(data.magic, kMagic, sizeof kMagic);
    data.version = kAchievementDataVersion;
    return data;
}

uint32_t ComputeAchievementChecksum(const AchievementData& data) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&data);
    uint8_t sum = 0;
    for (size_t i = kChecksummedFrom; i < sizeof data; ++i) sum ^= bytes[i];
    return sum;
}

bool VerifyAchievementChecksum(const AchievementData& data) {
    return ComputeAchievementChecksum(data) == data.checksum;
}

namespace AchievementManager {

void Unlock(uint16_t id) {
    if (id == 0 || id > kAchievementCount) return;
    std::lock_guard lock(gStateLock);
    if (HoldsIdLocked(id)) return;
    gImage.records[id - 1].id = id;
    gImage.records[id - 1].unlockTime = NowInSeconds();
    const bool notify = Config::AchievementNotifications.ReadValue();
    if (notify) QueueLocked(id);
    bool allDetected = true;
    for (uint16_t i = 0; i < kDetectedAchievements; ++i) allDetected = allDetected && gImage.records[i].id != 0;
    AchievementRecord& last = gImage.records[kAchievementCount - 1];
    if (allDetected && last.id == 0) {
        last.id = kAchievementCount;
        last.unlockTime = NowInSeconds();
        if (notify) QueueLocked(kAchievementCount);
    }
}

bool IsUnlocked(uint16_t id) {
    if (id == 0) return false;
    std::lock_guard lock(gStateLock);
    return HoldsIdLocked(id);
}

int64_t GetUnlockTime(uint16_t id) {
    std::lock_guard lock(gStateLock);
    for (const AchievementRecord& record : gImage.records)
        if (record.id == id) return record.unlockTime;
    return 0;
}

bool Load() {
    std::lock_guard fileLock(gFileLock);
    AchievementData read = EmptyAchievementData();
    AchievementLoadStatus status = AchievementLoadStatus::Loaded;
    Error error;
    const std::filesystem::path path = FindDataFile(error);
    if (error.IsSet()) {
        status = AchievementLoadStatus::CannotOpen;
    } else if (!path.empty()) {
        std::string bytes;
        if (!os::ReadRegularFile(path, sizeof(AchievementData), bytes, &error)) status = StatusOfReadError(error);
        else status = CheckFileBytes(bytes, read);
    }
    const bool validFileRead = !path.empty() && status == AchievementLoadStatus::Loaded;
    std::lock_guard lock(gStateLock);
    gStatus = status;
    gImage = validFileRead ? read : EmptyAchievementData();
    return !validFileRead;
}

namespace {

// Save with the file lock held by the caller.
bool SaveHoldingFileLock(bool force) {
    AchievementData image;
    {
        std::lock_guard lock(gStateLock);
        if (!force && gStatus != AchievementLoadStatus::Loaded) {
            LogWarning(kLogName, "Achievement data will not be saved in this session!");
            return false;
        }
        gImage.checksum = ComputeAchievementChecksum(gImage);
        image = gImage;
    }
    LogInfo(kLogName, "Saving achievements...");
    Error error;
    const std::string_view bytes(reinterpret_cast<const char*>(&image), sizeof image);
    if (!os::ReplaceFileContents(GetDataPath(true), bytes, &error)) {
        LogError(kLogName, "Failed to write achievement data. {}", error.Message());
        return false;
    }
    std::lock_guard lock(gStateLock);
    gStatus = AchievementLoadStatus::Loaded;
    return true;
}

} // namespace

bool Save(bool force) {
    std::lock_guard fileLock(gFileLock);
    return SaveHoldingFileLock(force);
}

bool UnlockAndSave(uint16_t id) {
    std::lock_guard fileLock(gFileLock);
    Unlock(id);
    return SaveHoldingFileLock(false);
}

std::filesystem::path GetDataPath(bool allowRedirect) {
    return GetSaveRoot(allowRedirect) / kAchievementDataFileName;
}

AchievementLoadStatus GetLoadStatus() {
    std::lock_guard lock(gStateLock);
    return gStatus;
}

AchievementData GetData() {
    std::lock_guard lock(gStateLock);
    return gImage;
}

void ResetForTests() {
    std::lock_guard fileLock(gFileLock);
    std::lock_guard lock(gStateLock);
    gImage = EmptyAchievementData();
    gStatus = AchievementLoadStatus::Loaded;
    gQueue.clear();
}

void SetUnlockedForTests(uint16_t id, int64_t unlockTime) {
    if (id == 0 || id > kAchievementCount) return;
    std::lock_guard lock(gStateLock);
    gImage.records[id - 1].id = unlockTime != 0 ? id : 0;
    gImage.records[id - 1].unlockTime = unlockTime;
}

void Install() {
    SetSaveFollower([] {
        if (Load()) Save(false);
    });
    SetCreateDeviceListener(&LoadIcons);
}

} // namespace AchievementManager

void AchievementOverlay::Open(uint16_t id) {
    std::lock_guard lock(gStateLock);
    QueueLocked(id);
}

std::optional<uint16_t> AchievementOverlay::TakeNext() {
    std::lock_guard lock(gStateLock);
    if (gQueue.empty()) return std::nullopt;
    const uint16_t id = gQueue.front();
    gQueue.pop_front();
    return id;
}

std::vector<uint16_t> AchievementOverlay::QueuedIds() {
    std::lock_guard lock(gStateLock);
    return {gQueue.begin(), gQueue.end()};
}
