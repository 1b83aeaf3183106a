// CreateShader on fakes of the translators, the device and the pipeline
// cache: the hashes it takes, the prebuilt rows, the built-in programs, the
// registries, the failure path and its log lines; and the records in the
// physical heap.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "d3d/guest_texture_hooks.h"
#include "d3d/render_state_sync.h"
#include "gpu/guest_resource.h"
#include "gpu/translate/vertex_program_hlsl.h"
#include "gpu/xbox_texture_format.h"
#include "runtime/guest_heap.h"
#include "shader_record_fakes.h"
#include "support/guest_heaps.h"
#include "support/log_capture.h"
#include "support/queued_render_commands.h"

namespace {

constexpr uint32_t kVertex = static_cast<uint32_t>(GuestResourceKind::VertexShader);
constexpr uint32_t kPixel = static_cast<uint32_t>(GuestResourceKind::PixelShader);
// The low bit stays set on the way to the translator: RunTimeShadersAreTranslatedOnceAndFoundAgain
// expects GuestMemoryBase + kProgramHandle, not the bare object address.
constexpr uint32_t kProgramHandle = 0x00200001; // a vertex-shader object address | 1

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Gives the form the log lines use: upper case and padded with zeros to 16 digits, so 0xAB becomes
// 00000000000000AB. The buffer holds those 16 digits and the terminator.
std::string Hex(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(hash));
    return text;
}

// Runs CreateShader with the fake services in place of the program's. The guest heaps are set up
// once for the suite; the vertex unit, the render states and the fakes are set up again for each
// test.
class CreateShaderTest : public testing::Test {
protected:
    // GuestShaderRecords calls SetUpGuestHeaps as well, so it has to bear more than one call in a
    // process.
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        ResetVertexUnit();
        CurrentVertexShaderHandle = kProgramHandle;
        // The array lies in guest memory and is attached by pointer, so a test changes the pixel
        // definition by writing through renderStates, without attaching again. Zeroing it first
        // keeps one test's words out of the next.
        renderStates = reinterpret_cast<uint32_t*>(GuestMemoryBase + kGuestRenderStateArray);
        std::memset(renderStates, 0, kRenderStateRowCount * 4);
        AttachGuestRenderStateArray(renderStates);
        fakes.Install();
    }
    void TearDown() override {
        // Puts the program's own services back before the fixture, and the fakes it holds, are
        // destroyed.
        SetShaderRecordServices(ProgramShaderRecordServices());
        DetachGuestRenderStateArray();
    }

    // CreateShader with its log.
    GuestShader* Create(uint32_t kind, std::string* log) {
        // The log is assigned, not appended, so after each call it holds just that call's lines.
        // Tests can therefore compare it with an empty string to show that a repeated call was
        // silent.
        GuestShader* shader = nullptr;
        *log = CaptureLog([&] { shader = CreateShader(kind); });
        return shader;
    }

    FakeShaderServices fakes;
    uint32_t* renderStates = nullptr;
};

} // namespace

TEST_F(CreateShaderTest, HashesTheProgramFromTheStartSlotToItsEndBit) {
    const auto program = SeededProgram(3, 5);
    // The five slots fill 40 to 44, which makes 45 the first one after the end bit. The hash below
    // starts at 40 although the test sets no start slot itself, so StoreProgram has to set it.
    StoreProgram(program, 40);
    VertexProgramStore[45] = {9, 9, 9, 9}; // after the end bit: not hashed
    ASSERT_TRUE(HashVertexProgram());
    EXPECT_EQ(*HashVertexProgram(), HashVertexProgramWords(program));
    // A slot is four 32-bit words, or 16 bytes, so the five slots are 80 bytes. This pins the hash
    // to plain XXH3 over the raw words; the prebuilt and built-in rows are matched by the same
    // value.
    EXPECT_EQ(*HashVertexProgram(), XXH3_64bits(program.data(), 5 * 16));
    // Without an end bit the program ends at the last slot.
    std::memset(VertexProgramStore, 0, sizeof VertexProgramStore);
    VertexProgramStartSlot = 130;
    // The store has 136 slots, numbered 0 to 135, so a start at 130 leaves six slots, or 96 bytes.
    EXPECT_EQ(*HashVertexProgram(), XXH3_64bits(&VertexProgramStore[130], 6 * 16));
    // A start slot past the store gives nothing and no shader.
    VertexProgramStartSlot = 136;
    // 136 is the first start slot out of range. CreateShader and FindVertexShader each log the
    // error once and return null, and the translator is not reached.
    std::string log;
    EXPECT_EQ(Create(kVertex, &log), nullptr);
    EXPECT_EQ(log, "[*] SlotIndexAddress out of range\n");
    log = CaptureLog([] { EXPECT_EQ(FindVertexShader(), nullptr); });
    EXPECT_EQ(log, "[*] SlotIndexAddress out of range\n");
    EXPECT_EQ(fakes.vertexTranslations, 0);
}

