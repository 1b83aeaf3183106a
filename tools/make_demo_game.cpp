// Build step: writes the demo game into a game folder.
//
//   tw_make_demo_game <game folder> [--frames N] [--fps N] [--progress N]
//                     [--restart-after-run N] [--game-seconds N] [--debug-keys]
//                     [--scripted-pad] [--scripted-pads N] [--players N] [--quit-prompt]
//                     [--options-menu] [--pause-menu] [--ui-scenes] [--scenes] [--aspect-scene] [--aspect-menu]
//                     [--aspect-movie] [--stage-fixes] [--deallocator-trap] [--unlock <ids>] [--gameplay]
//                     [--player-hooks] [--game-sound] [--file-table <file>]
//
// The folder receives default.xbe, the demo's data files (data, textures,
// credits, an archive holding a texture dictionary) and its sound (a looped
// sound and a voice archive). With --scripted-pad the demo drives a virtual
// gamepad of its own on port 1. With --players N (2 to 4) it plays split
// screen with N players, and --scripted-pads N (1 to 4; more than 1 only
// with --players) then drives a virtual gamepad per port 1 to N, each with
// its player's script (with --player-hooks the scripts also press the
// buttons of the per-player hooks: guest/demo_player_hooks.h). With
// --pause-menu it plays on after its frames until Start pauses a pause menu
// of its own, whose list is a UI scene project of its own in csdFiles/, and
// ends on its Quit (guest/demo_pause_menu.h). With --quit-prompt it shows a
// title screen after its frames, whose Back raises the host's quit prompt,
// until Start is pressed on it; with --options-menu it then runs a title menu
// whose Options entry opens the options menu. With --ui-scenes it
// also writes two UI scene projects into csdFiles/ and creates and draws them
// every frame over its picture (guest/demo_ui_scenes.h). With --scenes it
// plays a cutscene with a camera cut and its own music, a fade-in and player
// objects through the game's cutscene, tween and player routines
// (guest/demo_scenes.h). With --aspect-scene
// it draws its aspect scene over everything (a world seen through the game's
// camera, texts, sprites, a picture model); with --aspect-menu that scene's
// menu panels in the game's menu mode, with --aspect-movie its movie
// (guest/demo_aspect_scene.h). With --stage-fixes it runs its part for the
// game and stage fixes (motions, a collision mesh, a HUD scene shown while
// the game's HUD word says so); with --deallocator-trap it reaches the game's
// allocator trap after a few frames (guest/demo_stage_fixes.h). With
// --unlock 1,2,... (ids 1 to 16) it meets those achievements' conditions
// once, after reading its save, through the game routines where the game
// detects them (guest/demo_achievements.h). With --gameplay it runs a player
// with two gauges drawn as bars and a jump, and logs the alternative
// gameplay's values (guest/demo_gameplay.h; not with --players). With
// --game-sound it plays the game's own sound objects: a tone stepped by
// volume and distance, a panned channel and a player object's idle music,
// then ends (guest/demo_game_sound.h). With --game-seconds
// it also ends once that much game time (the sum of its frame times) has
// passed. --fps is the game's own frame rate, which the host's frame-rate
// target overrides outside cutscenes. With --file-table, the installer's
// built-in list of the folder's files and their XXH3-64 digests is written as
// C++ text (file_table_writer.h); default.xbe is accepted with either key.
// Bad arguments are refused with the usage line and exit code 2; a folder or
// file that cannot be written gives exit code 1.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <xxhash.h>

#include "archive_writer.h"
#include "file_table_writer.h"
#include "guest/demo_files.h"
#include "guest/demo_textures.h"
#include "guest/demo_ui_scenes.h"
#include "os/os.h"
#include "xbe_writer.h"
#include "xbox_adpcm_encoder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: tw_make_demo_game <game folder> [--frames N] [--fps N] [--progress N] "
    "[--restart-after-run N] [--game-seconds N] [--debug-keys] [--scripted-pad] [--scripted-pads N] [--players N] "
    "[--quit-prompt] [--options-menu] [--pause-menu] [--ui-scenes] [--scenes] [--aspect-scene] [--aspect-menu] "
    "[--aspect-movie] [--stage-fixes] [--deallocator-trap] [--unlock <ids>] [--gameplay] [--player-hooks] "
    "[--game-sound] [--file-table <file>]\n";
