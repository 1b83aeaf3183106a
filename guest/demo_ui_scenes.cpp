#include "guest/demo_ui_scenes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>

#include "base/log.h"
#include "d3d/device_state_entries.h"
#include "d3d/draw_entries.h"
#include "gpu/host_device.h"
#include "gpu/render_state_row.h"
#include "gpu/shared_constants.h"
#include "gpu/value_conversions.h"
#include "guest/demo_file_access.h"
#include "guest/demo_layout.h"
#include "guest/demo_shader_tiles.h"
#include "guest/demo_stage_fixes.h"
#include "guest/demo_vertex_unit_routines.h"
#include "guest/guest_call_site.h"
#include "patches/game_entries.h"
#include "patches/ui_scene_registry.h" // the count of registered objects the demo logs
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

void sub_0x002ECC80(X86Context& ctx, uint8_t* base);

namespace {

using demo::kUiScenesState;

// The game's routines of the UI scenes, all the demo's own but the free hook.
constexpr uint32_t kProjectLoadRoutine = 0x0001A6D0;  // cdecl (load record)
constexpr uint32_t kProjectCreateByKey = 0x002B4AC0;  // this-call (key), pops 8
constexpr uint32_t kProjectCreateByPath = 0x002B47C0; // this-call (path), pops 8
constexpr uint32_t kProjectFileFree = 0x000184E0;     // stdcall (block)
constexpr uint32_t kSceneDrawRoutine = 0x0038B5E0;    // cdecl (scene)
constexpr uint32_t kLayerCastsRoutine = 0x0038B550;   // cdecl (scene, layer record)
constexpr uint32_t kCastDrawRoutine = 0x002B2A60;     // cdecl (cast)
constexpr uint32_t kRootCastDrawRoutine = 0x002B2C60; // cdecl (cast)
constexpr uint32_t kScreenShaderRoutine = 0x002EC980; // cdecl ()
constexpr uint32_t kScreenStatesRoutine = 0x002E8060; // cdecl ()

// The key the HUD project is loaded under.
constexpr uint32_t kHudLoadKey = 0x4855440A;
// Screen-space vertices: position with rhw, diffuse, one texture coordinate.
constexpr uint32_t kFvfScreenQuad = 0x144;
constexpr uint32_t kQuadVertices = 4;
// A project instance: +4 -> its file record (+4 the file buffer), +8 -> its
// root record (+0 the root node); both records live in the instance.
constexpr uint32_t kProjectSize = 32;
constexpr uint32_t kProjectFileRecord = 16, kProjectRootRecord = 24;
// Stage 0 selects the diffuse colour; the other stages are off.
constexpr std::array<uint32_t, 9> kSelectDiffuse = {2, 1, 0, 1, 2, 1, 0, 1, 1};
constexpr uint32_t kStageWordColourOp = 12, kStageWords = 32, kStagesUsed = 2;

// The demo's state, in its data section.
struct UiScenesState {
    uint32_t loadRecord[2]; // the load record: path address, key
    uint32_t loadedKey;     // what the load routine read last
    uint32_t loadedBuffer;
    uint32_t hudProject, menuProject; // the instances
    char hudPath[48];
    char menuPath[48];
};
static_assert(sizeof(UiScenesState) <= demo::kUiScenesStateSize);

UiScenesState& State(uint8_t* base) {
    return *GuestToHost<UiScenesState>(base, kUiScenesState);
}

uint32_t Cdecl(X86Context& ctx, uint8_t* base, uint32_t address, std::initializer_list<uint32_t> args) {
    return CallGuestFromGuest(ctx, base, address, args, GuestConvention::Cdecl);
}

uint32_t Word(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}

// The guest path a project file is read by: "D:\" and the path with
// backslashes.
std::string GuestPathOf(std::string path) {
    for (char& c : path) c = c == '/' ? '\\' : c;
    return "D:\\" + path;
}

// Makes `project` an instance of the file in `buffer`: its pointers are
// relocated to the buffer's address, and the instance's records point at the
// buffer and the root node. False for a buffer that is no project file.
bool CreateInstance(uint8_t* base, uint32_t project, uint32_t buffer, uint32_t size) {
    if (!project || !buffer || size < demo::kFileHeaderSize || Word(base, buffer) != 0x4649584Eu ||
        Word(base, buffer + 32) != 0x4A50436Eu) {
        return false;
    }
    const uint32_t count = Word(base, buffer + demo::kFileRelocationCount);
    const uint32_t table = Word(base, buffer + demo::kFileRelocationTable);
    if (uint64_t(table) + 4ull * count > size) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = Word(base, buffer + table + 4 * i);
        if (at > size - 4) return false;
        const uint32_t value = Word(base, buffer + at);
        if (value) GuestStore<uint32_t>(base, buffer + at, buffer + value);
    }
    std::memset(base + project, 0, kProjectSize);
    GuestStore<uint32_t>(base, project + 4, project + kProjectFileRecord);
    GuestStore<uint32_t>(base, project + kProjectFileRecord + 4, buffer);
    GuestStore<uint32_t>(base, project + 8, project + kProjectRootRecord);
    GuestStore<uint32_t>(base, project + kProjectRootRecord, Word(base, buffer + demo::kFileRootNode));
    return true;
}

