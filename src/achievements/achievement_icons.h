// The achievements as the UI shows them: each id's texts in a language and
// its icon texture. The icons are decoded from the embedded images each time
// the game creates its device (AchievementManager::LoadIcons).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "gpu/texture_loader.h"
#include "locale/achievement_texts.h"
#include "res/embedded_image.h"

// One achievement prepared for display.
struct AchievementEntry {
    uint16_t id = 0;
    std::string name;             // in the requested language
    std::string unlockedText;     // in the requested language
    std::string lockedText;       // in the requested language
    GuestTexture* icon = nullptr; // not owning: the texture in AchievementIconMap, null when none
};

// Each achievement's icon texture (null when its image could not be loaded
// and neither could the default). Empty until the game first creates its
// device. Guarded by AchievementIconLock.
using AchievementIconTextures = absl::flat_hash_map<uint16_t, HostTexturePtr, AchievementKeyHash>;
extern AchievementIconTextures AchievementIconMap;
extern std::mutex AchievementIconLock;

// The embedded image of achievement `id` (1 to 17), or the default image for
// any other id.
const EmbeddedBlob& AchievementIconImage(uint16_t id);

// Decodes `image` (one zstd frame of exactly its recorded size, a PNG) into a
// new texture; null when it does not unpack to that size or cannot be
// decoded. Any thread allowed to use the device.
HostTexturePtr LoadAchievementIconImage(const EmbeddedBlob& image);

// The icon of `id` (the default image for ids outside 1 to 17) as a new
// texture; null on failure.
HostTexturePtr LoadAchievementIcon(uint16_t id);

// The 17 achievements, ids 1 to 17 in order, with their texts in exactly
// `language` (empty texts where the table has none: no English in place of
// a missing language) and their icons as loaded now. Only looks up: adds
// nothing to the text table or the icon map. Any thread.
std::vector<AchievementEntry> GetAllAchievementEntries(ELanguage language);

// One achievement's entry, as above (empty texts and no icon for an id
// outside 1 to 17).
AchievementEntry GetAchievementEntry(ELanguage language, uint8_t id);
