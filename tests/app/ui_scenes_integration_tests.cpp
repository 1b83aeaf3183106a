// The demo's UI scenes in the real executable (written with --ui-scenes), on
// an X screen of 2560x1200: a 1280x720 window with AspectRatio Auto and 4:3,
// a 2560x1080 window with MaxHUDWidth 16:9, and four players under
// ExtendedMultiplayer. Each element's rectangle in the screenshot must be the
// one worked out here from its design rectangle, its flags (the flag table's
// rows for its path) and the aspect values of the render size, within a
// pixel; the slide-in never shows; four players hide the boss gauge and the
// two-player scene. The validation layer stays silent; after its frames the
// demo frees both projects and the registry is empty again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "guest/demo_ui_scenes.h"
#include "patches/ui_scene_data.h"
#include "support/child_process.h"
#include "support/process_probe.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"

namespace {

constexpr float kFourByThree = 1.3333334f;

// One element as a player should see it: its colour over a rectangle in
// window pixels (hidden when it must not appear at all).
struct Expected {
    std::string path;
    uint32_t colour;
    float left, top, right, bottom;
    bool hidden;
};

std::optional<uint64_t> RowFlags(const std::string& path) {
    for (const UiSceneFlagRow& row : UiSceneFlagRows())
        if (path == row.path) return row.flags;
    return std::nullopt;
}

std::string Sanitised(std::string name) {
    for (char& c : name) c = (static_cast<unsigned char>(c) & 0x80) ? '_' : c;
    return name;
}

// The run's render size and the values the test works the squeeze from.
struct View {
    int windowWidth, windowHeight;
    float renderWidth, renderHeight;
    float maxHudWidth; // as snapped to its preset
    uint32_t players;
    float Ratio() const { return renderWidth / renderHeight; }
    float Horizontal() const { return std::min(1.0f, kFourByThree / Ratio()); }
    float Vertical() const { return std::min(1.0f, Ratio() / kFourByThree); }
};

// Where a design rectangle with `flags` is drawn, in design units (the
// squeeze of the game's 2D patches, worked out on its own here).
struct DesignRect {
    float left, top, right, bottom;
};
DesignRect Place(DesignRect r, uint64_t flags, const View& v) {
    if ((flags & 0x2000) && (flags & 0x10000)) r.top += 30, r.bottom += 30;
    const float hf = v.Horizontal(), vf = v.Vertical();
    if (!(flags & 0x203FF) || (hf >= 1 && vf >= 1)) return r;
    if (!(flags & 0x200) && r.left <= 1 && r.right >= 639) return r;
    float width = 640;
    if (!(flags & 0x80000) && v.maxHudWidth > 0 && v.maxHudWidth / v.Ratio() <= 1)
        width = 640 * std::max(hf, v.maxHudWidth / v.Ratio());
    const float edge = (640 - width) / 2, mid = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    float ax = 320, bx = 320;
    if (flags & 0x20000) ax = bx = mid;
    else if (flags & 0x4) ax = bx = 320;
    else if (flags & 0x2) ax = 0, bx = edge;
    else if (flags & 0x8) ax = 640, bx = edge + width;
    else if ((flags & 0x80) && mid < 213.33333f) ax = 0, bx = edge;
    else if ((flags & 0x80) && mid > 426.66666f) ax = 640, bx = edge + width;
    float ay = 240;
    if (flags & 0x20) ay = 240;
    else if (flags & 0x10) ay = 0;
    else if (flags & 0x40) ay = 480;
    else if ((flags & 0x100) && midY < 160) ay = 0;
    else if ((flags & 0x100) && midY > 320) ay = 480;
    const auto X = [&](float x) { return hf * (x - ax) + bx; };
    const auto Y = [&](float y) { return vf * (y - ay) + ay; };
    const bool offScreen = r.right <= 0 || r.left >= 640 || r.bottom <= 0 || r.top >= 480;
    if (offScreen) return r; // waiting to slide in: left where it is
    return DesignRect {X(r.left), Y(r.top), X(r.right), Y(r.bottom)};
}

// Every element of a project in drawing order, placed for `v`.
void AddProject(std::vector<Expected>& out, const std::string& project, const demo::UiNode& node, const View& v,
                bool child = false, const std::string& prefix = "") {
    const std::string base = project + prefix;
    for (const demo::UiScene& scene : child ? node.childScenes : node.scenes) {
        const std::string scenePath = base + "/" + scene.name;
        // Each cast's parent, from the tree links.
        std::vector<int> parent(scene.casts.size(), -1);
        for (size_t c = 0; c < scene.casts.size(); ++c) {
            for (int32_t k = scene.casts[c].firstChild; k >= 0; k = scene.casts[size_t(k)].nextSibling)
                parent[size_t(k)] = int(c);
        }
        for (size_t c = 0; c < scene.casts.size(); ++c) {
            std::string path;
            for (int at = int(c); at >= 0; at = parent[size_t(at)])
                path = "/" + Sanitised(scene.casts[size_t(at)].name) + path;
            path = scenePath + path;
            const uint64_t flags = RowFlags(path).value_or(RowFlags(scenePath).value_or(0));
            const demo::UiCast& cast = scene.casts[c];
            const DesignRect placed = Place({cast.left, cast.top, cast.right, cast.bottom}, flags, v);
            const bool multiplayer = scenePath == MpBossGaugeScenePath() || scenePath == MpHiddenScenePaths()[0];
            // Nothing of it inside the 640x480 design screen: clipped away.
            const bool outside = placed.right <= 0 || placed.left >= 640 || placed.bottom <= 0 || placed.top >= 480;
            const float ox = (float(v.windowWidth) - v.renderWidth) / 2;
            const float oy = (float(v.windowHeight) - v.renderHeight) / 2;
            const float sx = v.renderWidth / 640, sy = v.renderHeight / 480;
            out.push_back({path, cast.colour, ox + placed.left * sx, oy + placed.top * sy, ox + placed.right * sx,
                           oy + placed.bottom * sy, outside || (multiplayer && v.players >= 3)});
        }
    }
    if (!child && node.childName) AddProject(out, project, node, v, true, std::string("/") + node.childName);
}

std::vector<Expected> ExpectedElements(const View& v) {
    std::vector<Expected> out;
    AddProject(out, demo::kHudProjectFile, demo::kHudProject, v);
    AddProject(out, demo::kMenuProjectFile, demo::kMenuProject, v);
    return out;
}

// First and last pixel column (or row) an edge pair covers: pixel centres
// inside [a, b).
int FirstPixel(float a) {
    return int(std::ceil(a - 0.5f));
}
int LastPixel(float b) {
    return int(std::ceil(b - 0.5f)) - 1;
}

// Whether pixel (x, y) lies in the expected rectangle of an element drawn
// after element `i` (which then covers it).
bool CoveredLater(const std::vector<Expected>& all, size_t i, int x, int y) {
    for (size_t j = i + 1; j < all.size(); ++j) {
        const Expected& e = all[j];
        if (e.hidden) continue;
        if (x >= FirstPixel(e.left) - 1 && x <= LastPixel(e.right) + 1 && y >= FirstPixel(e.top) - 1 &&
            y <= LastPixel(e.bottom) + 1)
            return true;
    }
    return false;
}

// Checks every element against the screenshot: a pixel inside each edge
// (one pixel in from the edge's first or last covered pixel) and the centre
// in its colour, a pixel two outside each edge not; hidden elements' colours
// nowhere.
void CheckElements(const Screenshot& shot, const std::vector<Expected>& all) {
    for (size_t i = 0; i < all.size(); ++i) {
        const Expected& e = all[i];
        SCOPED_TRACE(e.path);
        if (e.hidden) {
            size_t seen = 0;
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x) seen += shot.At(x, y) == e.colour ? 1 : 0;
            EXPECT_EQ(seen, 0u) << "a hidden element shows";
            continue;
        }
        const int x0 = FirstPixel(e.left), x1 = LastPixel(e.right), y0 = FirstPixel(e.top), y1 = LastPixel(e.bottom);
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        struct Probe {
            int x, y;
            bool inside;
        };
        const Probe probes[] = {{cx, cy, true},      {x0 + 1, cy, true},  {x1 - 1, cy, true},
                                {cx, y0 + 1, true},  {cx, y1 - 1, true},  {x0 - 2, cy, false},
                                {x1 + 2, cy, false}, {cx, y0 - 2, false}, {cx, y1 + 2, false}};
        int checked = 0;
        for (const Probe& p : probes) {
            if (p.x < 0 || p.y < 0 || p.x >= shot.width || p.y >= shot.height) continue;
            if (CoveredLater(all, i, p.x, p.y)) continue;
            ++checked;
            const uint32_t got = shot.At(p.x, p.y);
            if (p.inside) EXPECT_EQ(got, e.colour) << "inside at (" << p.x << ", " << p.y << ")";
            else EXPECT_NE(got, e.colour) << "outside at (" << p.x << ", " << p.y << ")";
        }
        EXPECT_GE(checked, 3) << "too few probes left uncovered";
    }
}