uint32_t FileSize(uint8_t* base, uint32_t buffer) {
    return buffer ? Word(base, buffer + 4) : 0;
}

uint32_t NewProject(X86Context& ctx, uint8_t* base) {
    return CallGuestFromGuest(ctx, base, demo::kHeapAllocRoutine, {0, demo::kHeapZeroMemory, kProjectSize},
                              GuestConvention::Stdcall);
}

// Draws the scenes of one node and of its child nodes through the scene draw.
void DrawNode(X86Context& ctx, uint8_t* base, uint32_t node, uint32_t depth) {
    if (!node || depth > 4) return;
    const uint32_t scenes = Word(base, node + 4);
    for (uint32_t i = 0; scenes && i < Word(base, node); ++i)
        Cdecl(ctx, base, kSceneDrawRoutine, {Word(base, scenes + 4 * i)});
    const uint32_t children = Word(base, node + 16);
    for (uint32_t k = 0; children && k < Word(base, node + 12); ++k) DrawNode(ctx, base, children + 24 * k, depth + 1);
}

void DrawProject(X86Context& ctx, uint8_t* base, uint32_t project) {
    if (!project) return;
    const uint32_t root = Word(base, project + 8);
    DrawNode(ctx, base, root ? Word(base, root) : 0, 0);
}

// The project file buffer of an instance.
uint32_t BufferOf(uint8_t* base, uint32_t project) {
    const uint32_t record = project ? Word(base, project + 4) : 0;
    return record ? Word(base, record + 4) : 0;
}

// A cast's quad through the host's wrapper into the game's immediate quad
// draw, as the translated cast draws call it: the draw's argument pushed,
// the wrapper called in place of the draw, the argument removed.
void DrawCastQuad(X86Context& ctx, uint8_t* base) {
    const uint32_t quad = GuestArg(ctx, base, 0) + demo::kCastQuadOffset;
    ctx.esp -= 4;
    GuestStore<uint32_t>(base, ctx.esp, quad);
    DrawUiQuadScaled(ctx, base, &sub_0x002ECC80, base + quad);
    ctx.esp += 4;
    GuestReturnCdecl(ctx);
}

} // namespace

// The game's heap free routine: the block back to the heap it came from.
void sub_0x00011920(X86Context& ctx, uint8_t* base) {
    FreeDemoBlock(ctx, base, GuestArg(ctx, base, 0));
    SetGuestResult(ctx, 1);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x00011920, sub_0x00011920)

