// The demo game's UI scenes (written with --ui-scenes): two scene projects in
// its csdFiles folder, laid out as the game's ".xncp" files are (a tree of
// scene nodes, scenes, layers and casts), each element a flat-coloured quad
// on the 640x480 design screen. The HUD project is loaded through the game's
// project load (0x1A6D0) from a backslash path and created through 0x2B4AC0;
// the menu project is created through 0x2B47C0 from its path. Every frame the
// demo draws their scenes through the game's scene draw (0x38B5E0), cast
// loop (0x38B550) and cast draws (0x2B2A60, 0x2B2C60), whose quads go through
// the host's DrawUiQuadScaled into the demo's immediate quad draw (0x2ECC80).
// After its frames it frees both project files through 0x184E0.
//
// The writer (tools/) builds the files from the tables here; guest/ runs the
// code; the integration test computes where each element must appear.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "runtime/x86_context.h"

namespace demo {

// The two project files, relative to the game folder, and the paths the demo
// names them by.
constexpr const char* kHudProjectFile = "csdFiles/DemoHud.xncp";
constexpr const char* kHudProjectGuestPath = "D:\\csdFiles\\DemoHud.xncp";
constexpr const char* kMenuProjectFile = "csdFiles/DemoMenu.xncp";
constexpr const char* kMenuProjectPath = "csdFiles/DemoMenu.xncp";

// One element: a cast with its quad's design rectangle [left, right) x [top,
// bottom) and colour (0xRRGGBB), or a scene or node that only groups.
struct UiCast {
    const char* name; // may hold a byte with the top bit set
    float left, top, right, bottom;
    uint32_t colour;
    int32_t firstChild = -1, nextSibling = -1; // indices into the layer's casts
};
struct UiScene {
    const char* name;
    std::span<const UiCast> casts; // one layer; cast 0 is its root
};
struct UiNode {
    std::span<const UiScene> scenes;
    const char* childName; // one child node, or none (null)
    std::span<const UiScene> childScenes;
};

// clang-format off
constexpr UiCast kBackground[] = {{"back", 0, 0, 640, 480, 0x202020}};
constexpr UiCast kGauge[] = {{"bar", 20, 420, 140, 450, 0xE04040}};
constexpr UiCast kPanel[] = {{"box", 500, 400, 620, 460, 0x40E040}};
// The menu: a frame whose children are an item (with an icon of its own),
// a pause-related item, a cast with flags 0, one named with a byte 0xE9 and
// one waiting off screen to slide in.
constexpr UiCast kMenu[] = {
    {"frame",   220, 140, 420, 340, 0x4040E0, 1, -1},
    {"item",    240, 300, 300, 330, 0xE0E040, 6, 2},
    {"pause",   340, 200, 400, 230, 0x40E0E0, -1, 3},
    {"plain",   230, 150, 260, 170, 0xFF8000, -1, 4},
    {"caf\xE9", 30, 40, 90, 70,     0x8000FF, -1, 5},
    {"slidein", -200, 200, -100, 260, 0x10C0A0, -1, -1},
    {"icon",    250, 305, 270, 325, 0xE040E0, -1, -1},
};
constexpr UiCast kLabel[] = {{"text", 560, 440, 630, 470, 0xC08040}};
constexpr UiCast kTwoPlayer[] = {{"p2", 40, 100, 160, 160, 0x80FF00}};
constexpr UiCast kBossGauge[] = {{"gauge", 480, 100, 600, 130, 0xFF0080}};
constexpr UiCast kTitle[] = {{"logo", 240, 40, 400, 100, 0x00A0FF}};

constexpr UiScene kHudScenes[] = {
    {"background", kBackground}, {"gauge", kGauge}, {"panel", kPanel}, {"menu", kMenu}, {"label", kLabel},
};
constexpr UiScene kVersusScenes[] = {{"twoplayer", kTwoPlayer}, {"bossgauge", kBossGauge}};
constexpr UiScene kMenuScenes[] = {{"title", kTitle}};
// clang-format on
constexpr UiNode kHudProject = {kHudScenes, "versus", kVersusScenes};
constexpr UiNode kMenuProject = {kMenuScenes, nullptr, {}};
// The pause menu's list (guest/demo_pause_menu.h): one scene whose flags
// make the host draw its own list in its place.
constexpr UiCast kPauseListCasts[] = {{"items", 260, 120, 380, 240, 0x804020}};
constexpr UiScene kPauseScenes[] = {{"list", kPauseListCasts}};
constexpr UiNode kPauseProject = {kPauseScenes, nullptr, {}};

// ------------------------------------------------------------ file layout
//
// The file: "NXIF", its size, zeros, "nCPJ" at +32, then the relocation count
// and the offset of the relocation table (u32 file offsets of every pointer
// word), the offset of the root node, and the tree. Every pointer in the file
// is an offset from the file's start, which the creation adds the buffer's
// address to. Casts are 324-byte records; their quad (four 28-byte screen
// vertices: x, y, z, rhw, diffuse, u, v) lies at kCastQuadOffset.
constexpr uint32_t kCastRecordSize = 324;
constexpr uint32_t kCastQuadOffset = 64;
constexpr uint32_t kScreenVertexSize = 28;
constexpr uint32_t kFileRelocationCount = 36;
constexpr uint32_t kFileRelocationTable = 40;
constexpr uint32_t kFileRootNode = 44;
constexpr uint32_t kFileHeaderSize = 48;

// Builds a project file of `project`.
class UiProjectFileWriter {
public:
    std::vector<uint8_t> Write(const UiNode& project) {
        bytes_.assign(kFileHeaderSize, 0);
        relocations_.clear();
        Put(0, 0x4649584Eu);  // "NXIF"
        Put(32, 0x4A50436Eu); // "nCPJ"
        const uint32_t root = Alloc(kNodeSize);
        WriteNode(root, project.scenes, project.childName, project.childScenes);
        Put(kFileRootNode, root);
        const uint32_t table = Alloc(4 * static_cast<uint32_t>(relocations_.size() + 1));
        Put(kFileRelocationCount, static_cast<uint32_t>(relocations_.size() + 1));
        Put(kFileRelocationTable, table);
        relocations_.push_back(kFileRootNode);
        for (size_t i = 0; i < relocations_.size(); ++i) Put(table + 4 * static_cast<uint32_t>(i), relocations_[i]);
        Put(4, static_cast<uint32_t>(bytes_.size()));
        return bytes_;
    }

private:
    static constexpr uint32_t kNodeSize = 24, kSceneSize = 52, kLayerSize = 16;

