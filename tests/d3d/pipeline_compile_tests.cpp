// Pipeline creation away from the draw: GetOrLinkShader's lazy creation,
// CompileEntry and DeferEntry on start-up keys, and CompileDeferred's
// InstallPipeline commands (captured from the queue), on the recording back
// end with fake run-time shaders and the program's prebuilt rows.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <span>
#include <vector>

#include <fmt/format.h>
#include <xxhash.h>

#include "d3d/vertex_declaration.h"
#include "gpu/draw_state.h"
#include "gpu/guest_shader.h"
#include "gpu/render_command_queue.h"
#include "gpu/render_thread_state.h"
#include "gpu/translate/fixed_function_pixel_key.h"
#include "gpu/translate/fixed_function_shader_sets.h"
#include "gpu/translate/graphics_pipeline_builder.h"
#include "gpu/translate/pipeline_cache.h"
#include "gpu/translate/pipeline_cache_key.h"
#include "gpu/translate/pipeline_state_normalise.h"
#include "gpu/translate/prebuilt_shader_table.h"
#include "gpu/translate/render_thread_pipelines.h"
#include "gpu/translate/shader_link.h"
#include "recording_device_fixture.h"
#include "runtime/guest_heap.h"
#include "support/count_occurrences.h"

using namespace plume;

namespace {

constexpr uint8_t kTypeFloat4 = 3, kTypeFloat2 = 1, kUsageTexCoord = 5;
constexpr VertexElement kElements[3] = {
    {0, 0, kTypeFloat4, 0, kUsageTexCoord, 0}, {0, 16, kTypeFloat2, 0, kUsageTexCoord, 1}, kVertexElementEnd};
constexpr uint64_t kRunTimePixelHash = 0x5151515151515151ull;
constexpr uint64_t kRunTimeVertexHash = 0x7171717171717171ull;

std::vector<RenderCommand> Installs;

bool CaptureInstalls(uint32_t count, const RenderCommand* commands) {
    for (uint32_t i = 0; i < count; ++i) {
        if (commands[i].type == RenderCommandType::InstallPipeline) Installs.push_back(commands[i]);
    }
    return true;
}

void PutWord(PipelineCacheKey& key, size_t stateOffset, uint32_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&key) + KeyOffsetOfStateField(stateOffset), &value, sizeof value);
}

// A key of a vertex program and a pixel identity, drawing into a colour target.
PipelineCacheKey KeyOf(uint64_t vertexIdentity, uint64_t pixelIdentity, uint8_t fixedFunctionPixel = 0) {
    PipelineState state = InitialPipelineState();
    state.colorFormat = RenderFormat::B8G8R8A8_UNORM;
    NormalisePipelineState(state); // saved keys come from normalised states
    PipelineCacheKey key {};
    key.vertexShaderMode = kVertexPathProgrammable;
    key.vertexShaderHash = vertexIdentity;
    key.pixelShaderHash = pixelIdentity;
    key.fixedFunctionPixel = fixedFunctionPixel;
    key.elementCount = 3;
    std::memcpy(key.elements, kElements, sizeof kElements);
    key.declarationHash = XXH3_64bits(kElements, 2 * sizeof(VertexElement)); // as the declaration cache names it
    std::memcpy(key.state, reinterpret_cast<const uint8_t*>(&state) + kKeyedStateOffset, kKeyedStateBytes);
    key.hash = HashPipelineCacheKey(key);
    return key;
}

class PipelineCompileTest : public RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        ASSERT_TRUE(BringUp()) << log;
        CaptureLog([] { PrecompileShaders({}); });
        rows = ProgramPrebuiltShaderTable();
        ASSERT_FALSE(rows.empty());
        PipelineCache::ClearDeferredPipelines();
        Installs.clear();
        SetRenderCommandEnqueueHook(&CaptureInstalls);
        pixel = CreateGuestShaderRecord(GuestResourceKind::PixelShader);
        pixel->hash = kRunTimePixelHash;
        pixel->shader = HostDevice->device->createShader("x", 1, "main", RenderShaderFormat::SPIRV).release();
    }
    void TearDown() override {
        SetRenderCommandEnqueueHook(nullptr);
        RenderCommand drained[64];
        while (uint32_t n = DequeueRenderCommandsTimed(drained, 0)) {
            for (uint32_t i = 0; i < n; ++i) {
                if (drained[i].type == RenderCommandType::InstallPipeline) delete drained[i].installPipeline.pipeline;
            }
        }
        PipelineCache::ClearDeferredPipelines();
        RecordingDeviceTest::TearDown();
    }
    std::string CompileDeferred(uint64_t hash, GuestShader* shader, bool vertex) {
        return CaptureLog([&] {
            PipelineCache::CompileDeferred(hash, shader, vertex);
            FlushRenderCommandBatch();
        });
    }

    std::span<PrebuiltShaderRow> rows;
    GuestShader* pixel = nullptr;
};

} // namespace