// Screenshots until two in a row are equal and show the scenes' backdrop at
// the left edge of the render area, half way down, where no element lies
// (the window keeps showing the loading frames while the render thread
// builds the first frame's pipelines).
Screenshot Steady(x11::WindowId window, const std::filesystem::path& file, Screenshot shot, const View& v) {
    const int backdropX = (v.windowWidth - int(v.renderWidth)) / 2 + 4, backdropY = v.windowHeight / 2;
    const uint32_t backdrop = demo::kBackground[0].colour;
    const auto deadline = std::chrono::steady_clock::now() + kProgramRunLimit;
    while (window && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        Screenshot next = TakeScreenshot(window, file);
        if (next.width == 0) break;
        const bool steady = next.width == shot.width && next.rgb == shot.rgb && next.width > backdropX &&
                            next.height > backdropY && next.At(backdropX, backdropY) == backdrop;
        shot = std::move(next);
        if (steady) break;
    }
    return shot;
}

struct RunCase {
    const char* name;
    View view;
    std::string video; // the [Video] lines besides the window's
    std::string codes; // a [Codes] section, or empty
};

void RunAndCheck(const RunCase& c) {
    SCOPED_TRACE(c.name);
    TempDir dir {"tw-ui-scenes"};
    const std::string window =
        "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = " + std::to_string(c.view.windowWidth) +
        "\nWindowHeight = " + std::to_string(c.view.windowHeight) + "\n";
    ChildOptions options = PrepareValidatedRun(dir.path(), "100000", window + c.video + c.codes, {"--ui-scenes"});
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    Screenshot shot = ScreenshotOnceLogged(game, "[Demo] UI scenes drawn", dir.path() / "frame.ppm", kProgramRunLimit);
    const x11::WindowId id = x11::FindWindowOfProcess(game.Pid());
    if (shot.width) shot = Steady(id, dir.path() / "frame.ppm", shot, c.view);
    ASSERT_NE(id, 0u) << game.Output();
    EXPECT_TRUE(x11::SendCloseRequest(id));
    ChildResult r = game.Wait(kProgramRunLimit);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("UI scenes created"), std::string::npos) << r.out;
    ASSERT_EQ(shot.width, c.view.windowWidth);
    ASSERT_EQ(shot.height, c.view.windowHeight);
    CheckElements(shot, ExpectedElements(c.view));
}

class UiScenesRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    }
};

} // namespace

TEST_F(UiScenesRun, At1280x720WithAspectRatioAuto) {
    RunAndCheck({"16:9", {1280, 720, 1280, 720, 0, 2}, "AspectRatio = \"Auto\"\n", ""});
}

TEST_F(UiScenesRun, At1280x720WithAspectRatioFourByThree) {
    RunAndCheck({"4:3 in 16:9", {1280, 720, 960, 720, 0, 2}, "AspectRatio = \"4:3\"\n", ""});
}

TEST_F(UiScenesRun, At2560x1080WithTheHudLimitedToSixteenByNine) {
    RunAndCheck({"21:9, HUD 16:9",
                 {2560, 1080, 2560, 1080, 16.0f / 9.0f, 2},
                 "AspectRatio = \"Auto\"\nMaxHUDWidth = 1.7777\n",
                 ""});
}

TEST_F(UiScenesRun, FourPlayersHideTheBossGaugeAndTheTwoPlayerScene) {
    RunAndCheck({"four players",
                 {1280, 720, 1280, 720, 0, 4},
                 "AspectRatio = \"Auto\"\n",
                 "[Codes]\nExtendedMultiplayer = true\nExtendedMultiplayerPlayerCount = 4\n"});
}

TEST_F(UiScenesRun, AfterItsFramesTheDemoFreesBothProjectsAndTheirEntries) {
    TempDir dir {"tw-ui-scenes-free"};
    ChildOptions options = PrepareValidatedRun(
        dir.path(), "30", "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n",
        {"--ui-scenes"});
    ChildResult r = ChildProcess({BinPath("tarnwick"), "--use-cwd"}, options).Wait(kProgramRunLimit);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The HUD's two nodes, seven scenes, their layer records and thirteen
    // casts; the menu's node, scene, layer record and cast.
    EXPECT_NE(r.out.find("[Demo] UI scenes created: 33 scene objects registered"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] UI scenes freed: 0 scene objects still registered"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
}