    uint32_t Alloc(uint32_t size) {
        const auto at = static_cast<uint32_t>((bytes_.size() + 3) & ~size_t(3));
        bytes_.resize(at + size, 0);
        return at;
    }
    void Put(uint32_t at, uint32_t value) { std::memcpy(bytes_.data() + at, &value, 4); }
    void PutFloat(uint32_t at, float value) { std::memcpy(bytes_.data() + at, &value, 4); }
    // A pointer word: the target's file offset, relocated at creation.
    void PutPointer(uint32_t at, uint32_t target) {
        Put(at, target);
        relocations_.push_back(at);
    }
    uint32_t String(const char* text) {
        const auto n = static_cast<uint32_t>(std::strlen(text));
        const uint32_t at = Alloc(n + 1);
        std::memcpy(bytes_.data() + at, text, n);
        return at;
    }
    void WriteNode(uint32_t node, std::span<const UiScene> scenes, const char* childName,
                   std::span<const UiScene> childScenes) {
        const auto count = static_cast<uint32_t>(scenes.size());
        const uint32_t array = Alloc(4 * count), names = Alloc(8 * count);
        for (uint32_t i = 0; i < count; ++i) {
            PutPointer(array + 4 * i, WriteScene(scenes[i]));
            PutPointer(names + 8 * i, String(scenes[i].name));
            Put(names + 8 * i + 4, i);
        }
        Put(node, count);
        PutPointer(node + 4, array);
        PutPointer(node + 8, names);
        if (!childName) return;
        const uint32_t child = Alloc(kNodeSize), childNames = Alloc(8);
        PutPointer(childNames, String(childName));
        Put(node + 12, 1);
        PutPointer(node + 16, child);
        PutPointer(node + 20, childNames);
        WriteNode(child, childScenes, nullptr, {});
    }
    uint32_t WriteScene(const UiScene& scene) {
        const auto count = static_cast<uint32_t>(scene.casts.size());
        const uint32_t record = Alloc(kSceneSize), layer = Alloc(kLayerSize);
        const uint32_t casts = Alloc(4 * count), tree = Alloc(8 * count), names = Alloc(12 * count);
        const uint32_t records = Alloc(kCastRecordSize * count);
        for (uint32_t i = 0; i < count; ++i) {
            const UiCast& c = scene.casts[i];
            const uint32_t cast = records + kCastRecordSize * i;
            const float x[4] = {c.left, c.right, c.right, c.left}, y[4] = {c.top, c.top, c.bottom, c.bottom};
            for (uint32_t v = 0; v < 4; ++v) {
                const uint32_t vertex = cast + kCastQuadOffset + kScreenVertexSize * v;
                PutFloat(vertex, x[v]);
                PutFloat(vertex + 4, y[v]);
                PutFloat(vertex + 12, 1.0f);
                Put(vertex + 16, 0xFF000000u | c.colour);
            }
            PutPointer(casts + 4 * i, cast);
            Put(tree + 8 * i, static_cast<uint32_t>(c.firstChild));
            Put(tree + 8 * i + 4, static_cast<uint32_t>(c.nextSibling));
            PutPointer(names + 12 * i, String(c.name));
            Put(names + 12 * i + 8, i);
        }
        Put(layer, count);
        PutPointer(layer + 4, casts);
        PutPointer(layer + 12, tree);
        Put(record + 36, 1);
        PutPointer(record + 40, layer);
        Put(record + 44, count);
        PutPointer(record + 48, names);
        return record;
    }