TEST_F(CreateShaderTest, PixelDefinitionsThatDifferOnlyInTheirConstantColoursShareARecord) {
    // The definition is 57 words, 0 to 56. Each gets a different value, so that hashing the wrong
    // range or order would change the result.
    for (uint32_t word = 0; word < 57; ++word) renderStates[word] = 0x1000 + word;
    std::string log;
    GuestShader* first = Create(kPixel, &log);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->resource.kind, GuestResourceKind::PixelShader);
    EXPECT_EQ(fakes.lastDefinition, renderStates);
    // Bytes 40-103: the per-stage constant colours (words 10-25).
    for (uint32_t word = 10; word < 26; ++word) renderStates[word] = 0xFFFF0000 + word;
    // Getting the same pointer back shows that the hash leaves these words out. The translation
    // count stays at 1 because the record comes from the registry.
    EXPECT_EQ(Create(kPixel, &log), first);
    EXPECT_EQ(fakes.pixelTranslations, 1);
    // The line appears for this call too, although it found its record in the registry: it speaks
    // of the prebuilt shaders, not of the records made at run time.
    EXPECT_NE(log.find("[*] CreateShader: PS NOT in shader cache hash=" + Hex(first->hash) +
                       " (falling back to runtime compilation)\n"),
              std::string::npos)
        << log;
    // Word 26 counts.
    renderStates[26] ^= 1;
    EXPECT_NE(Create(kPixel, &log), first);
    EXPECT_EQ(fakes.pixelTranslations, 2);
    // Word 57 and after are not part of the definition.
    renderStates[26] ^= 1;
    // The XOR above has put word 26 back, so apart from the constant colours word 57 is the one
    // difference from the first definition.
    renderStates[57] = 77;
    EXPECT_EQ(Create(kPixel, &log), first);
}

TEST_F(CreateShaderTest, PixelTranslationStateComesFromTexturesAndRenderStates) {
    GuestTexture textures[4] = {};
    textures[0].image.resource.format = 0x00000020; // dimension 2: a 2D texture
    // 0x34 carries dimension 3 together with the cube bit, and the expected kind is a cube map, so
    // the cube bit has to win over the dimension.
    textures[1].image.resource.format = 0x00000034; // the cube bit
    textures[2].image.resource.format = 0x00000030; // dimension 3: a volume
    fakes.stageTextures[0] = &textures[0];
    fakes.stageTextures[1] = &textures[1];
    fakes.stageTextures[2] = &textures[2];
    // Render states are named by row, while the array is indexed by slot; RenderStateSlotMap turns
    // one into the other.
    renderStates[RenderStateSlotMap[render_state_row::kFogEnable]] = 1;
    renderStates[RenderStateSlotMap[render_state_row::kPsTextureModes]] = 0x00012345;
    std::string log;
    ASSERT_NE(Create(kPixel, &log), nullptr);
    const PixelTranslationState& state = fakes.lastPixelState;
    EXPECT_EQ(state.textureKind[0], pixel_texture_kind::kTwoDimensional);
    EXPECT_EQ(state.textureKind[1], pixel_texture_kind::kCubeMap);
    EXPECT_EQ(state.textureKind[2], pixel_texture_kind::kVolume);
    // Stage 3 was given no texture, which has to read as kNone and not as some default kind.
    EXPECT_EQ(state.textureKind[3], pixel_texture_kind::kNone);
    EXPECT_EQ(state.fogEnable, 1);
    EXPECT_EQ(state.specularEnable, 0);
    EXPECT_EQ(state.textureModes, 0x00012345u);
    for (uint8_t kill : state.alphaKill) EXPECT_EQ(kill, 0);
    // Without a render-state array there is no definition to hash.
    DetachGuestRenderStateArray();
    // The missing array gives null before anything is translated, where reading the definition
    // would go through a pointer that is no longer attached.
    EXPECT_EQ(Create(kPixel, &log), nullptr);
}