// The project load: reads the file the record names and keeps it under the
// record's key.
void sub_0x0001A6D0(X86Context& ctx, uint8_t* base) {
    UiScenesState& state = State(base);
    const uint32_t record = GuestArg(ctx, base, 0);
    const uint32_t path = record ? Word(base, record) : 0;
    state.loadedKey = record ? Word(base, record + 4) : 0;
    state.loadedBuffer = path ? ReadDemoFile(ctx, base, reinterpret_cast<const char*>(base + path)).address : 0;
    SetGuestResult(ctx, state.loadedBuffer != 0);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0001A6D0, sub_0x0001A6D0)

// The project creation by load key: ecx = the instance.
void sub_0x002B4AC0(X86Context& ctx, uint8_t* base) {
    UiScenesState& state = State(base);
    const uint32_t key = GuestArg(ctx, base, 0);
    const bool made =
        key == state.loadedKey && CreateInstance(base, ctx.ecx, state.loadedBuffer, FileSize(base, state.loadedBuffer));
    if (made) state.loadedBuffer = 0;
    SetGuestResult(ctx, made);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x002B4AC0, sub_0x002B4AC0)

// The project creation by path: ecx = the instance; reads the file itself.
void sub_0x002B47C0(X86Context& ctx, uint8_t* base) {
    const uint32_t path = GuestArg(ctx, base, 0);
    const uint32_t project = ctx.ecx;
    bool made = false;
    if (path && project) {
        const std::string guestPath = GuestPathOf(reinterpret_cast<const char*>(base + path));
        const DemoFileBlock file = ReadDemoFile(ctx, base, guestPath.c_str());
        made = CreateInstance(base, project, file.address, file.size);
        if (!made) FreeDemoBlock(ctx, base, file.address);
    }
    ctx.ecx = project;
    SetGuestResult(ctx, made);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x002B47C0, sub_0x002B47C0)

// The scene draw: the casts of each layer.
void sub_0x0038B5E0(X86Context& ctx, uint8_t* base) {
    const uint32_t scene = GuestArg(ctx, base, 0);
    const uint32_t layers = Word(base, scene + 40);
    for (uint32_t j = 0; layers && j < Word(base, scene + 36); ++j)
        Cdecl(ctx, base, kLayerCastsRoutine, {scene, layers + 16 * j});
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0038B5E0, sub_0x0038B5E0)

// The cast loop of one layer, with the flag lookups the translation compiled
// in: the cast's and its runtime record's (the layer's records are one array
// of 324-byte records) before each cast is drawn.
void sub_0x0038B550(X86Context& ctx, uint8_t* base) {
    const uint32_t layer = GuestArg(ctx, base, 1);
    const uint32_t count = Word(base, layer), casts = Word(base, layer + 4), root = Word(base, layer + 8);
    const uint32_t records = casts ? Word(base, casts) : 0;
    for (uint32_t i = 0; casts && i < count; ++i) {
        const uint32_t cast = Word(base, casts + 4 * i);
        CastDrawFlags = LookupSceneFlags(cast);
        CastInstanceDrawFlags = LookupSceneFlags(records + demo::kCastRecordSize * i);
        Cdecl(ctx, base, i == root ? kRootCastDrawRoutine : kCastDrawRoutine, {cast});
    }
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0038B550, sub_0x0038B550)

// The two cast draws: a cast's quad (the layer's root cast through the
// second).
void sub_0x002B2A60(X86Context& ctx, uint8_t* base) {
    DrawCastQuad(ctx, base);
}
TW_TRANSLATED_FUNCTION(0x002B2A60, sub_0x002B2A60)
void sub_0x002B2C60(X86Context& ctx, uint8_t* base) {
    DrawCastQuad(ctx, base);
}
TW_TRANSLATED_FUNCTION(0x002B2C60, sub_0x002B2C60)

