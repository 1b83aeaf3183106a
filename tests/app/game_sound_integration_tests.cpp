// The demo's game sound objects (--game-sound) in the real tarnwick
// executable, heard through SDL's disk audio driver with MuteOnFocusLost off:
// the tone's plateaus at game volume 100 and at each distance lie the logged
// level under the first one, the panned channel is heard on the left only,
// and the idle music plays with IdleVantorPowersMusic on and is gone with it
// off or at MusicVolume 0, where the other tones stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "demo_game_fixture.h"
#include "guest/demo_game_sound.h"
#include "support/file_text.h"
#include "support/tone_levels.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kBlock = 4800; // a tenth of a second, blocks half overlapping
constexpr double kTone = demo::kGameSoundTone, kPanned = demo::kPannedChannelTone, kIdle = demo::kIdleMusicTone;

struct Heard {
    std::string out;
    std::vector<float> samples;
};

// One channel of the output (the other zeroed), for the side a tone is on.
std::vector<float> Side(const std::vector<float>& samples, int channel) {
    std::vector<float> side(samples.size(), 0.0f);
    for (size_t i = channel; i < samples.size(); i += 2) side[i] = samples[i];
    return side;
}

// The level of `frequency` in each block, in dB (very quiet blocks -400).
std::vector<double> BlockLevels(const std::vector<float>& samples, double frequency) {
    std::vector<double> levels;
    const size_t frames = samples.size() / 2;
    for (size_t first = 0; first + kBlock <= frames; first += kBlock / 2) {
        const double level = ToneLevels(samples, first, kBlock, {frequency})[frequency];
        levels.push_back(level > 0 ? 20 * std::log10(level) : -400.0);
    }
    return levels;
}