constexpr int kUsageExit = 2;

// The digest table is a few hundred bytes; this only bounds what is compared.
constexpr uint64_t kMaxFileTableBytes = 1 << 20;

[[noreturn]] void Refuse(const std::string& why) {
    std::fprintf(stderr, "tw_make_demo_game: %s\n%s", why.c_str(), kUsage);
    std::exit(kUsageExit);
}

// A count: decimal digits only (no sign, no blanks), at most 2^32 - 1.
uint32_t ParseCount(const char* option, const char* text) {
    const size_t length = std::strlen(text);
    bool digits = length > 0 && length <= 10;
    for (size_t i = 0; digits && i < length; ++i) digits = text[i] >= '0' && text[i] <= '9';
    const unsigned long long v = digits ? std::strtoull(text, nullptr, 10) : 0;
    if (!digits || v > 0xFFFFFFFFull)
        Refuse(std::string(option) + " needs a whole number from 0 to 4294967295, not \"" + text + "\"");
    return static_cast<uint32_t>(v);
}

// The bits of a comma-separated list of achievement ids 1 to 16.
uint32_t ParseUnlockIds(const char* text) {
    uint32_t mask = 0;
    std::string list = text;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const uint32_t id = ParseCount("--unlock", item.c_str());
        if (id < 1 || id > 16) Refuse("--unlock takes achievement ids 1 to 16, not " + item);
        mask |= 1u << id;
        if (comma == std::string::npos) return mask;
        start = comma + 1;
    }
}

// The demo's looped sound: a soft stereo chord (a different note on each
// side), encoded as Xbox ADPCM, with its loop region in source bytes.
std::vector<uint8_t> MakeSoundFile() {
    constexpr double kPi = 3.14159265358979323846;
    const uint32_t frames = demo::kSoundBlocks * 65;
    std::vector<int16_t> samples(size_t(frames) * demo::kSoundChannels);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / demo::kSoundRate;
        samples[2 * i] =
            static_cast<int16_t>(6000 * std::sin(2 * kPi * 220.0 * t) + 3000 * std::sin(2 * kPi * 330.0 * t));
        samples[2 * i + 1] = static_cast<int16_t>(6000 * std::sin(2 * kPi * 277.2 * t));
    }
    const std::vector<uint8_t> adpcm = EncodeXboxAdpcm(samples, demo::kSoundChannels);
    const uint32_t blockBytes = 36u * demo::kSoundChannels;
    const demo::SoundFileHeader header {demo::kSoundMagic,
                                        demo::kSoundChannels,
                                        0,
                                        demo::kSoundRate,
                                        static_cast<uint32_t>(adpcm.size()),
                                        demo::kSoundLoopFirstBlock * blockBytes,
                                        demo::kSoundLoopBlocks * blockBytes};
    std::vector<uint8_t> file(sizeof header + adpcm.size());
    std::memcpy(file.data(), &header, sizeof header);
    std::memcpy(file.data() + sizeof header, adpcm.data(), adpcm.size());
    return file;
}

// The ".one" archive: a texture dictionary (stored packed, as the game
// stores many members) of two small textures (their pixels a colour each)
// and the texture the demo draws, and a layout record.
std::vector<uint8_t> MakeArchiveFile() {
    std::vector<DictionaryTexture> textures;
    uint8_t shade = 0x40;
    for (const char* name : demo::kDictionaryTextures) {
        textures.push_back({name, std::vector<uint8_t>(64, shade), 5});
        shade = static_cast<uint8_t>(shade + 0x40);
    }
    textures.push_back({demo::kDictionaryTexture, demo::DictionaryRaster(demo::DictionaryTexel), 5});
    const std::vector<uint8_t> layout = {'T', 'W', 'L', 'Y', 1, 0, 0, 0};
    return WriteOneArchive({{demo::kArchiveDictionaryMember, WriteSimpleDictionary(textures), kOnePackedMember},
                            {demo::kArchiveLayoutMember, layout, 0}});
}

