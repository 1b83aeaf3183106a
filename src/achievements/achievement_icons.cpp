/*
 * Turns embedded icon images into textures and joins them with localized texts into display
 * entries. LoadIcons decodes each image before taking AchievementIconLock, then swaps the texture
 * into the shared map; the entry getters read the map under the same lock. Entries built before an
 * id's first load have a null icon, and a later reload does not update the pointers in existing
 * entries.
 */
#include "achievements/achievement_icons.h"

#include "achievements/achievement_manager.h"
#include "base/error.h"
#include "base/log.h"
#include "res/ui_images.h"

namespace {

// Eight buckets' worth of room from the start.
AchievementIconTextures MakeIconMap() {
    AchievementIconTextures map;
    map.reserve(8);
    return map;
}

// Indexed by id - 1, so the order must follow the ids. A missing initializer would leave a null
// pointer for AchievementIconImage to dereference.
const EmbeddedBlob* const kIconImages[kAchievementCount] = {
    &AchievementIcon1Image,  &AchievementIcon2Image,  &AchievementIcon3Image,  &AchievementIcon4Image,
    &AchievementIcon5Image,  &AchievementIcon6Image,  &AchievementIcon7Image,  &AchievementIcon8Image,
    &AchievementIcon9Image,  &AchievementIcon10Image, &AchievementIcon11Image, &AchievementIcon12Image,
    &AchievementIcon13Image, &AchievementIcon14Image, &AchievementIcon15Image, &AchievementIcon16Image,
    &AchievementIcon17Image,
};

AchievementEntry MakeEntry(ELanguage language, uint16_t id) {
    AchievementEntry entry;
    entry.id = id;
    if (const AchievementText* text = FindAchievementText(id, language)) {
        entry.name = text->name;
        entry.unlockedText = text->unlockedText;
        entry.lockedText = text->lockedText;
    }
    std::lock_guard lock(AchievementIconLock);
    const auto icon = AchievementIconMap.find(id);
    entry.icon = icon == AchievementIconMap.end() ? nullptr : icon->second.get();
    return entry;
}

} // namespace

AchievementIconTextures AchievementIconMap = MakeIconMap();
std::mutex AchievementIconLock;

const EmbeddedBlob& AchievementIconImage(uint16_t id) {
    // The range test guards the subtraction: id 17 reads index 16, while 0 and 18 give the default
    // image.
    return id >= 1 && id <= kAchievementCount ? *kIconImages[id - 1] : AchievementIconDefaultImage;
}

HostTexturePtr LoadAchievementIconImage(const EmbeddedBlob& image) {
    const std::optional<std::vector<uint8_t>> bytes = UnpackEmbeddedBlob(image);
    if (!bytes) return nullptr;
    return LoadTextureFromMemory(bytes->data(), bytes->size());
}

HostTexturePtr LoadAchievementIcon(uint16_t id) {
    return LoadAchievementIconImage(AchievementIconImage(id));
}

std::vector<AchievementEntry> GetAllAchievementEntries(ELanguage language) {
    std::vector<AchievementEntry> entries;
    entries.reserve(kAchievementCount);
    for (uint16_t id = 1; id <= kAchievementCount; ++id) entries.push_back(MakeEntry(language, id));
    return entries;
}

AchievementEntry GetAchievementEntry(ELanguage language, uint8_t id) {
    return MakeEntry(language, id);
}

void AchievementManager::LoadIcons() {
    for (uint16_t id = 1; id <= kAchievementCount; ++id) {
        HostTexturePtr texture = LoadAchievementIcon(id);
        if (!texture) {
            LogError("*", "The icon of achievement {} cannot be loaded; it shows the default icon.", id);
            // Id 0 is outside the table's range, so this decodes the default image; if that fails
            // too, the slot receives null.
            texture = LoadAchievementIcon(0);
        }
        // Declared outside the locked block so the replaced texture is handed over after the lock
        // is released. On the first load the slot is new, so this stays empty.
        HostTexturePtr old;
        {
            std::lock_guard lock(AchievementIconLock);
            HostTexturePtr& slot = AchievementIconMap[id];
            old = std::move(slot);
            slot = std::move(texture);
        }
        // A UI frame still queued may draw the old one: it goes after that
        // frame has passed its fence.
        ReleaseHostTextureAfterFrame(std::move(old));
    }
}