double Median(std::vector<double> values) {
    if (values.empty()) return -400.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The levels of `levels`' blocks in which `present` stands within 6 dB of its
// loudest: while the channel and the idle music play (the last second).
std::vector<double> While(const std::vector<double>& present, const std::vector<double>& levels) {
    std::vector<double> during;
    if (present.empty()) return during;
    const double loudest = *std::max_element(present.begin(), present.end());
    for (size_t b = 0; b < present.size() && b < levels.size(); ++b)
        if (present[b] > loudest - 6.0) during.push_back(levels[b]);
    return during;
}

class GameSoundRun : public DemoGameTest {
protected:
    Heard Run(const std::string& audio) {
        const fs::path output = dir / "output.raw";
        fs::remove(output);
        options.env["SDL_AUDIODRIVER"] = "disk";
        options.env["SDL_DISKAUDIOFILE"] = output.string();
        MakeDemo(dir / "game", {"--game-sound", "--frames", "1000000", "--fps", "60", "--progress", "0"});
        fs::create_directories(UserFolder());
        std::ofstream(UserFolder() / "config.toml", std::ios::trunc)
            << "[Video]\nVSync = false\n[Audio]\nMuteOnFocusLost = false\n"
            << audio;
        RunResult r = Tarnwick({"--use-cwd"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[Demo] Game sound: steps done\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("[Demo] Game sound: released\n"), std::string::npos) << r.out;
        Heard heard {r.out, Samples(ReadFileText(output))};
        EXPECT_GE(heard.samples.size() / 2, 7u * 48000u) << "six seconds of steps and one of the rest at least";
        return heard;
    }
};

TEST_F(GameSoundRun, EachPlateauLiesItsLoggedLevelUnderTheFirstAndThePannedToneIsOnTheLeftOnly) {
    const Heard heard = Run("");
    // The logged levels: game volume 100, then the five distances.
    std::vector<int> logged;
    static const std::regex level(R"(\[Demo\] Game sound: (?:level|distance \d+ units, level) (-?\d+) mB)");
    for (std::sregex_iterator it(heard.out.begin(), heard.out.end(), level), end; it != end; ++it)
        logged.push_back(std::stoi((*it)[1]));
    ASSERT_EQ(logged, (std::vector<int> {0, -301, -371, -738, -6345, -6400})) << heard.out;
    EXPECT_NE(heard.out.find("[Demo] Game sound: distance 30 units, level -301 mB, status 0x4\n"), std::string::npos);
    EXPECT_NE(heard.out.find("[Demo] Game sound: channel 21 started\n"), std::string::npos);

    const std::vector<double> levels = BlockLevels(heard.samples, kTone);
    ASSERT_FALSE(levels.empty());
    // The first plateau (0 mB): the loudest blocks; nothing is louder.
    const double loudest = *std::max_element(levels.begin(), levels.end());
    std::vector<double> top;
    for (double l : levels)
        if (l > loudest - 1.0) top.push_back(l);
    const double reference = Median(top);
    EXPECT_GE(top.size(), 10u) << "a second at 0 mB";
    // Every later level has a plateau of half a second or more within 0.5 dB
    // of its logged level under the first, and they come in the order logged.
    double previousMiddle = -1;
    for (size_t step = 1; step < logged.size(); ++step) {
        const double expected = reference + logged[step] / 100.0;
        std::vector<size_t> at;
        for (size_t b = 0; b < levels.size(); ++b)
            if (std::fabs(levels[b] - expected) <= 0.5) at.push_back(b);
        SCOPED_TRACE(testing::Message() << "level " << logged[step] << " mB");
        // 399 and 400 units lie 0.55 dB apart; at 400 the tone plays on
        // (64 dB under the first: as good as silent) while the channel and
        // the idle music play.
        EXPECT_GE(at.size(), 10u);
        if (at.empty()) continue;
        const double middle = double(at[at.size() / 2]);
        EXPECT_GT(middle, previousMiddle);
        previousMiddle = middle;
    }

    // The channel panned hard left: on the left, nothing on the right but
    // the floor that the output's hiccups on a busy machine spread over
    // every frequency.
    const std::vector<double> leftLevels = BlockLevels(Side(heard.samples, 0), kPanned);
    const std::vector<double> during = While(leftLevels, leftLevels);
    EXPECT_GE(during.size(), 10u) << "a second of the channel";
    const double left = Median(during);
    const double right = Median(While(leftLevels, BlockLevels(Side(heard.samples, 1), kPanned)));
    EXPECT_GT(left, reference - 20.0) << "the panned tone is heard";
    EXPECT_LT(right, left - 50.0) << "and only on the left";
    // The stepped tone is in the middle: both sides alike.
    EXPECT_NEAR(Median(BlockLevels(Side(heard.samples, 0), kTone)), Median(BlockLevels(Side(heard.samples, 1), kTone)),
                0.1);
}

TEST_F(GameSoundRun, TheIdleMusicPlaysWithTheOptionOnAndIsGoneWithItOffOrWithoutMusicVolume) {
    struct Case {
        const char* audio;
        bool switchedOn, heard;
    } cases[] = {{"IdleVantorPowersMusic = true\n", true, true},
                 {"IdleVantorPowersMusic = false\n", false, false},
                 {"IdleVantorPowersMusic = true\nMusicVolume = 0.0\n", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audio);
        const Heard heard = Run(c.audio);
        EXPECT_EQ(heard.out.find("[Demo] Game sound: idle music 3 on\n") != std::string::npos, c.switchedOn);
        EXPECT_EQ(heard.out.find("[Demo] Game sound: idle music 3 off\n") != std::string::npos, c.switchedOn);
        // While the channel plays (the idle music's second).
        const std::vector<double> pannedLevels = BlockLevels(heard.samples, kPanned);
        const std::vector<double> during = While(pannedLevels, pannedLevels);
        EXPECT_GE(during.size(), 10u) << "a second of the channel";
        const double panned = Median(during);
        const double idle = Median(While(pannedLevels, BlockLevels(heard.samples, kIdle)));
        const std::vector<double> toneLevels = BlockLevels(heard.samples, kTone);
        const double tone = toneLevels.empty() ? -400.0 : *std::max_element(toneLevels.begin(), toneLevels.end());
        EXPECT_GT(panned, tone - 20.0) << "the channel's tone remains";
        EXPECT_GT(tone, panned - 20.0) << "the stepped tone remains";
        if (c.heard) EXPECT_GT(idle, panned - 20.0) << "the idle music plays";
        else EXPECT_LT(idle, panned - 50.0) << "the idle music is not heard";
    }
}

} // namespace
