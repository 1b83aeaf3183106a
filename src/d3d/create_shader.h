// CreateShader: the one entry that turns the vertex program or pixel-shader
// definition the game has just set into a GuestShader. It hashes the shader,
// takes the prebuilt record of that hash, the built-in shader of the two
// replaced programs, a record made earlier in the run, or translates and
// compiles the shader; then it hands run-time records to the deferred
// pipeline compilation.
//
// Game thread that sets shaders; no lock (the registries and the table's
// record slots belong to it).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "d3d/built_in_vertex_shaders.h"
#include "gpu/guest_shader.h"
#include "gpu/translate/pixel_translation_state.h"
#include "gpu/translate/prebuilt_shader_table.h"

struct GuestTexture;

// The pixel-shader definition: the first 228 bytes of the render-state
// array; bytes 40-103 (the per-stage constant colours, which reach the
// shader as constants) do not count towards its hash.
constexpr uint32_t kPixelShaderDefinitionBytes = 228;
constexpr uint32_t kPixelShaderConstantColoursBegin = 40;
constexpr uint32_t kPixelShaderConstantColoursEnd = 104;

// The run-time records by hash (insert or replace).
extern std::map<uint64_t, GuestShader*> VertexShaderRegistry;
extern std::map<uint64_t, GuestShader*> PixelShaderRegistry;

// What CreateShader uses of the rest of the program. The program's own
// services are installed at start; tests replace them with fakes.
struct ShaderRecordServices {
    // The current vertex program (VertexProgramStartSlot) translated and
    // compiled for the device, given the current handle's host address:
    // bytes valid for the run and their size, or null.
    std::function<const uint8_t*(uint8_t* handle, uint64_t* size)> translateVertexProgram;
    // The pixel-shader translation: the definition as it lies in the
    // render-state array, the size out, the state, whether the device is
    // Vulkan, a dump flag (false). Null: no bytes.
    std::function<const uint8_t*(const uint32_t* definition, uint64_t* size, const PixelTranslationState* state,
                                 bool vulkan, bool dump)>
        translatePixelShader;
    // The device's host shader from compiled bytes (entry "main", SPIR-V on
    // Vulkan, DXIL on Direct3D 12); null when the device refuses them.
    std::function<std::unique_ptr<plume::RenderShader>(const void* bytes, uint64_t size)> createHostShader;
    // PipelineCache::CompileDeferred (hash, record, vertex).
    std::function<void(uint64_t hash, GuestShader* shader, bool vertex)> compileDeferred;
    std::function<bool()> deviceIsVulkan;
    // The texture bound to stage 0-3, or null.
    std::function<const GuestTexture*(uint32_t stage)> stageTexture;
    std::function<std::span<PrebuiltShaderRow>()> prebuiltTable;
    std::function<std::span<const BuiltInVertexShader>()> builtInVertexShaders;
};

// The program's services: the vertex and combiner translators, the host
// device, the pipeline cache, the stage textures SetTextureImpl recorded
// (StageTextures), the program's tables.
ShaderRecordServices ProgramShaderRecordServices();
// Installs `services` for the following CreateShader calls (start-up
// installs the program's through InstallD3DEntries; tests their fakes).
void SetShaderRecordServices(ShaderRecordServices services);

// Whether the device's shaders are SPIR-V: true on Vulkan and while there is
// no device (this platform's compiler makes nothing else).
bool DeviceMakesSpirv();

// XXH3-64 of the current vertex program: from VertexProgramStartSlot up to
// and including the first instruction with the end bit, never past slot
// 135. A start slot above 135 logs "SlotIndexAddress out of range" (error)
// and gives no hash.
std::optional<uint64_t> HashVertexProgram();

// XXH3-64 of a pixel-shader definition's 228 bytes with bytes 40-103 zeroed.
uint64_t HashPixelShaderDefinition(const uint32_t* definition);

// The registry's record of the current vertex program, or null.
GuestShader* FindVertexShader();

void RegisterVertexShader(GuestShader* shader, uint64_t hash);
void RegisterPixelShader(GuestShader* shader, uint64_t hash);

// The GuestShader of the current vertex program (kind 7) or pixel-shader
// definition (kind 8). Null when there is nothing to hash (start slot out of
// range; no render-state array for kind 8), when the translation or the
// host shader fails (logged once per hash, and that hash gives null from
// then on without another try), or when the physical heap is full. A
// prebuilt row's record may have no host shader yet (made on first use by
// the pipeline code); a run-time record always has one.
GuestShader* CreateShader(uint32_t kind);

// Forgets the registries and the failed hashes (tests; records stay).
void ClearShaderRegistries();
