// The layer rule, checked by reading every include of src/: a folder includes
// only from folders below it (os -> base -> runtime, locale, plume ->
// shader, config -> the subsystems -> app); the Error value (base/error.h)
// lies below them all. Subsystems meet each other
// through their contracts, so they may include one another; nothing below
// them may include a subsystem, and nothing but start-up includes app.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Layer of each folder under src/. Folders not listed are a test failure of
// their own, so a new folder is placed deliberately.
const std::map<std::string, int>& Layers() {
    static const std::map<std::string, int> layers = {
        {"os", 0},       {"base", 1},   {"runtime", 2},      {"locale", 2},        {"plume", 2},     {"shader", 3},
        {"config", 3},   {"kernel", 4}, {"gpu", 4},          {"gpu/translate", 4}, {"audio", 4},     {"input", 4},
        {"patches", 4},  {"ui", 4},     {"achievements", 4}, {"install", 4},       {"modloader", 4}, {"multiplayer", 4},
        {"services", 4}, {"res", 4},    {"app", 5},
    };
    return layers;
}
constexpr int kSubsystemLayer = 4;

// The one error type is a plain value below every layer: the host services
// report their failures with it too.
const char* const kErrorHeader = "base/error.h";

// The translated game code's declarations: the host hooks of the subsystems
// call the routines they wrap, as the real translated code is linked in.
const char* const kTranslatedCodeHeader = "guest/translated_routines.h";

// The src/ folder a path (relative to src/) belongs to: "gpu/translate" for
// "gpu/translate/x.h", else the first component.
std::string FolderOf(const std::string& relative) {
    if (relative.rfind("gpu/translate/", 0) == 0) return "gpu/translate";
    size_t slash = relative.find('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// Every include that breaks the rule, as "file: include (why)".
std::vector<std::string> FindLayerViolations(const fs::path& srcRoot) {
    std::vector<std::string> violations;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(srcRoot)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp" && ext != ".hlsl") continue;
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
            if (included == kTranslatedCodeHeader) {
                if (fromLayer->second < kSubsystemLayer)
                    violations.push_back(file + ": " + included + " (translated code below the subsystems)");
                continue;
            }
            if (included == kErrorHeader) continue;
            std::string to = FolderOf(included);
            if (to.empty() || to == from) continue;
            auto toLayer = Layers().find(to);
            if (toLayer == Layers().end()) {
                violations.push_back(file + ": " + included + " (not a folder of src/)");
            } else if (toLayer->second > fromLayer->second ||
                       (toLayer->second == fromLayer->second && fromLayer->second != kSubsystemLayer)) {
                violations.push_back(file + ": " + included + " (" + from + " may not include " + to + ")");
            }
        }
    }
    return violations;
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

} // namespace

TEST(Layering, EveryIncludeOfTheSourceTreePointsDownward) {
    std::vector<std::string> violations = FindLayerViolations(fs::path(TW_TEST_SOURCE_DIR) / "src");
    std::string all;
    for (const std::string& v : violations) all += v + "\n";
    EXPECT_TRUE(violations.empty()) << all;
}

TEST(Layering, TheCheckRefusesUpwardAndSidewaysIncludes) {
    TempDir dir;
    fs::path src = dir.path() / "src";
    WriteFile(src / "base/ok.cpp", "#include \"base/ok.h\"\n#include \"os/os.h\"\n#include <vector>\n");
    WriteFile(src / "os/os.h", "#include \"base/error.h\"\n");
    WriteFile(src / "ui/window.cpp", "#include \"gpu/video.h\"\n#include \"guest/translated_routines.h\"\n");
    EXPECT_TRUE(FindLayerViolations(src).empty());

    // One bad include per case, each alone in the tree.
    const struct {
        const char* file;
        const char* text;
        const char* expected;
    } cases[] = {
        {"base/log.cpp", "#include \"app/startup.h\"\n", "base/log.cpp: app/startup.h (base may not include app)"},
        {"os/os.cpp", "#include \"base/log.h\"\n", "os/os.cpp: base/log.h (os may not include base)"},
        {"runtime/heap.cpp", "#include \"kernel/x.h\"\n",
         "runtime/heap.cpp: kernel/x.h (runtime may not include kernel)"},
        {"runtime/a.h", "#include \"locale/l.h\"\n", "runtime/a.h: locale/l.h (runtime may not include locale)"},
        {"plume/k.cpp", "#include \"guest/translated_routines.h\"\n",
         "plume/k.cpp: guest/translated_routines.h (translated code below the subsystems)"},
        {"gpu/translate/p.cpp", "#include \"app/shutdown.h\"\n",
         "gpu/translate/p.cpp: app/shutdown.h (gpu/translate may not include app)"},
        {"newfolder/x.cpp", "", "newfolder/x.cpp: folder \"newfolder\" has no layer"},
    };
    for (const auto& c : cases) {
        TempDir one;
        WriteFile(one.path() / "src" / c.file, c.text);
        std::vector<std::string> violations = FindLayerViolations(one.path() / "src");
        ASSERT_EQ(violations.size(), 1u) << c.file;
        EXPECT_EQ(violations[0], c.expected);
    }
}