// The program's own services answer each stage's texture from what
// SetTextureImpl recorded: the replacement texture when the record has one,
// none for stages past 3.
TEST_F(CreateShaderTest, TheProgramsServicesReadTheStageTexturesSetTextureImplRecorded) {
    GuestTexture flat {}, cube {}, volume {}, replaced {}, replacement {};
    flat.image.resource.format = MakeXboxFormatWord(0x06, 1, 2, false);
    cube.image.resource.format = MakeXboxFormatWord(0x06, 1, 2, true);
    volume.image.resource.format = MakeXboxFormatWord(0x06, 1, 3, false);
    replaced.image.resource.format = MakeXboxFormatWord(0x06, 1, 2, false);
    replacement.image.resource.format = MakeXboxFormatWord(0x06, 1, 2, true);
    // The record itself is a 2D texture and its replacement a cube map, so the kind found for its
    // stage tells which of the two was read.
    replaced.replacement = &replacement;
    ShaderRecordServices services = ProgramShaderRecordServices();
    struct Case {
        GuestTexture* stages[4];
        uint32_t kinds[4];
    };
    using namespace pixel_texture_kind;
    const Case cases[] = {
        {{&flat, &cube, &volume, nullptr}, {kTwoDimensional, kCubeMap, kVolume, kNone}},
        {{&cube, nullptr, &flat, &cube}, {kCubeMap, kNone, kTwoDimensional, kCubeMap}},
        {{&replaced, &volume, nullptr, nullptr}, {kCubeMap, kVolume, kNone, kNone}}, // the replacement's kind
        {{nullptr, nullptr, nullptr, nullptr}, {kNone, kNone, kNone, kNone}},
    };
    uint32_t definitionWord = 0;
    for (const Case& c : cases) {
        for (uint32_t stage = 0; stage < 4; ++stage) SetTextureImpl(stage, c.stages[stage]);
        SetTextureImpl(4, &cube); // no stage of the translation: recorded nowhere
        ShaderRecordServices withRecorded = services;
        // A local reference lets the lambda below capture the fixture's fakes without capturing
        // this.
        FakeShaderServices& f = fakes;
        withRecorded.translatePixelShader = [&f](const uint32_t* definition, uint64_t* size,
                                                 const PixelTranslationState* state, bool, bool) -> const uint8_t* {
            f.lastDefinition = definition;
            // Copied by value, so that the kinds can still be compared after CreateShader has
            // returned.
            f.lastPixelState = *state;
            *size = f.pixelBytes.size();
            return f.pixelBytes.data();
        };
        withRecorded.createHostShader = [](const void* bytes, uint64_t size) -> std::unique_ptr<plume::RenderShader> {
            const auto* first = static_cast<const uint8_t*>(bytes);
            return std::make_unique<FakeShader>(std::vector<uint8_t>(first, first + size));
        };
        withRecorded.compileDeferred = [](uint64_t, GuestShader*, bool) {};
        withRecorded.deviceIsVulkan = [] { return true; };
        SetShaderRecordServices(withRecorded);
        // Word 0 takes the values 1 to 4, one for each case, which gives each case a hash of its
        // own. With a repeated hash the registry would answer, the translator would not run, and
        // lastPixelState would still hold the previous case.
        renderStates[0] = ++definitionWord; // a definition not translated before
        std::string log;
        ASSERT_NE(Create(kPixel, &log), nullptr) << log;
        for (uint32_t stage = 0; stage < 4; ++stage)
            EXPECT_EQ(fakes.lastPixelState.textureKind[stage], c.kinds[stage]) << "stage " << stage;
        // Stage 4 was given the cube texture above, yet has to read as empty, since just stages 0
        // to 3 are recorded.
        EXPECT_EQ(services.stageTexture(4), nullptr);
    }
    // The textures are locals of this test, so their recorded pointers have to be cleared before
    // it returns.
    for (uint32_t stage = 0; stage < 4; ++stage) SetTextureImpl(stage, nullptr);
    TakeQueuedRenderCommands(0);
}

