// The achievement icons on the recording back end: LoadIcons keeps exactly
// 17 textures however often the device is made, the old ones going only once
// the frames that may draw them have passed; the default image; damaged
// images; and the entries' icon pointers.
#include <gtest/gtest.h>

#include <vector>

#include "achievements/achievement_icons.h"
#include "achievements/achievement_manager.h"
#include "base/error.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_thread.h"
#include "recording_device_fixture.h"
#include "res/ui_images.h"
#include "ui/embedded_texture.h"

using recording::ObjectKind;

class AchievementIconTest : public RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        ASSERT_TRUE(BringUp()) << log;
        Drain();
        Present();
        Present();
    }
    void TearDown() override {
        {
            std::lock_guard lock(AchievementIconLock);
            AchievementIconMap.clear();
        }
        Drain();
        RecordingDeviceTest::TearDown();
    }

    // Runs what the threads have submitted, as the render thread would.
    void Drain() {
        RenderCommand commands[kRenderCommandDequeueMax];
        FlushRenderCommandBatch();
        while (const uint32_t n = DequeueRenderCommandsTimed(commands, 0)) ProcessRenderCommands(commands, n);
    }
    // One frame's end on the render thread.
    void Present() {
        RenderCommand present = RenderCommand::Of(RenderCommandType::Present);
        present.present.wait = 1;
        ProcessRenderCommands(&present, 1);
    }
    std::vector<GuestTexture*> Icons() {
        std::lock_guard lock(AchievementIconLock);
        std::vector<GuestTexture*> icons;
        for (uint16_t id = 1; id <= 17; ++id) icons.push_back(AchievementIconMap[id].get());
        return icons;
    }
};

TEST_F(AchievementIconTest, LoadingTwiceLeavesSeventeenLiveTexturesOnceTheFramesHavePassed) {
    const int64_t before = state->Live(ObjectKind::Texture);
    AchievementManager::LoadIcons();
    EXPECT_EQ(state->Live(ObjectKind::Texture), before + 17);
    const std::vector<GuestTexture*> first = Icons();
    for (GuestTexture* icon : first) {
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->image.width, 128u);
        EXPECT_EQ(icon->image.height, 128u);
    }
    AchievementManager::LoadIcons();
    const std::vector<GuestTexture*> second = Icons();
    for (size_t i = 0; i < 17; ++i) EXPECT_NE(second[i], nullptr);
    // The old ones are still there while a queued frame may draw them.
    Drain();
    EXPECT_EQ(state->Live(ObjectKind::Texture), before + 34);
    Present();
    Present();
    EXPECT_EQ(state->Live(ObjectKind::Texture), before + 17);
    EXPECT_EQ(Icons(), second);
    {
        std::lock_guard lock(AchievementIconLock);
        EXPECT_EQ(AchievementIconMap.size(), 17u);
    }
    // The entries point at the current textures.
    const std::vector<AchievementEntry> entries = GetAllAchievementEntries(ELanguage::French);
    for (size_t i = 0; i < 17; ++i) EXPECT_EQ(entries[i].icon, second[i]);
    EXPECT_EQ(GetAchievementEntry(ELanguage::French, 17).icon, second[16]);
}

TEST_F(AchievementIconTest, AnyOtherIdLoadsTheDefaultImageAndADamagedFrameGivesNull) {
    HostTexturePtr fallback = LoadAchievementIcon(18);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->image.width, 128u);
    EXPECT_NE(LoadAchievementIcon(0), nullptr);
    // The default image is not any achievement's.
    const std::optional<RgbaImage> defaultImage = DecodeEmbeddedImage(AchievementIconDefaultImage);
    ASSERT_TRUE(defaultImage);
    for (uint16_t id = 1; id <= 17; ++id) {
        const std::optional<RgbaImage> image = DecodeEmbeddedImage(AchievementIconImage(id));
        ASSERT_TRUE(image);
        EXPECT_NE(image->pixels, defaultImage->pixels) << id;
    }

    const EmbeddedBlob& good = AchievementIconImage(4);
    std::vector<uint8_t> bytes(good.data, good.data + good.compressedSize);
    bytes[0] ^= 0xFF; // the frame's magic number
    const int64_t live = state->Live(ObjectKind::Texture);
    EXPECT_EQ(LoadAchievementIconImage({bytes.data(), bytes.size(), good.size}), nullptr);
    // The frame's size must be the recorded one, exactly.
    EXPECT_EQ(LoadAchievementIconImage({good.data, good.compressedSize, good.size + 1}), nullptr);
    EXPECT_EQ(LoadAchievementIconImage({good.data, good.compressedSize - 1, good.size}), nullptr);
    EXPECT_EQ(state->Live(ObjectKind::Texture), live);
    EXPECT_NE(LoadAchievementIconImage(good), nullptr);
}

TEST_F(AchievementIconTest, TheMenuImagesLoadThroughTheEmbeddedLoader) {
    struct Case {
        const EmbeddedBlob* blob;
        uint32_t width, height;
    };
    const Case cases[] = {{&AchievementBackgroundImage, 512, 256},
                          {&AchievementFrameImage, 512, 370},
                          {&AchievementTitlesImage, 350, 350}};
    for (const Case& c : cases) {
        Error error;
        HostTexturePtr texture = LoadEmbeddedTexture(*c.blob, &error);
        ASSERT_NE(texture, nullptr) << error.Message();
        EXPECT_EQ(texture->image.width, c.width);
        EXPECT_EQ(texture->image.height, c.height);
    }
}
