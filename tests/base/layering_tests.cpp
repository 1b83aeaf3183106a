// The layer rule, checked by reading the source tree: a folder includes only
// from folders on a lower layer, and a library links only libraries of its
// own folder or of a lower layer. The layers, lowest first:
//
//   os -> base -> runtime, locale, plume -> shader, config, res -> window ->
//   audio, input -> gpu (the render core) -> gpu/translate (shader and
//   pipeline translation) -> kernel, d3d (the guest's kernel and Direct3D
//   entry points) -> ui (the host UI) -> patches (game patches) ->
//   achievements, install, modloader, multiplayer, services -> app
//
// Folders on one layer do not include or link each other either. The Error
// value (base/error.h) lies below them all. The game library (tw_guest, the
// stand-in for the translated code and the demo game) links into no library
// of src/: only into the executable and the tests that drive it; host code
// reaches it through the runtime's game-facing interface
// (runtime/translated_routines.h). See docs/architecture.md.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Layer of each folder under src/. Folders not listed are a failure of their
// own, so a new folder is placed deliberately.
const std::map<std::string, int>& Layers() {
    static const std::map<std::string, int> layers = {
        {"os", 0},           {"base", 1},      {"runtime", 2},       {"locale", 2},   {"plume", 2},
        {"shader", 3},       {"config", 3},    {"res", 3},           {"window", 4},   {"audio", 5},
        {"input", 5},        {"gpu", 6},       {"gpu/translate", 7}, {"kernel", 8},   {"d3d", 8},
        {"ui", 9},           {"patches", 10},  {"achievements", 11}, {"install", 11}, {"modloader", 11},
        {"multiplayer", 11}, {"services", 11}, {"app", 12},
    };
    return layers;
}
// The one error type is a plain value below every layer: the host services
// report their failures with it too.
const char* const kErrorHeader = "base/error.h";
const char* const kErrorLibrary = "tw_error";

// The game library: the stand-in for the translated code and the demo game.
const char* const kGameLibrary = "tw_guest";

// The src/ folder a path (relative to src/) belongs to: "gpu/translate" for
// "gpu/translate/x.h", else the first component.
std::string FolderOf(const std::string& relative) {
    if (relative.rfind("gpu/translate/", 0) == 0) return "gpu/translate";
    size_t slash = relative.find('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// Why `from` may not use `to` ("" when it may): a higher layer, or another
// folder of the same layer.
std::string RefusalOf(const std::string& from, int fromLayer, const std::string& to, int toLayer) {
    if (toLayer < fromLayer || to == from) return "";
    return from + " may not " + (toLayer == fromLayer ? "reach sideways into " : "reach up into ") + to;
}

// What an include names, relative to src/: C++ includes are written from
// src/ ("gpu/host_device.h"); HLSL includes, and C++ ones beginning with
// "../", name a file relative to the including file's folder. A path that
// leaves src/ gives "..".
std::string IncludedPath(const std::string& file, const std::string& included, bool hlsl) {
    if (!hlsl && included.rfind("../", 0) != 0) return included;
    const std::string resolved = (fs::path(file).parent_path() / included).lexically_normal().generic_string();
    return resolved.rfind("..", 0) == 0 ? std::string("..") : resolved;
}

// Every include that breaks the rule, as "file: include (why)".
std::vector<std::string> FindIncludeViolations(const fs::path& srcRoot) {
    std::vector<std::string> violations;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(srcRoot)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        const bool hlsl = ext == ".hlsl" || ext == ".hlsli";
        if (ext != ".h" && ext != ".cpp" && !hlsl) continue;
        std::string file = fs::relative(entry.path(), srcRoot).generic_string();
        std::string from = FolderOf(file);
        auto fromLayer = Layers().find(from);
        if (fromLayer == Layers().end()) {
            violations.push_back(file + ": folder \"" + from + "\" has no layer");
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("#include \"", 0) != 0) continue;
            size_t end = line.find('"', 10);
            if (end == std::string::npos) continue;
            std::string included = line.substr(10, end - 10);
            if (included == kErrorHeader) continue;
            const std::string path = IncludedPath(file, included, hlsl);
            if (path == "..") {
                violations.push_back(file + ": " + included + " (outside src/)");
                continue;
            }
            std::string to = FolderOf(path);
            if (to.empty() || to == from) continue;
            auto toLayer = Layers().find(to);
            if (toLayer == Layers().end()) {
                violations.push_back(file + ": " + included + " (not a folder of src/)");
                continue;
            }
            std::string why = RefusalOf(from, fromLayer->second, to, toLayer->second);
            if (!why.empty()) violations.push_back(file + ": " + included + " (" + why + ")");
        }
    }
    return violations;
}