TEST_F(CreateShaderTest, APrebuiltRowGetsOneRecordCountedPerCall) {
    const auto program = SeededProgram(1, 3);
    StoreProgram(program, 0);
    const uint64_t hash = HashVertexProgramWords(program);
    // The rows are in ascending hash order, and the neighbours one below and one above show that
    // the lookup takes the exact match.
    fakes.prebuilt = {{hash - 1, 0, 0, 0, 0, 0, 0, nullptr},
                      {hash, 0, 0, 64, 128, 0, 0, nullptr},
                      {hash + 1, 0, 0, 0, 0, 0, 0, nullptr}};
    std::string log;
    GuestShader* record = Create(kVertex, &log);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(log, "[*] CreateShader: VS cache entry found but NO pre-compiled GuestShader hash=" + Hex(hash) +
                       " (creating new)\n");
    // A new record starts with one reference, here the table's, and each CreateShader call on a
    // prebuilt row adds one for its caller: 2 after the first call, 3 after the second.
    EXPECT_EQ(record->resource.refCount, 2u); // the table's and the caller's
    EXPECT_EQ(record->resource.kind, GuestResourceKind::VertexShader);
    EXPECT_EQ(record->prebuiltRow, &fakes.prebuilt[1]);
    // The new record is written back into its row. That is why the second call finds it, logs
    // nothing and queues no further deferred compilation.
    EXPECT_EQ(fakes.prebuilt[1].shader, record);
    EXPECT_EQ(record->hash, hash);
    EXPECT_EQ(record->shader, nullptr); // made on first use by the pipeline code
    ASSERT_EQ(fakes.deferred.size(), 1u);
    EXPECT_EQ(fakes.deferred[0].hash, hash);
    EXPECT_EQ(fakes.deferred[0].shader, record);
    EXPECT_TRUE(fakes.deferred[0].vertex);
    // The next call: the same record, one more reference, no line.
    EXPECT_EQ(Create(kVertex, &log), record);
    EXPECT_EQ(log, "");
    EXPECT_EQ(record->resource.refCount, 3u);
    EXPECT_EQ(fakes.deferred.size(), 1u);
    EXPECT_EQ(fakes.vertexTranslations, 0);
    // Prebuilt records are reached through their row alone and do not enter the registry of
    // shaders translated at run time.
    EXPECT_TRUE(VertexShaderRegistry.empty());
}

TEST_F(CreateShaderTest, ARecordMadeBeforehandForARowIsReturned) {
    const auto program = SeededProgram(2, 2);
    StoreProgram(program, 7);
    GuestShader* made = CreateGuestShaderRecord(GuestResourceKind::VertexShader);
    fakes.prebuilt = {{HashVertexProgramWords(program), 0, 0, 0, 0, 0, 0, made}};
    std::string log;
    EXPECT_EQ(Create(kVertex, &log), made);
    EXPECT_EQ(log, "");
    // The record came with one reference and the call added the caller's. Unlike a row with a null
    // record, this one queues no deferred compilation.
    EXPECT_EQ(made->resource.refCount, 2u);
    EXPECT_TRUE(fakes.deferred.empty());
}

TEST_F(CreateShaderTest, BuiltInProgramsGetTheirShaderWithoutTranslation) {
    const auto program = SeededProgram(4, 4);
    StoreProgram(program, 3);
    const uint64_t hash = HashVertexProgramWords(program);
    // The two byte lists differ in length and content, so the bytes in the host shader show which
    // API's code was chosen.
    const std::vector<uint8_t> spirv = {0x03, 0x02, 0x23, 0x07, 0xAA};
    const std::vector<uint8_t> dxil = {0x44, 0x58};
    fakes.builtIns = {{hash, dxil, spirv}};
    std::string log;
    GuestShader* record = Create(kVertex, &log);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(log.find("NOT in shader cache"), std::string::npos) << log;
    // The RUNTIME line is logged for built-in programs too, so it does not prove that a
    // translation ran; the translation count does.
    EXPECT_EQ(Count(log, "[*] CreateShader: VS RUNTIME compilation hash=" + Hex(hash) + " -> "), 1u) << log;
    EXPECT_EQ(fakes.vertexTranslations, 0);
    ASSERT_NE(record->shader, nullptr);
    EXPECT_EQ(static_cast<FakeShader*>(record->shader)->bytes, spirv);
    EXPECT_EQ(VertexShaderRegistry.at(hash), record);
    EXPECT_EQ(record->prebuiltRow, nullptr);
    ASSERT_EQ(fakes.deferred.size(), 1u);
    // On Direct3D 12 the DXIL bytes are used.
    ClearShaderRegistries();
    // The registry has just been cleared so that this hash is looked up afresh. Otherwise the next
    // call would return the record made for Vulkan and no DXIL would reach the device.
    fakes.vulkan = false;
    ASSERT_NE(Create(kVertex, &log), nullptr);
    EXPECT_EQ(fakes.hostShaderBytes.back(), dxil);
}

