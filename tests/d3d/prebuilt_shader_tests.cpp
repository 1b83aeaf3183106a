// The prebuilt shader table and its set as the build makes them from the
// demo game's program, unpacking with its checks, the lookup by halves, and
// the built-in replacement shaders.
#include <gtest/gtest.h>

#include <zstd.h>

#include <cstring>
#include <vector>

#include "d3d/built_in_vertex_shaders.h"
#include "gpu/translate/prebuilt_shader_table.h"
#include "gpu/translate/shader_compile.h"
#include "gpu/translate/vertex_program_hlsl.h"
#include "guest/demo_vertex_programs.h"
#include "support/spirv_val.h"

namespace {

constexpr uint32_t kSpirvMagic = 0x07230203;

// A set of two modules (magic words and filler), compressed, with its rows.
struct TestSet {
    std::vector<uint8_t> set;
    std::vector<uint8_t> packed;
    std::vector<PrebuiltShaderRow> rows;
    PrebuiltShaderSetData Data() const {
        return {rows.data(), uint32_t(rows.size()), packed.data(), uint32_t(packed.size()), uint32_t(set.size())};
    }
};

TestSet MakeTestSet() {
    TestSet t;
    t.set.resize(64);
    std::memcpy(t.set.data(), &kSpirvMagic, 4);
    std::memcpy(t.set.data() + 24, &kSpirvMagic, 4);
    t.rows = {{10, 0, 0, 0, 24, 0, 0, nullptr}, {20, 0, 0, 24, 40, 0, 0, nullptr}};
    t.packed.resize(ZSTD_compressBound(t.set.size()));
    t.packed.resize(ZSTD_compress(t.packed.data(), t.packed.size(), t.set.data(), t.set.size(), 3));
    return t;
}

} // namespace

TEST(PrebuiltShaders, TheBuildsTableHoldsTheDemosProgram) {
    const PrebuiltShaderSetData& data = GeneratedPrebuiltShaderSet;
    ASSERT_EQ(data.rowCount, 1u);
    const PrebuiltShaderRow& row = data.rows[0];
    EXPECT_EQ(row.hash, HashVertexProgramWords(demo::kPrebuiltVertexProgram));
    EXPECT_EQ(row.dxilOffset | row.dxilSize | row.specConstantMask | row.reserved, 0u);
    EXPECT_EQ(row.shader, nullptr);
    Error error;
    const std::vector<uint8_t> set = UnpackPrebuiltShaderSet(data, true, &error);
    ASSERT_FALSE(error) << error.Message();
    ASSERT_EQ(set.size(), data.spirvSize);
    ASSERT_EQ(uint64_t(row.spirvOffset) + row.spirvSize, set.size());
    const ProbeResult valid = SpirvVal(set.data() + row.spirvOffset, row.spirvSize);
    EXPECT_EQ(valid.exitCode, 0) << valid.output;
    // Direct3D 12 gets nothing: no DXIL is made here.
    EXPECT_TRUE(UnpackPrebuiltShaderSet(data, false, &error).empty());
    // The program's table is a writable copy of the rows.
    std::span<PrebuiltShaderRow> table = ProgramPrebuiltShaderTable();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(FindPrebuiltShaderRow(table, row.hash), &table[0]);
    EXPECT_NE(&table[0], &data.rows[0]);
}

TEST(PrebuiltShaders, UnpackingChecksTheSet) {
    TestSet t = MakeTestSet();
    Error error;
    EXPECT_EQ(UnpackPrebuiltShaderSet(t.Data(), true, &error), t.set);
    EXPECT_FALSE(error);
    // A module that does not begin with the magic.
    TestSet badMagic = MakeTestSet();
    badMagic.rows[1].spirvOffset = 28;
    badMagic.rows[1].spirvSize = 36;
    EXPECT_TRUE(UnpackPrebuiltShaderSet(badMagic.Data(), true, &error).empty());
    EXPECT_EQ(error.Message(), "prebuilt shader 0000000000000014 is not a SPIR-V module inside the set");
    // A module past the end of the set.
    TestSet outside = MakeTestSet();
    outside.rows[1].spirvSize = 41;
    error.Clear();
    EXPECT_TRUE(UnpackPrebuiltShaderSet(outside.Data(), true, &error).empty());
    EXPECT_TRUE(error);
    // Data that does not unpack to the set's size.
    TestSet shorter = MakeTestSet();
    shorter.set.push_back(0);
    error.Clear();
    EXPECT_TRUE(UnpackPrebuiltShaderSet(shorter.Data(), true, &error).empty());
    EXPECT_EQ(error.Message(), "the prebuilt shader set does not unpack to its 65 bytes");
    // No set at all is no error.
    error.Clear();
    EXPECT_TRUE(UnpackPrebuiltShaderSet({nullptr, 0, nullptr, 0, 0}, true, &error).empty());
    EXPECT_FALSE(error);
}