// The voice archive: a few bytes per line, standing in for the streams.
std::vector<uint8_t> MakeVoiceArchive() {
    std::vector<ArchiveMember> members;
    for (const char* name : demo::kVoiceMembers) members.push_back({name, std::vector<uint8_t>(name, name + 8), 0});
    return WriteAfsArchive(members);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) Refuse("no game folder given");
    const fs::path folder = argv[1];
    if (folder.empty() || argv[1][0] == '-') Refuse("the first argument must be the game folder");
    demo::Config config {demo::kConfigMagic,
                         demo::kDefaultFrameCount,
                         demo::kDefaultFramesPerSecond,
                         demo::kDefaultProgressInterval,
                         0,
                         0,
                         0,
                         0,
                         0,
                         0};
    bool debugKeys = false;
    bool fileTableGiven = false;
    fs::path fileTable;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--frames" && hasValue) config.frameCount = ParseCount("--frames", argv[++i]);
        else if (a == "--fps" && hasValue) config.framesPerSecond = ParseCount("--fps", argv[++i]);
        else if (a == "--progress" && hasValue) config.progressInterval = ParseCount("--progress", argv[++i]);
        else if (a == "--restart-after-run" && hasValue)
            config.restartAfterRun = ParseCount("--restart-after-run", argv[++i]);
        else if (a == "--game-seconds" && hasValue) config.gameSeconds = ParseCount("--game-seconds", argv[++i]);
        else if (a == "--file-table" && hasValue) {
            fileTable = argv[++i];
            fileTableGiven = true;
        } else if (a == "--debug-keys") debugKeys = true;
        else if (a == "--scripted-pad") {
            config.flags |= demo::kConfigFlagScriptedPad;
            config.scriptedPads = 1;
        } else if (a == "--scripted-pads" && hasValue) {
            config.scriptedPads = ParseCount("--scripted-pads", argv[++i]);
            if (config.scriptedPads < 1 || config.scriptedPads > 4) Refuse("--scripted-pads must be 1 to 4");
            config.flags |= demo::kConfigFlagScriptedPad;
        } else if (a == "--players" && hasValue) {
            config.players = ParseCount("--players", argv[++i]);
            if (config.players < 2 || config.players > 4) Refuse("--players must be 2 to 4");
        } else if (a == "--quit-prompt") config.flags |= demo::kConfigFlagQuitPrompt;
        else if (a == "--options-menu") config.flags |= demo::kConfigFlagOptionsMenu;
        else if (a == "--pause-menu") config.flags |= demo::kConfigFlagPauseMenu;
        else if (a == "--ui-scenes") config.flags |= demo::kConfigFlagUiScenes;
        else if (a == "--scenes") config.flags |= demo::kConfigFlagScenes;
        else if (a == "--aspect-scene") config.flags |= demo::kConfigFlagAspectScene;
        else if (a == "--aspect-menu") config.flags |= demo::kConfigFlagAspectMenu;
        else if (a == "--aspect-movie") config.flags |= demo::kConfigFlagAspectMovie;
        else if (a == "--gameplay") config.flags |= demo::kConfigFlagGameplay;
        else if (a == "--player-hooks") config.flags |= demo::kConfigFlagPlayerHooks;
        else if (a == "--stage-fixes") config.flags |= demo::kConfigFlagStageFixes;
        else if (a == "--deallocator-trap") config.flags |= demo::kConfigFlagDeallocatorTrap;
        else if (a == "--unlock" && hasValue) config.unlockMask = ParseUnlockIds(argv[++i]);
        else if (a == "--game-sound") config.flags |= demo::kConfigFlagGameSound;
        else Refuse("unknown or incomplete option \"" + a + "\"");
    }
    if (config.framesPerSecond == 0) Refuse("--fps must be at least 1");
    if (config.scriptedPads > 1 && config.players == 0) Refuse("--scripted-pads above 1 needs --players");
    if (config.players != 0 && config.scriptedPads > config.players) Refuse("--scripted-pads exceeds --players");
    // Both make the game's current player object (0x54963C) their own.
    if (config.players != 0 && (config.flags & demo::kConfigFlagGameplay)) Refuse("--gameplay is not for split screen");
    std::error_code ec;
    if (fileTableGiven && fileTable.empty()) Refuse("--file-table needs a file name");
    if (fileTableGiven && fs::is_directory(fileTable, ec)) Refuse("--file-table names a folder: " + fileTable.string());

    fs::create_directories(folder, ec);
    std::vector<uint8_t> xbe = WriteXbe(MakeDemoXbeSpec(config, debugKeys));
    std::vector<uint8_t> data = demo::MakeDataFile();
    std::vector<uint8_t> sound = MakeSoundFile();
    std::vector<uint8_t> textures = demo::MakeTextureFile();
    std::vector<uint8_t> archive = MakeArchiveFile();
    std::vector<uint8_t> voices = MakeVoiceArchive();
    const std::string credits = demo::kCreditsText;
    // The game's files, in ascending byte order of their paths.
    std::vector<std::pair<std::string, std::string>> files = {
        {demo::kCreditsFile, credits},
        {demo::kDataFile, std::string(data.begin(), data.end())},
        {demo::kArchiveFile, std::string(archive.begin(), archive.end())},
        {demo::kTextureFile, std::string(textures.begin(), textures.end())},
        {"default.xbe", std::string(xbe.begin(), xbe.end())},
        {demo::kSoundFile, std::string(sound.begin(), sound.end())},
        {demo::kVoiceArchiveFile, std::string(voices.begin(), voices.end())},
    };
    if (config.flags & demo::kConfigFlagUiScenes) {
        const std::vector<uint8_t> hud = demo::MakeUiProjectFile(demo::kHudProject);
        const std::vector<uint8_t> menu = demo::MakeUiProjectFile(demo::kMenuProject);
        // Before the others: "csdFiles/" sorts first.
        files.insert(files.begin(), {{demo::kHudProjectFile, std::string(hud.begin(), hud.end())},
                                     {demo::kMenuProjectFile, std::string(menu.begin(), menu.end())}});
    }
    if (config.flags & demo::kConfigFlagPauseMenu) {
        const std::vector<uint8_t> pause = demo::MakeUiProjectFile(demo::kPauseProject);
        const auto at = files.begin() + ((config.flags & demo::kConfigFlagUiScenes) ? 2 : 0);
        files.insert(at, {demo::kPauseProjectFile, std::string(pause.begin(), pause.end())});
    }
    for (const auto& [name, bytes] : files) {
        const fs::path path = folder / name;
        fs::create_directories(path.parent_path(), ec);
        Error error;
        if (!os::ReplaceFileContents(path, bytes, &error)) {
            std::fprintf(stderr, "tw_make_demo_game: %s\n", error.Message().c_str());
            return 1;
        }
    }

    if (!fileTable.empty()) {
        // The game executable is accepted as the retail- and as the
        // debug-keyed build of the same demo.
        std::vector<FileTableRow> rows;
        for (const auto& [name, bytes] : files) rows.push_back({name, {XXH3_64bits(bytes.data(), bytes.size())}});
        for (FileTableRow& row : rows) {
            if (row.path != "default.xbe") continue;
            row.digests.clear();
            for (bool debug : {false, true}) {
                const std::vector<uint8_t> keyed = WriteXbe(MakeDemoXbeSpec(config, debug));
                row.digests.push_back(XXH3_64bits(keyed.data(), keyed.size()));
            }
        }
        std::string table;
        std::string problem;
        if (!WriteFileTableText(rows, table, problem)) {
            std::fprintf(stderr, "tw_make_demo_game: the list of game files cannot hold %s\n", problem.c_str());
            return 1;
        }
        if (fileTable.has_parent_path()) fs::create_directories(fileTable.parent_path(), ec);
        // Rewritten only when it changes, so the build does not recompile
        // what includes it.
        std::string previous;
        os::ReadRegularFile(fileTable, kMaxFileTableBytes, previous);
        Error error;
        if (previous != table && !os::ReplaceFileContents(fileTable, table, &error)) {
            std::fprintf(stderr, "tw_make_demo_game: %s\n", error.Message().c_str());
            return 1;
        }
    }
    return 0;
}