// The game's immediate quad draw: the screen-space vertex format and the
// flat 2D states, then the four vertices at [esp+4].
void sub_0x002ECC80(X86Context& ctx, uint8_t* base) {
    const uint32_t quad = GuestArg(ctx, base, 0);
    Cdecl(ctx, base, kScreenShaderRoutine, {});
    Cdecl(ctx, base, kScreenStatesRoutine, {});
    DrawVerticesUPImpl(xbox_primitive::kQuadList, kQuadVertices, base + quad, demo::kScreenVertexSize);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x002ECC80, sub_0x002ECC80)

// Screen-space vertices through the library's SetVertexShader.
void sub_0x002EC980(X86Context& ctx, uint8_t* base) {
    CallGuestFromGuest(ctx, base, demo::kSetVertexShaderRoutine, {kFvfScreenQuad}, GuestConvention::Stdcall);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x002EC980, sub_0x002EC980)

// Flat, opaque 2D: no texture, the fixed-function pixel stage selecting the
// vertex colour, no blending, alpha test, fog, specular, depth or culling.
void sub_0x002E8060(X86Context& ctx, uint8_t* base) {
    CallGuestFromGuest(ctx, base, demo::kSetTextureRoutine, {0, 0}, GuestConvention::Stdcall);
    CallGuestFromGuest(ctx, base, demo::routine::kSetPixelShader, {0}, GuestConvention::Stdcall);
    for (auto [row, value] : {std::pair {render_state_row::kZEnable, 0u},
                              {render_state_row::kAlphaBlendEnable, 0u},
                              {render_state_row::kAlphaTestEnable, 0u},
                              {render_state_row::kCullMode, 0u},
                              {render_state_row::kColorWriteEnable, 0x01010101u}}) {
        WriteRenderState(base, row, value);
    }
    WriteRenderState(base, render_state_row::kFogEnable, 0);
    WriteRenderState(base, render_state_row::kSpecularEnable, 0);
    if (uint32_t* stages = GuestTextureStageStates) {
        std::copy(kSelectDiffuse.begin(), kSelectDiffuse.end(), stages + kStageWordColourOp);
        std::copy(kOtherStageCombinerDefaults, kOtherStageCombinerDefaults + 9,
                  stages + kStageWords + kStageWordColourOp);
    }
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x002E8060, sub_0x002E8060)

uint32_t DemoUiLastLoadKey(const uint8_t* base) {
    return GuestLoad<uint32_t>(base, kUiScenesState + offsetof(UiScenesState, loadedKey));
}

void StartDemoUiScenes(X86Context& ctx, uint8_t* base) {
    UiScenesState& state = State(base);
    std::memset(&state, 0, sizeof state);
    std::strncpy(state.hudPath, demo::kHudProjectGuestPath, sizeof state.hudPath - 1);
    std::strncpy(state.menuPath, demo::kMenuProjectPath, sizeof state.menuPath - 1);
    // The game shows its HUD (the word the scene draw keeps).
    GuestStore<uint32_t>(base, demo::kHudDisplayWord, 1);

    state.loadRecord[0] = kUiScenesState + offsetof(UiScenesState, hudPath);
    state.loadRecord[1] = kHudLoadKey;
    Cdecl(ctx, base, kProjectLoadRoutine, {kUiScenesState + offsetof(UiScenesState, loadRecord)});
    uint32_t project = NewProject(ctx, base);
    ctx.ecx = project;
    if (project && CallGuestFromGuest(ctx, base, kProjectCreateByKey, {kHudLoadKey}, GuestConvention::Stdcall))
        state.hudProject = project;
    else if (project) FreeDemoBlock(ctx, base, project);

    project = NewProject(ctx, base);
    ctx.ecx = project;
    if (project &&
        CallGuestFromGuest(ctx, base, kProjectCreateByPath,
                           {kUiScenesState + uint32_t(offsetof(UiScenesState, menuPath))}, GuestConvention::Stdcall)) {
        state.menuProject = project;
    } else if (project) {
        FreeDemoBlock(ctx, base, project);
    }
    if (!state.hudProject || !state.menuProject) {
        LogError("Demo", "The UI scene projects are missing or damaged: {} and {}", demo::kHudProjectFile,
                 demo::kMenuProjectFile);
        return;
    }
    LogInfo("Demo", "UI scenes created: {} scene objects registered", RegisteredSceneAddressCount());
}