TEST_F(PipelineCompileTest, AKeyWaitingForARunTimePixelShaderIsBuiltWhenItIsCreated) {
    const PipelineCacheKey key = KeyOf(rows[0].hash, kRunTimePixelHash);
    bool compiled = true;
    CaptureLog([&] { compiled = PipelineCache::CompileEntry(key); });
    EXPECT_FALSE(compiled);
    PipelineCache::DeferEntry(key);
    EXPECT_EQ(PipelineCache::DeferredPipelineCount(kRunTimePixelHash, false), 1u);
    EXPECT_EQ(PipelineCache::DeferredPipelineCount(rows[0].hash, true), 0u);

    const std::string log = CompileDeferred(kRunTimePixelHash, pixel, false);
    EXPECT_EQ(log, "[*] PipelineCache: Compiling 1 deferred pipelines for PS runtime hash=5151515151515151\n");
    ASSERT_EQ(Installs.size(), 1u);
    EXPECT_EQ(Installs[0].installPipeline.hash, key.hash); // the rebuilt state gives the saved key back
    ASSERT_NE(Installs[0].installPipeline.pipeline, nullptr);
    const auto& desc = recording::Recorded(*Installs[0].installPipeline.pipeline).desc();
    EXPECT_EQ(desc.pixelShader, pixel->shader);
    EXPECT_EQ(desc.vertexShader, rows[0].shader->shader);
    EXPECT_EQ(desc.renderTargetCount, 1u);
    EXPECT_TRUE(desc.depthClipEnabled);
    EXPECT_EQ(desc.specConstantsCount, 0u);
    // The list is gone: a second creation builds nothing.
    EXPECT_EQ(CompileDeferred(kRunTimePixelHash, pixel, false), "");
    EXPECT_EQ(Installs.size(), 1u);
}

TEST_F(PipelineCompileTest, ParkedKeysThatNormaliseAlikeGiveOnePipelinePerCall) {
    PipelineCacheKey a = KeyOf(rows[0].hash, kRunTimePixelHash);
    PipelineCacheKey b = a;
    PutWord(b, offsetof(PipelineState, depthFunc), 7); // depth is off: it cannot matter
    b.hash = HashPipelineCacheKey(b);
    ASSERT_NE(a.hash, b.hash);
    PipelineCache::DeferEntry(a);
    PipelineCache::DeferEntry(b);
    CompileDeferred(kRunTimePixelHash, pixel, false);
    EXPECT_EQ(Installs.size(), 1u);
}

TEST_F(PipelineCompileTest, AKeyOfTwoRunTimeShadersMovesToTheOtherShadersList) {
    const PipelineCacheKey key = KeyOf(kRunTimeVertexHash, kRunTimePixelHash);
    PipelineCache::DeferEntry(key);
    EXPECT_EQ(PipelineCache::DeferredPipelineCount(kRunTimeVertexHash, true), 1u);
    GuestShader* vertex = CreateGuestShaderRecord(GuestResourceKind::VertexShader);
    vertex->hash = kRunTimeVertexHash;
    const std::string log = CompileDeferred(kRunTimeVertexHash, vertex, true);
    EXPECT_EQ(log, "[*] PipelineCache: Compiling 1 deferred pipelines for VS runtime hash=7171717171717171\n"
                   "[*] PipelineCache: Re-deferred 1 pending pipelines (paired shader not yet created)\n");
    EXPECT_TRUE(Installs.empty());
    EXPECT_EQ(PipelineCache::DeferredPipelineCount(kRunTimePixelHash, false), 1u);
    EXPECT_EQ(PipelineCache::DeferredPipelineCount(kRunTimeVertexHash, true), 0u);
}