// A built-in row without code for the device's API (the game's two
// replacements, not embedded yet) leaves the program to the translation, and
// the log says so; the program's own table has those two rows without code.
TEST_F(CreateShaderTest, ABuiltInRowWithoutCodeIsTranslatedAndTheLogSaysSo) {
    const auto program = SeededProgram(6, 3);
    StoreProgram(program, 12);
    const uint64_t hash = HashVertexProgramWords(program);
    const std::vector<uint8_t> dxilOnly = {0x44, 0x58};
    // The fake device is still Vulkan here, so a row that has DXIL but no SPIR-V counts as having
    // no code.
    fakes.builtIns = {{hash, dxilOnly, {}}};
    std::string log;
    GuestShader* record = Create(kVertex, &log);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(fakes.vertexTranslations, 1);
    EXPECT_EQ(static_cast<FakeShader*>(record->shader)->bytes, fakes.vertexBytes);
    EXPECT_EQ(Count(log, "[*] CreateShader: VS hash=" + Hex(hash) +
                             " has no embedded built-in shader; translating the program\n"),
              1u)
        << log;
    EXPECT_EQ(Count(log, "[*] CreateShader: VS NOT in shader cache hash=" + Hex(hash)), 1u) << log;
    EXPECT_EQ(Count(log, "[*] CreateShader: VS RUNTIME compilation hash=" + Hex(hash)), 1u) << log;

    // A row without code still has to be found by its hash: the log line about a missing embedded
    // shader depends on telling such a row from no row at all.
    for (uint64_t game : {0xB2B7A0A5E7D5805Full, 0xCEFA8AE484BFF7A2ull}) {
        const BuiltInVertexShader* row = FindBuiltInVertexShader(ProgramBuiltInVertexShaders(), game);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->spirv.empty() && row->dxil.empty());
    }
}

TEST_F(CreateShaderTest, RunTimeShadersAreTranslatedOnceAndFoundAgain) {
    const auto program = SeededProgram(5, 3);
    StoreProgram(program, 100);
    const uint64_t hash = HashVertexProgramWords(program);
    const std::string notInCache =
        "[*] CreateShader: VS NOT in shader cache hash=" + Hex(hash) + " (falling back to runtime compilation)\n";
    std::string log;
    GuestShader* record = Create(kVertex, &log);
    ASSERT_NE(record, nullptr);
    // A match at position 0 with rfind means that the log starts with this line, so it comes
    // before the RUNTIME line.
    EXPECT_EQ(log.rfind(notInCache, 0), 0u) << log;
    EXPECT_EQ(Count(log, "[*] CreateShader: VS RUNTIME compilation hash=" + Hex(hash) + " -> "), 1u) << log;
    EXPECT_NE(log.find(" ms\n"), std::string::npos);
    EXPECT_EQ(fakes.vertexTranslations, 1);
    EXPECT_EQ(fakes.lastVertexHandle, GuestMemoryBase + kProgramHandle);
    // Records made at run time keep a count of 1, and the registry hit below leaves it there.
    // Callers of CreateShader get no reference of their own here, unlike with a prebuilt row.
    EXPECT_EQ(record->resource.refCount, 1u);
    EXPECT_EQ(record->hash, hash);
    EXPECT_EQ(static_cast<FakeShader*>(record->shader)->bytes, fakes.vertexBytes);
    EXPECT_EQ(FindVertexShader(), record);
    // The record lies in the physical heap, 16-byte aligned, behind its header.
    EXPECT_GE(HostToGuest(record), kGuestPhysicalHeapBegin);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 16, 0u);
    uint64_t header[2];
    // The first word of the header is the size of the whole block, which is the record plus two
    // headers, not just the one in front of it.
    std::memcpy(header, reinterpret_cast<uint8_t*>(record) - 16, sizeof header);
    EXPECT_EQ(header[0], sizeof(GuestShader) + 2 * kPhysicalHeaderSize);
    // A registry hit logs "NOT in shader cache" again, compiles nothing, and
    // hands the record to the deferred compilation again.
    EXPECT_EQ(Create(kVertex, &log), record);
    EXPECT_EQ(log, notInCache);
    EXPECT_EQ(fakes.vertexTranslations, 1);
    ASSERT_EQ(fakes.deferred.size(), 2u);
    EXPECT_EQ(fakes.deferred[1].shader, record);
    EXPECT_EQ(fakes.deferred[1].hash, hash);
    EXPECT_EQ(record->resource.refCount, 1u);
}

