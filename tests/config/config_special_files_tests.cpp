// config.toml when it is not a plain file of the player's: loading never
// blocks or reads without end, and says which file and why; saving never
// replaces a FIFO, device, folder or link, and keeps a regular file that
// failed to load; a file the player cannot read is kept, and the new one is
// readable; a folder that cannot be made is reported as such.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include "config/config.h"
#include "config_test_support.h"
#include "support/special_files.h"
#include "support/unprivileged.h"

using namespace config_test;
using special_files::Kind;

namespace {

constexpr uint64_t kOversized = (4u << 20) + 1; // just over the 4 MiB a configuration may have

class ConfigSpecialFileTest : public ConfigTest, public testing::WithParamInterface<special_files::KindName> {
protected:
    Kind kind() const { return GetParam().kind; }
    fs::path Outside() const { return root_ / "outside"; }
    special_files::HangGuard guard {30};
};

std::string KindName(const testing::TestParamInfo<special_files::KindName>& info) {
    return info.param.name;
}

} // namespace

TEST_P(ConfigSpecialFileTest, LoadAndSaveTellWhyAndReplaceNothingElse) {
    fs::create_directories(UserFolder);
    const fs::path path = ConfigPath();
    special_files::Make(kind(), path, Outside(), kOversized, "[Video]\nFPS = 30\n");
    const std::string readFailed = "[*] Failed to read configuration: " + path.string() + ": ";
    const std::string saving = "[*] Saving configuration...\n";
    const std::string writeFailed =
        saving + "[*] Failed to write configuration.\n[*] cannot replace " + path.string() + ": ";

    // Per kind: the reason the read is refused with, and the one the save is
    // refused with (null: nothing refused).
    struct Expected {
        Kind kind;
        const char* load;
        const char* save;
    };
    // clang-format off
    static constexpr Expected kExpected[] = {
        {Kind::Fifo,         "not a regular file (a FIFO)",             "not a regular file (a FIFO)"},
        {Kind::LinkToFifo,   "not a regular file (a FIFO)",             "what it links to is not a regular file (a FIFO)"},
        {Kind::LinkToDevice, "not a regular file (a character device)", "what it links to is not a regular file (a character device)"},
        {Kind::DanglingLink, nullptr,                                   nullptr},
        {Kind::LinkLoop,     "Too many levels of symbolic links",       "Too many levels of symbolic links"},
        {Kind::Folder,       "not a regular file (a folder)",           "not a regular file (a folder)"},
        {Kind::Unreadable,   nullptr,                                   nullptr}, // root reads it; the player's case is below
        {Kind::Oversized,    "larger than 4194304 bytes",               nullptr},
    };
    // clang-format on
    const Expected& expected =
        *std::find_if(std::begin(kExpected), std::end(kExpected), [&](const Expected& e) { return e.kind == kind(); });

    const std::string load = Logged([] { Config::Load(); });
    const std::string save = Logged([] { Config::Save(); });
    // A missing file (the end of a dangling link) is a first run: saved at once.
    const std::string firstRun = kind() == Kind::DanglingLink ? saving : "";
    EXPECT_EQ(load, expected.load ? readFailed + expected.load + "\n" : firstRun);
    if (expected.save) {
        EXPECT_EQ(save, writeFailed + expected.save + "\n");
    } else if (kind() == Kind::Oversized) {
        // A regular file that failed to load: kept whole before the new one
        // takes its place.
        EXPECT_EQ(save,
                  saving + "[*] The configuration that could not be loaded is kept as " + path.string() + ".broken\n");
        EXPECT_EQ(fs::file_size(path.string() + ".broken"), kOversized);
        EXPECT_EQ(ReadFile(path).rfind("[System]\n", 0), 0u);
    } else {
        EXPECT_EQ(save, saving);
    }
    if (kind() == Kind::Unreadable) {
        EXPECT_EQ(Config::FPS.Value, 30);
    }
    if (kind() == Kind::DanglingLink) {
        // Written where the link points; the link stays.
        EXPECT_NE(ReadFile(special_files::DanglingTarget(Outside())).find("[Video]\n"), std::string::npos);
    }
    special_files::ExpectLeftAlone(kind(), path, Outside());
    // Nothing half-written is left beside it.
    for (const auto& entry : fs::directory_iterator(UserFolder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConfigSpecialFileTest, testing::ValuesIn(special_files::kAllKinds), KindName);

// The player's own config.toml with no permissions: the read failure is told
// with its reason, the file is kept as it is, and the file written in its
// place can be read at the next start (it does not take over the unreadable
// mode).
TEST_F(ConfigTest, AnUnreadableFileIsKeptAndTheNewOneIsReadable) {
    WriteConfig("[Video]\nFPS = 30\n");
    ASSERT_EQ(chmod(ConfigPath().c_str(), 0), 0);
    unprivileged::GiveAway(root_);
    unprivileged::Run([&] {
        ConfigDef<int>& fps = Config::FPS;
        std::string log = Logged([] { Config::Load(); });
        EXPECT_EQ(log, "[*] Failed to read configuration: " + ConfigPath().string() + ": Permission denied\n");
        EXPECT_EQ(fps.Value, 60);
        log = Logged([] { Config::Save(); });
        const std::string kept = ConfigPath().string() + ".broken";
        EXPECT_NE(log.find("kept as " + kept + "\n"), std::string::npos) << log;
        struct stat st {};
        ASSERT_EQ(stat(kept.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0u); // the player's file, as it was
        ASSERT_EQ(stat(ConfigPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0400u);
        // The next start reads what this one wrote.
        fps.Value = 1;
        log = Logged([] { Config::Load(); });
        EXPECT_EQ(log, "");
        EXPECT_EQ(fps.Value, 60);
        EXPECT_TRUE(fps.LoadedFromFile);
    });
}

// A user folder that cannot be created is reported with the folder's own
// reason, not the "no such file" of the file that would have gone into it.
TEST_F(ConfigTest, AFolderThatCannotBeMadeIsReportedAsSuch) {
    // Root-proof: a file where a folder on the way should be.
    WriteFile(root_ / "blocked", "x");
    UserFolder = root_ / "blocked" / "Tarnwick";
    std::string log = Logged([] { Config::Save(); });
    EXPECT_EQ(log, "[*] Saving configuration...\n[*] Failed to write configuration.\n[*] cannot create the folder " +
                       UserFolder.string() + ": Not a directory\n");

    // A data folder the player cannot write to.
    fs::create_directories(root_ / "readonly");
    UserFolder = root_ / "readonly" / "Tarnwick";
    unprivileged::GiveAway(root_);
    fs::permissions(root_ / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
    unprivileged::Run([&] {
        const std::string log = Logged([] { Config::Save(); });
        EXPECT_EQ(log,
                  "[*] Saving configuration...\n[*] Failed to write configuration.\n[*] cannot create the folder " +
                      UserFolder.string() + ": Permission denied\n");
    });
}

// A value that cannot be used is set to its default, and the player is told
// which key and value, once each.
TEST_F(ConfigTest, UnusableValuesAreNamedOnce) {
    WriteConfig("[Video]\nFPS = \"sixty\"\nBrightness = inf\nBloomIntensity = nan\n"
                "ResolutionScale = 99999999999\nAspectRatio = \"Square\"\n"
                "GraphicsDevice = 1979-05-27T07:32:00Z\n[Update]\nLastChecked = -1.5\n");
    std::string log = Logged([] { Config::Load(); });
    // In the order of the file's settings. nan and inf are float values the
    // file may hold: kept, not reported.
    EXPECT_TRUE(std::isinf(Config::Brightness.Value));
    EXPECT_TRUE(std::isnan(Config::BloomIntensity.Value));
    EXPECT_EQ(log,
              "[*] GraphicsDevice = 1979-05-27T07:32:00Z in section Video is not usable; GraphicsDevice is set to its "
              "default, \"\"\n"
              "[*] AspectRatio = 'Square' in section Video is not usable; AspectRatio is set to its default, \"Auto\"\n"
              "[*] ResolutionScale = 99999999999 in section Video is not usable; ResolutionScale is set to its "
              "default, 1\n"
              "[*] FPS = 'sixty' in section Video is not usable; FPS is set to its default, 60\n"
              "[*] LastChecked = -1.5 in section Update is not usable; LastChecked is set to its default, 0\n");
    // Where a float setting feeds arithmetic, a non-finite value counts as its default.
    EXPECT_EQ(Config::FiniteValue(Config::Brightness), 0.5f);
    EXPECT_EQ(Config::FiniteValue(Config::BloomIntensity), 0.7f);
    Config::Brightness.Value = 0.25f;
    EXPECT_EQ(Config::FiniteValue(Config::Brightness), 0.25f);
}
