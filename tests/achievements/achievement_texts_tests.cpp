// The achievement texts and the display entries: the lookup's fallbacks, the
// entries' order and exact language, and the form rules every text keeps.
#include <gtest/gtest.h>

#include <set>

#include "achievements/achievement_icons.h"
#include "config/config.h"
#include "locale/achievement_texts.h"
#include "locale/locale.h"
#include "res/ui_images.h"
#include "support/scoped_setting.h"
#include "support/text_checks.h"

// Checks the achievement text table through its two lookups, one that falls back to other texts
// and one that answers null, then the display entries built from it and the image picked for an
// id. Several checks compare addresses instead of wording, which shows which stored object a
// lookup chose. The entry checks expect an icon map that no one has filled, so icons must not have
// been loaded before them.
TEST(AchievementTexts, TheCurrentLanguageThenEnglishThenTheMissingTexts) {
    ScopedSetting language(Config::Language, ELanguage::German);
    EXPECT_EQ(GetAchievementText(16).name, "Gegen die Uhr");
    EXPECT_EQ(&GetAchievementText(16), FindAchievementText(16, ELanguage::German));
    // A language the table does not hold: English.
    EXPECT_EQ(&GetAchievementText(16, static_cast<ELanguage>(7)), FindAchievementText(16, ELanguage::English));
    EXPECT_EQ(GetAchievementText(16, static_cast<ELanguage>(0)).name, "Against the Clock");
    // These ids sit just outside 1 to 17 on both sides, plus the largest 32-bit value.
    for (uint32_t id : {0u, 18u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        const AchievementText& text = GetAchievementText(id);
        EXPECT_EQ(&text, &MissingAchievementText);
        EXPECT_EQ(text.name, "<missing string>");
        EXPECT_EQ(text.lockedText, "<missing string>");
        EXPECT_EQ(text.unlockedText, "<missing string>");
        EXPECT_EQ(text.name, MissingString);
        EXPECT_EQ(FindAchievementText(id, ELanguage::English), nullptr);
    }
}

TEST(AchievementTexts, EveryIdHasAllSixLanguagesAndTheFnvHashIsTheKeysBytes) {
    EXPECT_EQ(AchievementTextTable.size(), 17u);
    for (uint32_t id = 1; id <= 17; ++id) {
        ASSERT_TRUE(AchievementTextTable.contains(id)) << id;
        EXPECT_EQ(AchievementTextTable.at(id).size(), 6u) << id;
    }
    // FNV-1a 64 of the four bytes 01 00 00 00, worked out by hand.
    uint64_t expected = 0xCBF29CE484222325ull;
    // FNV-1a xors the byte in before it multiplies, and the product wraps modulo 2^64. The 1 comes
    // first because the key's bytes are taken in little-endian order.
    for (uint8_t byte : {1, 0, 0, 0}) expected = (expected ^ byte) * 0x100000001B3ull;
    EXPECT_EQ(AchievementKeyHash {}(uint32_t {1}), expected);
    EXPECT_EQ(AchievementKeyHash {}(ELanguage::English), expected);
    // The key's width is part of the hash: a 16-bit 1 feeds in 01 00 and stops two rounds earlier,
    // so a lookup must hash the same width as the stored key.
    EXPECT_NE(AchievementKeyHash {}(uint16_t {1}), expected); // two bytes only
}

TEST(AchievementTexts, EveryTextIsCleanNonEmptyAndDistinctWithinItsLanguage) {
    for (ELanguage language : kAllLanguages) {
        // A fresh set per language, so a name may recur in another language but not within one.
        std::set<std::string> names;
        for (uint32_t id = 1; id <= 17; ++id) {
            const AchievementText* text = FindAchievementText(id, language);
            ASSERT_NE(text, nullptr) << id;
            for (const std::string* s : {&text->name, &text->lockedText, &text->unlockedText}) {
                SCOPED_TRACE(*s);
                EXPECT_FALSE(s->empty());
                const std::vector<char32_t> chars = text_checks::ExpectCleanText(*s);
                EXPECT_FALSE(chars.empty());
                EXPECT_EQ(s->find('\n'), std::string::npos);
            }
            EXPECT_NE(text->lockedText, text->unlockedText);
            EXPECT_TRUE(names.insert(text->name).second) << text->name;
        }
    }
}

TEST(AchievementTexts, EntriesAreIdsOneToSeventeenInTheExactLanguageWithoutInserting) {
    for (ELanguage language : kAllLanguages) {
        const std::vector<AchievementEntry> entries = GetAllAchievementEntries(language);
        ASSERT_EQ(entries.size(), 17u);
        for (uint16_t i = 0; i < 17; ++i) {
            const AchievementText* text = FindAchievementText(i + 1, language);
            EXPECT_EQ(entries[i].id, i + 1);
            EXPECT_EQ(entries[i].name, text->name);
            EXPECT_EQ(entries[i].lockedText, text->lockedText);
            EXPECT_EQ(entries[i].unlockedText, text->unlockedText);
            EXPECT_EQ(entries[i].icon, nullptr); // no device: no icons yet
        }
    }
    // Outside the table: empty texts, never English or the missing text, and
    // nothing added to the table or the icon map.
    for (uint8_t id : {0, 18, 255}) {
        const AchievementEntry entry = GetAchievementEntry(ELanguage::English, id);
        EXPECT_EQ(entry.id, id);
        EXPECT_TRUE(entry.name.empty() && entry.lockedText.empty() && entry.unlockedText.empty());
        EXPECT_EQ(entry.icon, nullptr);
    }
    EXPECT_TRUE(GetAchievementEntry(static_cast<ELanguage>(9), 3).name.empty());
    // Indexing the table with operator[] would have grown it: ids 0, 18 and 255 would push the
    // size past 17, and language 9 under id 3 would make seven languages there.
    EXPECT_EQ(AchievementTextTable.size(), 17u);
    EXPECT_EQ(AchievementTextTable.at(3).size(), 6u);
    std::lock_guard lock(AchievementIconLock);
    EXPECT_TRUE(AchievementIconMap.empty());
}

TEST(AchievementIcons, EachIdHasItsOwnImageAndEveryOtherIdTheDefault) {
    // The set holds addresses, so two ids sharing one blob would leave fewer than 17 members.
    std::set<const EmbeddedBlob*> images;
    for (uint16_t id = 1; id <= 17; ++id) images.insert(&AchievementIconImage(id));
    EXPECT_EQ(images.size(), 17u);
    for (uint16_t id : {0, 18, 65535}) {
        EXPECT_EQ(&AchievementIconImage(id), &AchievementIconDefaultImage);
        EXPECT_EQ(images.count(&AchievementIconImage(id)), 0u);
    }
    // Starting at 0 brings the default image under the same size check as the 17 others.
    for (uint16_t id = 0; id <= 17; ++id) {
        SCOPED_TRACE(id);
        const std::optional<RgbaImage> image = DecodeEmbeddedImage(AchievementIconImage(id));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 128);
        EXPECT_EQ(image->height, 128);
    }
}