TEST_F(CreateShaderTest, AFailedTranslationGivesNoRecordAndIsNotRetried) {
    struct Case {
        const char* what;
        bool noBytes;
        bool refuse;
    };
    for (Case c : {Case {"translation gave no compiled shader", true, false},
                   Case {"the device refused the compiled shader", false, true}}) {
        SCOPED_TRACE(c.what);
        // Both rounds store the same program and so have the same hash. The reset therefore has to
        // forget the first round's failure and registered shader, or the second round would log no
        // failure and find the registry filled.
        ResetVertexUnit();
        CurrentVertexShaderHandle = kProgramHandle;
        fakes.vertexTranslations = 0;
        fakes.deferred.clear();
        // Just the first round empties the bytes, and its end fills them again. In the second
        // round the translation thus succeeds and the device is what fails.
        if (c.noBytes) fakes.vertexBytes.clear();
        fakes.refuseHostShaders = c.refuse;
        const auto program = SeededProgram(6, 2);
        StoreProgram(program, 10);
        const uint64_t hash = HashVertexProgramWords(program);
        // Taken before the failing call, to show that a failure leaves no record allocated in the
        // physical heap.
        const uint64_t heapBefore = GuestHeap::PhysicalAllocatedBytes();
        std::string log;
        EXPECT_EQ(Create(kVertex, &log), nullptr);
        EXPECT_EQ(Count(log, std::string("[*] CreateShader: VS ") + c.what + " hash=" + Hex(hash) +
                                 "; nothing is drawn with this shader\n"),
                  1u)
            << log;
        EXPECT_EQ(log.find("RUNTIME"), std::string::npos);
        EXPECT_EQ(GuestHeap::PhysicalAllocatedBytes(), heapBefore); // no record was left behind
        // The hash is remembered: no new attempt and no new failure line.
        EXPECT_EQ(Create(kVertex, &log), nullptr);
        EXPECT_EQ(log.find("nothing is drawn"), std::string::npos) << log;
        // Still 1 after two calls, so the second one stopped at the remembered hash.
        EXPECT_EQ(fakes.vertexTranslations, 1);
        EXPECT_TRUE(VertexShaderRegistry.empty());
        EXPECT_TRUE(fakes.deferred.empty());
        // Another program still translates.
        fakes.vertexBytes = {1, 2, 3, 4};
        fakes.refuseHostShaders = false;
        // The failure is remembered per hash, so a program with other words gets its own attempt
        // once the fakes work again.
        StoreProgram(SeededProgram(7, 2), 20);
        EXPECT_NE(Create(kVertex, &log), nullptr);
    }
}

TEST_F(CreateShaderTest, OtherKindsGiveNothing) {
    std::string log;
    EXPECT_EQ(Create(6, &log), nullptr);
    EXPECT_EQ(Create(0, &log), nullptr);
    EXPECT_EQ(log, "");
}

TEST(GuestShaderRecords, FreshRecordsAndTheirReferenceCount) {
    SetUpGuestHeaps();
    GuestShader* record = CreateGuestShaderRecord(GuestResourceKind::PixelShader);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->resource.refCount, 1u);
    EXPECT_EQ(record->resource.kind, GuestResourceKind::PixelShader);
    // The OR of the three words is zero just when each of them is.
    EXPECT_EQ(record->resource.common | record->resource.data | record->resource.format, 0u);
    EXPECT_EQ(record->shader, nullptr);
    EXPECT_EQ(record->prebuiltRow, nullptr);
    EXPECT_EQ(record->hash, 0u);
    EXPECT_TRUE(record->variants.empty());
    EXPECT_TRUE(record->linkedBlobs.empty());
    EXPECT_EQ(record->library, nullptr);
    // References from several threads at once all count.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([record] {
            // The expected count is the record's own reference plus 4 times 1000, or 4001. An
            // increment that is not atomic could lose some of these.
            for (int i = 0; i < 1000; ++i) AddGuestShaderReference(record);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(record->resource.refCount, 4001u);
    // The record holds this shader by raw pointer, while the variant owns its shader through a
    // unique_ptr; both kinds are filled in before the contents are destroyed.
    record->shader = new FakeShader({1});
    record->variants[3].shader = std::make_unique<FakeShader>(std::vector<uint8_t> {2});
    // The contents have to go first, while the record's memory is still allocated; Free then
    // returns the block to the guest heap.
    DestroyGuestShaderContents(record);
    GuestHeap::Free(record);
}