TEST_F(PipelineCompileTest, KeysThatCannotBeResolvedAreDropped) {
    PipelineCacheKey noDeclaration = KeyOf(rows[0].hash, kRunTimePixelHash);
    noDeclaration.elementCount = 0;
    noDeclaration.declarationHash = 0xBAD;
    PipelineCacheKey noVertexIdentity = KeyOf(0, kRunTimePixelHash);
    PipelineCache::DeferEntry(noDeclaration);
    PipelineCache::DeferEntry(noVertexIdentity);
    EXPECT_EQ(PipelineCache::DeferredPipelineCount(kRunTimePixelHash, false), 2u);
    CompileDeferred(kRunTimePixelHash, pixel, false);
    EXPECT_TRUE(Installs.empty());
    EXPECT_EQ(PipelineCache::DeferredPipelineCount(kRunTimePixelHash, false), 0u);
}

TEST_F(PipelineCompileTest, AStartUpKeyCompilesOnceAndIsNotParked) {
    // The fixed-function pixel stage with no variant for its key (hash 0, as
    // the render thread holds it then): the general pixel shader.
    PipelineCacheKey key = KeyOf(rows[0].hash, 0, 1);
    PutWord(key, offsetof(PipelineState, colorFormat), 0); // no colour target
    key.hash = HashPipelineCacheKey(key);
    bool first = false, second = true;
    CaptureLog([&] {
        first = PipelineCache::CompileEntry(key);
        second = PipelineCache::CompileEntry(key);
    });
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    PipelineCache::DeferEntry(key);
    EXPECT_EQ(PipelineCache::DeferredPipelineCount(rows[0].hash, true), 0u);
    EXPECT_EQ(PipelineCache::DeferredPipelineCount(0, false), 0u);
    RenderThreadState& state = RenderState();
    std::lock_guard lock(state.pipelinesLock);
    auto found = state.pipelines.find(key.hash);
    ASSERT_NE(found, state.pipelines.end());
    const auto& desc = recording::Recorded(*found->second).desc();
    EXPECT_EQ(desc.renderTargetCount, 0u);
    EXPECT_EQ(desc.pixelShader, HostDevice->fixedFunctionPixelShader.get());
    // Input slots in first-appearance order: stream 0, then the
    // default-attribute slot (past the game's 16 streams) with stride 0.
    ASSERT_EQ(desc.inputSlotsCount, 2u);
    EXPECT_EQ(desc.inputSlots[0].index, 0u);
    EXPECT_EQ(desc.inputSlots[1].index, 16u);
    EXPECT_EQ(desc.inputSlots[1].stride, 0u);
}

// A saved fixed-function pixel hash that names a variant keeps it: the
// pipeline draws with that variant under the saved key's hash. One without
// a variant draws with the general shader under the hash of the state
// without it (the render thread never holds such a hash).
TEST_F(PipelineCompileTest, AFixedFunctionPixelHashKeepsItsVariantOnlyWhenOneExists) {
    const std::span<const FixedFunctionShaderRow> variants = FixedFunctionShaderTable(FixedFunctionShaderSet::Pixel);
    ASSERT_FALSE(variants.empty());
    struct Case {
        uint64_t pixelHash;
        bool underKeyHash;
    };
    for (const Case c : {Case {variants[0].hash, true}, Case {variants.back().hash + 1, false}}) {
        SCOPED_TRACE(c.pixelHash);
        PipelineCacheKey key = KeyOf(rows[0].hash, c.pixelHash, 1);
        bool compiled = false;
        CaptureLog([&] { compiled = PipelineCache::CompileEntry(key); });
        EXPECT_TRUE(compiled);
        RenderThreadState& state = RenderState();
        std::lock_guard lock(state.pipelinesLock);
        const auto found = state.pipelines.find(key.hash);
        ASSERT_EQ(found != state.pipelines.end(), c.underKeyHash);
        if (!c.underKeyHash) continue;
        const auto& desc = recording::Recorded(*found->second).desc();
        EXPECT_EQ(desc.pixelShader, GetFixedFunctionPixelShader(c.pixelHash));
        EXPECT_NE(desc.pixelShader, HostDevice->fixedFunctionPixelShader.get());
    }
}