namespace {

// The words of the stages the flat 2D states (0x2E8060) set, kept for the
// scope and put back at its end (the library's stage array belongs to the
// frame's other draws).
class SavedStageWords {
public:
    SavedStageWords() {
        for (uint32_t s = 0; stages_ && s < kStagesUsed; ++s)
            std::memcpy(&words_[9 * s], stages_ + kStageWords * s + kStageWordColourOp, 9 * 4);
    }
    ~SavedStageWords() {
        for (uint32_t s = 0; stages_ && s < kStagesUsed; ++s)
            std::memcpy(stages_ + kStageWords * s + kStageWordColourOp, &words_[9 * s], 9 * 4);
    }
    SavedStageWords(const SavedStageWords&) = delete;
    SavedStageWords& operator=(const SavedStageWords&) = delete;

private:
    uint32_t* stages_ = GuestTextureStageStates;
    uint32_t words_[kStagesUsed * 9] = {};
};

} // namespace

void DrawDemoUiScenes(X86Context& ctx, uint8_t* base) {
    UiScenesState& state = State(base);
    if (!state.hudProject && !state.menuProject) return;
    {
        SavedStageWords saved;
        if (demo::DemoHudDrawn(base)) DrawProject(ctx, base, state.hudProject);
        DrawProject(ctx, base, state.menuProject);
    }
    static bool told = false;
    if (!told) {
        told = true;
        LogInfo("Demo", "UI scenes drawn");
    }
}

void DrawDemoScreenQuads(X86Context& ctx, uint8_t* base, std::initializer_list<uint32_t> quads) {
    SavedStageWords saved;
    // The game's immediate quad draw takes (kind, vertices, count); kind 0
    // is the quad list of the game's primitive-type table.
    for (uint32_t quad : quads) Cdecl(ctx, base, 0x002ECC80, {0, quad, 4});
}

void StopDemoUiScenes(X86Context& ctx, uint8_t* base) {
    UiScenesState& state = State(base);
    for (uint32_t* project : {&state.hudProject, &state.menuProject}) {
        if (!*project) continue;
        CallGuestFromGuest(ctx, base, kProjectFileFree, {BufferOf(base, *project)}, GuestConvention::Stdcall);
        FreeDemoBlock(ctx, base, *project);
        *project = 0;
    }
    LogInfo("Demo", "UI scenes freed: {} scene objects still registered", RegisteredSceneAddressCount());
}

uint32_t CreateDemoUiProject(X86Context& ctx, uint8_t* base, uint32_t pathAddress) {
    const uint32_t project = NewProject(ctx, base);
    ctx.ecx = project;
    if (project && CallGuestFromGuest(ctx, base, kProjectCreateByPath, {pathAddress}, GuestConvention::Stdcall))
        return project;
    if (project) FreeDemoBlock(ctx, base, project);
    LogError("Demo", "The UI scene project {} is missing or damaged",
             reinterpret_cast<const char*>(base + pathAddress));
    return 0;
}

void DrawDemoUiProject(X86Context& ctx, uint8_t* base, uint32_t project) {
    SavedStageWords saved;
    DrawProject(ctx, base, project);
}

void FreeDemoUiProject(X86Context& ctx, uint8_t* base, uint32_t project) {
    if (!project) return;
    CallGuestFromGuest(ctx, base, kProjectFileFree, {BufferOf(base, project)}, GuestConvention::Stdcall);
    FreeDemoBlock(ctx, base, project);
}
