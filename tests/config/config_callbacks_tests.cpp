// The Language callback: the game's two language words written on the main
// thread while the game has not started, English for undefined languages,
// nothing once the game runs. (The window settings' callbacks are tested
// with the window, tests/window/window_setting_tests.cpp.)
#include <gtest/gtest.h>

#include "base/main_thread_queue.h"
#include "base/process_state.h"
#include "config/setting_callbacks.h"
#include "config_test_support.h"
#include "runtime/guest_memory.h"

namespace config_test {
namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;

class LanguageCallbackTest : public ConfigTest {
protected:
    static void SetUpTestSuite() {
        if (!GuestMemoryBase) {
            ASSERT_TRUE(ReserveGuestMemory());
        }
    }

    void SetUp() override {
        ConfigTest::SetUp();
        TakeMainThreadTasks(TheMainThreadQueue());
        GameStarted = false;
        WriteWords(kUntouched);
    }

    void TearDown() override {
        TakeMainThreadTasks(TheMainThreadQueue());
        GameStarted = false;
        ConfigTest::TearDown();
    }

    static void WriteWords(uint32_t value) {
        GuestStore<uint32_t>(GuestMemoryBase, Config::kGuestLanguageWord, value);
        GuestStore<uint32_t>(GuestMemoryBase, Config::kGuestLanguageWordCopy, value);
    }
    static uint32_t Word() { return GuestLoad<uint32_t>(GuestMemoryBase, Config::kGuestLanguageWord); }
    static uint32_t WordCopy() { return GuestLoad<uint32_t>(GuestMemoryBase, Config::kGuestLanguageWordCopy); }

    static void Change(ELanguage language) {
        Config::Language.Value = language;
        Config::Language.ChangedCallback(&Config::Language);
    }
};

} // namespace

TEST(GameLanguageWord, UndefinedLanguagesAreEnglish) {
    struct Case {
        uint32_t language, word;
    } cases[] = {{1, 1}, {2, 2}, {6, 6}, {7, 1}, {8, 1}, {0xFFFFFFFF, 1}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(Config::GameLanguageWord(c.language), c.word) << c.language;
}

TEST_F(LanguageCallbackTest, BeforeTheGameStartsBothWordsAreWrittenOnTheMainThread) {
    Change(ELanguage::Japanese);
    // Posted, not written: the main thread writes them.
    EXPECT_EQ(Word(), kUntouched);
    DrainMainThreadQueue(TheMainThreadQueue());
    EXPECT_EQ(Word(), 2u);
    EXPECT_EQ(WordCopy(), 2u);

    // An undefined language is taken as English; the number is taken when the
    // task is posted.
    Change(static_cast<ELanguage>(9));
    Config::Language.Value = ELanguage::German;
    DrainMainThreadQueue(TheMainThreadQueue());
    EXPECT_EQ(Word(), 1u);
    EXPECT_EQ(WordCopy(), 1u);
}

TEST_F(LanguageCallbackTest, AfterTheGameStartedAChangePostsNothing) {
    GameStarted = true;
    Change(ELanguage::French);
    EXPECT_TRUE(TakeMainThreadTasks(TheMainThreadQueue()).empty());
    EXPECT_EQ(Word(), kUntouched);
    EXPECT_EQ(WordCopy(), kUntouched);
}

TEST_F(LanguageCallbackTest, TheFileAtLoadPostsTheLanguage) {
    WriteConfig("[System]\nLanguage = \"Italian\"\n");
    Logged([] { Config::Load(); });
    std::vector<MainThreadTask> tasks = TakeMainThreadTasks(TheMainThreadQueue());
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(Word(), kUntouched);
    RunMainThreadTasks(tasks);
    EXPECT_EQ(Word(), 6u);
    EXPECT_EQ(WordCopy(), 6u);
}

} // namespace config_test