TEST_F(PipelineCompileTest, APrebuiltRecordGetsItsShaderLazilyOnceAndARunTimeOneWithoutCodeGivesNull) {
    GuestShader* record = CreateGuestShaderRecord(GuestResourceKind::VertexShader);
    record->prebuiltRow = &rows[0];
    const PipelineBuildContext context = HostPipelineBuildContext();
    const RenderShader* first = nullptr;
    const RenderShader* second = nullptr;
    const std::string log = CaptureLog([&] {
        first = GetOrLinkShader(*record, 0, context.link);
        second = GetOrLinkShader(*record, 0xFF, context.link);
    });
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(CountOccurrences(log, "GetOrLinkShader: VS LAZY creation hash="), 1u) << log;
    EXPECT_NE(log.find(fmt::format("hash={:016X} spirvSize={} dxilSize=0 -> ", rows[0].hash, rows[0].spirvSize)),
              std::string::npos)
        << log;
    GuestShader* failed = CreateGuestShaderRecord(GuestResourceKind::PixelShader);
    failed->hash = 0x99;
    EXPECT_EQ(GetOrLinkShader(*failed, 0, context.link), nullptr);
}

// Random key fields: every key the range checks accept can be compiled or
// parked without a crash (also under the sanitizers), and a refused one
// never reaches creation.
TEST_F(PipelineCompileTest, RandomKeyFieldsAreRefusedOrBuild) {
    std::mt19937 random(99);
    const PipelineCacheKey base = KeyOf(rows[0].hash, 0x77, 1);
    size_t accepted = 0;
    for (int round = 0; round < 2000; ++round) {
        PipelineCacheKey key = base;
        auto* bytes = reinterpret_cast<uint8_t*>(&key);
        for (int changes = 1 + random() % 6; changes > 0; --changes) {
            const size_t at = 8 + random() % (sizeof key - 8);
            bytes[at] = round % 3 == 0 ? static_cast<uint8_t>(random() % 20) : static_cast<uint8_t>(random());
        }
        if (!IsValidPipelineCacheKey(key)) continue;
        ++accepted;
        key.hash = HashPipelineCacheKey(key);
        CaptureLog([&] {
            if (!PipelineCache::CompileEntry(key)) PipelineCache::DeferEntry(key);
        });
    }
    EXPECT_GT(accepted, 50u);
}

// Start-up builds the prebuilt shaders and the built-in pipelines again
// after the installer built them: every row gets a new record with its host
// shader and the earlier one is freed, and a key is parked once.
TEST_F(PipelineCompileTest, BuildingAgainReplacesEachRowsRecordAndParksAKeyOnce) {
    std::vector<GuestShader*> first;
    for (const PrebuiltShaderRow& row : rows) {
        ASSERT_NE(row.shader, nullptr);
        first.push_back(row.shader);
    }
    // The installer's build (the records of the fixture's stand for its
    // shaders), then start-up's.
    CaptureLog([] { PipelineCache::BuildStaticPipelines({}); });
    const uint64_t heapBefore = GuestHeap::PhysicalAllocatedBytes();
    std::vector<float> progress;
    CaptureLog([&] {
        PrecompileShaders([&](float p) { progress.push_back(p); });
        PipelineCache::BuildStaticPipelines([&](float p) { progress.push_back(p); });
    });
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_NE(rows[i].shader, nullptr);
        EXPECT_NE(rows[i].shader->shader, nullptr) << i;
        EXPECT_EQ(rows[i].shader->prebuiltRow, &rows[i]);
    }
    EXPECT_EQ(GuestHeap::PhysicalAllocatedBytes(), heapBefore);
    // Both builders report, rising through 0.55 to 1.
    ASSERT_GT(progress.size(), rows.size());
    EXPECT_NEAR(progress[rows.size() - 1], 0.55f, 1e-6);
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);

    const PipelineCacheKey key = KeyOf(rows[0].hash, kRunTimePixelHash);
    PipelineCache::DeferEntry(key);
    PipelineCache::DeferEntry(key);
    EXPECT_EQ(PipelineCache::DeferredPipelineCount(kRunTimePixelHash, false), 1u);
}