// One library a CMakeLists.txt under src/ declares with tw_library.
struct Library {
    std::string folder;
    std::vector<std::string> links; // DEPS and PRIVATE_DEPS
};

// The text of a CMake file without its comments.
std::string WithoutComments(std::istream& in) {
    std::string text, line;
    while (std::getline(in, line)) {
        size_t hash = line.find('#');
        text += (hash == std::string::npos ? line : line.substr(0, hash)) + "\n";
    }
    return text;
}

// Every tw_library(...) call under src/, by library name.
std::map<std::string, Library> ReadLibraries(const fs::path& srcRoot) {
    std::map<std::string, Library> libraries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(srcRoot)) {
        if (!entry.is_regular_file() || entry.path().filename() != "CMakeLists.txt") continue;
        const std::string folder = fs::relative(entry.path().parent_path(), srcRoot).generic_string();
        std::ifstream in(entry.path());
        const std::string text = WithoutComments(in);
        for (size_t at = text.find("tw_library("); at != std::string::npos; at = text.find("tw_library(", at + 1)) {
            if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
            size_t open = at + std::string("tw_library").size(), close = open, depth = 0;
            for (; close < text.size(); ++close) {
                if (text[close] == '(') ++depth;
                if (text[close] == ')' && --depth == 0) break;
            }
            std::istringstream words(text.substr(open + 1, close - open - 1));
            std::string name, word, section;
            words >> name;
            Library library {folder, {}};
            while (words >> word) {
                if (word == "SOURCES" || word == "DEPS" || word == "PRIVATE_DEPS") {
                    section = word;
                } else if (section == "DEPS" || section == "PRIVATE_DEPS") {
                    library.links.push_back(word);
                }
            }
            libraries[name] = library;
        }
    }
    return libraries;
}

// Every link that breaks the rule, as "library: linked (why)", and every
// cycle among the libraries of src/.
std::vector<std::string> FindLinkViolations(const fs::path& srcRoot) {
    const std::map<std::string, Library> libraries = ReadLibraries(srcRoot);
    std::vector<std::string> violations;
    for (const auto& [name, library] : libraries) {
        auto fromLayer = Layers().find(library.folder);
        if (fromLayer == Layers().end()) {
            violations.push_back(name + ": folder \"" + library.folder + "\" has no layer");
            continue;
        }
        for (const std::string& link : library.links) {
            if (link == kGameLibrary) {
                violations.push_back(name + ": " + link + " (the game library links into no library of src/)");
                continue;
            }
            auto linked = libraries.find(link);
            if (link == kErrorLibrary || linked == libraries.end())
                continue; // not a library of src/ (a package, an interface target)
            auto toLayer = Layers().find(linked->second.folder);
            if (toLayer == Layers().end()) continue; // told for that library itself
            std::string why = RefusalOf(library.folder, fromLayer->second, linked->second.folder, toLayer->second);
            if (!why.empty()) violations.push_back(name + ": " + link + " (" + why + ")");
        }
    }
    // Cycles, which links inside one folder could still make.
    std::map<std::string, int> state; // 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
        state[name] = 1;
        path.push_back(name);
        for (const std::string& link : libraries.at(name).links) {
            if (!libraries.contains(link)) continue;
            if (state[link] == 1) {
                std::string cycle;
                for (auto it = std::find(path.begin(), path.end(), link); it != path.end(); ++it) cycle += *it + " -> ";
                violations.push_back("link cycle: " + cycle + link);
            } else if (state[link] == 0) {
                visit(link);
            }
        }
        path.pop_back();
        state[name] = 2;
    };
    for (const auto& [name, library] : libraries) {
        if (state[name] == 0) visit(name);
    }
    return violations;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