    std::vector<uint8_t> bytes_;
    std::vector<uint32_t> relocations_;
};

inline std::vector<uint8_t> MakeUiProjectFile(const UiNode& project) {
    return UiProjectFileWriter().Write(project);
}

} // namespace demo

// Loads and creates both projects (HUD: load record and 0x1A6D0, then
// 0x2B4AC0 with its key; menu: 0x2B47C0 with its path). Without the files it
// logs and does nothing. Game-loop thread, once before the frames.
void StartDemoUiScenes(X86Context& ctx, uint8_t* base);
// Draws every scene of both projects through the scene draw 0x38B5E0.
void DrawDemoUiScenes(X86Context& ctx, uint8_t* base);
// Draws flat quads of four 28-byte screen vertices (x, y, z, rhw, diffuse,
// u, v in back-buffer pixels) at the guest addresses given, through the
// game's immediate quad draw 0x2ECC80, keeping the stage words its flat 2D
// states change. Game-loop thread, inside a frame's drawing.
void DrawDemoScreenQuads(X86Context& ctx, uint8_t* base, std::initializer_list<uint32_t> quads);
// The key the game's project load (0x1A6D0) read last, 0 before any.
uint32_t DemoUiLastLoadKey(const uint8_t* base);
// Frees both project files through 0x184E0 and logs how many scene objects
// the registry still holds.
void StopDemoUiScenes(X86Context& ctx, uint8_t* base);

// A further project, created through 0x2B47C0 from the path at guest
// `pathAddress` (relative to the game folder): the instance, or 0 (logged)
// when the file is missing or damaged. Drawn with DrawDemoUiProject (each
// scene through the game's scene draw) and freed with FreeDemoUiProject
// (file through 0x184E0, then the instance). Game-loop thread.
uint32_t CreateDemoUiProject(X86Context& ctx, uint8_t* base, uint32_t pathAddress);
void DrawDemoUiProject(X86Context& ctx, uint8_t* base, uint32_t project);
void FreeDemoUiProject(X86Context& ctx, uint8_t* base, uint32_t project);