TEST(PrebuiltShaders, RowsAreFoundByTheirHash) {
    std::vector<PrebuiltShaderRow> rows;
    for (uint64_t hash : {3ull, 9ull, 27ull, 81ull, 0xFFFFFFFFFFFFFFFFull})
        rows.push_back({hash, 0, 0, 0, 0, 0, 0, nullptr});
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(FindPrebuiltShaderRow(rows, rows[i].hash), &rows[i]);
    for (uint64_t missing : {0ull, 4ull, 80ull, 82ull}) EXPECT_EQ(FindPrebuiltShaderRow(rows, missing), nullptr);
    EXPECT_EQ(FindPrebuiltShaderRow({}, 3), nullptr);
}

// The game's two rows carry no code until their replacements are embedded
// (CreateShader translates those programs); the demo's carry theirs.
TEST(BuiltInVertexShaders, TheGamesTwoProgramsHaveRowsAndTheDemosTwoTheirOwnShader) {
    std::span<const BuiltInVertexShader> shaders = ProgramBuiltInVertexShaders();
    ASSERT_EQ(shaders.size(), 4u);
    EXPECT_EQ(FindBuiltInVertexShader(shaders, 0xB2B7A0A5E7D5805Full), &shaders[0]);
    EXPECT_EQ(FindBuiltInVertexShader(shaders, 0xCEFA8AE484BFF7A2ull), &shaders[1]);
    // The demo's rows are keyed by the hash CreateShader takes of its programs.
    EXPECT_EQ(FindBuiltInVertexShader(shaders, HashVertexProgramWords(demo::kBuiltInScaleProgram)), &shaders[2]);
    EXPECT_EQ(FindBuiltInVertexShader(shaders, HashVertexProgramWords(demo::kBuiltInBlendProgram)), &shaders[3]);
    EXPECT_EQ(FindBuiltInVertexShader(shaders, 1), nullptr);
    EXPECT_NE(shaders[2].spirv.data(), shaders[3].spirv.data());
    for (size_t game : {0u, 1u}) EXPECT_TRUE(shaders[game].spirv.empty() && shaders[game].dxil.empty()) << game;
    for (const BuiltInVertexShader& shader : shaders.subspan(2)) {
        ASSERT_GT(shader.spirv.size(), 20u);
        EXPECT_EQ(SpirvVal(shader.spirv.data(), shader.spirv.size()).exitCode, 0);
        EXPECT_TRUE(shader.dxil.empty());
    }
}

TEST(BuiltInVertexShaders, TheDemosReplacementsReadV0AndV3WhereTheTranslationDoes) {
    constexpr uint32_t kAllInputs = 0xFFFF, kV0AndV3 = 1u << 0 | 1u << 3;
    const std::span<const BuiltInVertexShader> shaders = ProgramBuiltInVertexShaders();
    for (size_t demoRow : {2u, 3u}) {
        const std::span<const uint8_t> spirv = shaders[demoRow].spirv;
        EXPECT_EQ(UnreadVertexInputLocations(spirv.data(), spirv.size()), kAllInputs & ~kV0AndV3) << demoRow;
    }
    // Bytes that are not a SPIR-V module keep every element.
    const uint8_t notSpirv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(UnreadVertexInputLocations(notSpirv, sizeof notSpirv), 0u);
    EXPECT_EQ(UnreadVertexInputLocations(nullptr, 0), 0u);
}