const fs::path kFixture = fs::path(TW_TEST_SOURCE_DIR) / "tests/base/layering_fixture/src";

} // namespace

TEST(Layering, EveryIncludeOfTheSourceTreePointsDownward) {
    std::vector<std::string> violations = FindIncludeViolations(fs::path(TW_TEST_SOURCE_DIR) / "src");
    EXPECT_TRUE(violations.empty()) << Joined(violations);
}

TEST(Layering, EveryLibraryOfTheSourceTreeLinksDownwardWithoutCycles) {
    std::vector<std::string> violations = FindLinkViolations(fs::path(TW_TEST_SOURCE_DIR) / "src");
    EXPECT_TRUE(violations.empty()) << Joined(violations);
    // The check saw the libraries: a tree without them would pass vacuously.
    const std::map<std::string, Library> libraries = ReadLibraries(fs::path(TW_TEST_SOURCE_DIR) / "src");
    for (const char* name : {"tw_window", "tw_gpu", "tw_pipeline_translate", "tw_d3d", "tw_ui", "tw_app"}) {
        EXPECT_TRUE(libraries.contains(name)) << name;
    }
    EXPECT_NE(std::find(libraries.at("tw_ui").links.begin(), libraries.at("tw_ui").links.end(), "tw_gpu"),
              libraries.at("tw_ui").links.end());
}

// The fixture tree in tests/base/layering_fixture holds one upward include
// (the render core reaching into the UI) and one upward link (the render
// core's library linking the UI's): the check finds exactly those.
TEST(Layering, TheFixtureWithAnUpwardIncludeAndAnUpwardLinkFails) {
    EXPECT_EQ(FindIncludeViolations(kFixture),
              (std::vector<std::string> {"gpu/present.cpp: ui/frame.h (gpu may not reach up into ui)"}));
    EXPECT_EQ(FindLinkViolations(kFixture),
              (std::vector<std::string> {"tw_gpu: tw_ui (gpu may not reach up into ui)"}));
}

TEST(Layering, TheCheckRefusesUpwardAndSidewaysIncludes) {
    TempDir dir;
    fs::path src = dir.path() / "src";
    WriteFile(src / "base/ok.cpp", "#include \"base/ok.h\"\n#include \"os/os.h\"\n#include <vector>\n");
    WriteFile(src / "os/os.h", "#include \"base/error.h\"\n");
    WriteFile(src / "ui/window.cpp", "#include \"gpu/video.h\"\n#include \"runtime/translated_routines.h\"\n");
    WriteFile(src / "d3d/draw.cpp", "#include \"gpu/translate/key.h\"\n#include \"window/game_window.h\"\n");
    WriteFile(src / "gpu/translate/hlsl/t.hlsl", "#include \"common.hlsli\"\n#include \"../../shaders/io.hlsli\"\n");
    WriteFile(src / "gpu/shaders/io.hlsli", "#include \"vertex_output.hlsli\"\n");
    EXPECT_TRUE(FindIncludeViolations(src).empty());

    // One bad include per case, each alone in the tree.
    const struct {
        const char* file;
        const char* text;
        const char* expected;
    } cases[] = {
        {"base/log.cpp", "#include \"app/startup.h\"\n",
         "base/log.cpp: app/startup.h (base may not reach up into app)"},
        {"os/os.cpp", "#include \"base/log.h\"\n", "os/os.cpp: base/log.h (os may not reach up into base)"},
        {"runtime/heap.cpp", "#include \"kernel/x.h\"\n",
         "runtime/heap.cpp: kernel/x.h (runtime may not reach up into kernel)"},
        {"runtime/a.h", "#include \"locale/l.h\"\n",
         "runtime/a.h: locale/l.h (runtime may not reach sideways into locale)"},
        {"plume/k.cpp", "#include \"guest/demo_game.h\"\n", "plume/k.cpp: guest/demo_game.h (not a folder of src/)"},
        {"gpu/translate/p.cpp", "#include \"app/shutdown.h\"\n",
         "gpu/translate/p.cpp: app/shutdown.h (gpu/translate may not reach up into app)"},
        {"gpu/draw_state.cpp", "#include \"gpu/translate/pipeline_cache_key.h\"\n",
         "gpu/draw_state.cpp: gpu/translate/pipeline_cache_key.h (gpu may not reach up into gpu/translate)"},
        {"window/game_window.cpp", "#include \"gpu/render_targets.h\"\n",
         "window/game_window.cpp: gpu/render_targets.h (window may not reach up into gpu)"},
        {"audio/mixer.cpp", "#include \"input/input.h\"\n",
         "audio/mixer.cpp: input/input.h (audio may not reach sideways into input)"},
        {"kernel/file.cpp", "#include \"achievements/achievement_manager.h\"\n",
         "kernel/file.cpp: achievements/achievement_manager.h (kernel may not reach up into achievements)"},
        {"ui/frame.cpp", "#include \"install/installer.h\"\n",
         "ui/frame.cpp: install/installer.h (ui may not reach up into install)"},
        {"newfolder/x.cpp", "", "newfolder/x.cpp: folder \"newfolder\" has no layer"},
        // Shader sources include by path from their own folder.
        {"gpu/shaders/io.hlsli", "#include \"../translate/hlsl/vertex_output.hlsli\"\n",
         "gpu/shaders/io.hlsli: ../translate/hlsl/vertex_output.hlsli (gpu may not reach up into gpu/translate)"},
        {"gpu/shaders/ui_ps.hlsl", "#include \"../../ui/ui_layout.hlsli\"\n",
         "gpu/shaders/ui_ps.hlsl: ../../ui/ui_layout.hlsli (gpu may not reach up into ui)"},
        {"window/x.cpp", "#include \"../gpu/present.h\"\n",
         "window/x.cpp: ../gpu/present.h (window may not reach up into gpu)"},
        {"gpu/shaders/x.hlsl", "#include \"../../../tools/t.hlsli\"\n",
         "gpu/shaders/x.hlsl: ../../../tools/t.hlsli (outside src/)"},
    };
    for (const auto& c : cases) {
        TempDir one;
        WriteFile(one.path() / "src" / c.file, c.text);
        std::vector<std::string> violations = FindIncludeViolations(one.path() / "src");
        ASSERT_EQ(violations.size(), 1u) << c.file;
        EXPECT_EQ(violations[0], c.expected);
    }
}

TEST(Layering, TheCheckRefusesUpwardLinksTheGameLibraryAndCycles) {
    const struct {
        std::vector<std::pair<std::string, std::string>> lists; // folder, CMakeLists.txt text
        std::vector<std::string> expected;
    } cases[] = {
        // Downward and package links, comments ignored.
        {{{"gpu", "tw_library(tw_gpu SOURCES a.cpp DEPS tw_window fmt::fmt) # DEPS tw_ui\n"},
          {"window", "tw_library(tw_window\n  SOURCES w.cpp\n  DEPS tw_base)\n"},
          {"base", "tw_library(tw_base SOURCES l.cpp)\n"}},
         {}},
        {{{"audio", "tw_library(tw_audio SOURCES a.cpp PRIVATE_DEPS tw_input)\n"},
          {"input", "tw_library(tw_input SOURCES i.cpp)\n"}},
         {"tw_audio: tw_input (audio may not reach sideways into input)"}},
        {{{"kernel", "tw_library(tw_kernel SOURCES k.cpp DEPS tw_base PRIVATE_DEPS tw_guest)\n"},
          {"base", "tw_library(tw_base SOURCES l.cpp)\n"}},
         {"tw_kernel: tw_guest (the game library links into no library of src/)"}},
        {{{"app",
           "tw_library(tw_app SOURCES s.cpp DEPS tw_app_loop)\ntw_library(tw_app_loop SOURCES l.cpp DEPS tw_app)\n"}},
         {"link cycle: tw_app -> tw_app_loop -> tw_app"}},
        {{{"nowhere", "tw_library(tw_nowhere SOURCES n.cpp)\n"}}, {"tw_nowhere: folder \"nowhere\" has no layer"}},
    };
    for (const auto& c : cases) {
        TempDir one;
        for (const auto& [folder, text] : c.lists) WriteFile(one.path() / "src" / folder / "CMakeLists.txt", text);
        EXPECT_EQ(FindLinkViolations(one.path() / "src"), c.expected) << c.lists.front().second;
    }
}
