// The generated fixed-function vertex tables: the key table sorted by key
// hash with normalised keys that hash to their row, the shader table sorted
// by shader hash with one distinct, valid module per row, and the two
// tables naming each other exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <span>
#include <vector>

#include <xxhash.h>

#include "gpu/translate/fixed_function_shader_tables.h"
#include "gpu/translate/fixed_function_vertex_key.h"
#include "support/spirv_val.h"

namespace {

std::span<const FixedFunctionVertexKeyRow> KeyRows() {
    return GeneratedFixedFunctionVertexKeyRows();
}
std::span<const FixedFunctionShaderRow> ShaderRows() {
    return GeneratedFixedFunctionVertexShaderRows();
}

} // namespace

TEST(FixedFunctionVertexTables, AreSortedByTheirHashesWithoutRepeats) {
    // The pairwise loops below run zero times on an empty table, so the sizes are checked first.
    ASSERT_GE(KeyRows().size(), 20u); // the key list's states
    ASSERT_GE(ShaderRows().size(), 1u);
    // Strict comparison of neighbours rejects repeated hashes as well as wrong order.
    for (size_t i = 1; i < KeyRows().size(); ++i) EXPECT_LT(KeyRows()[i - 1].keyHash, KeyRows()[i].keyHash) << i;
    for (size_t i = 1; i < ShaderRows().size(); ++i) EXPECT_LT(ShaderRows()[i - 1].hash, ShaderRows()[i].hash) << i;
}

TEST(FixedFunctionVertexTables, EveryKeyRowHoldsANormalisedKeyOfItsHash) {
    for (const FixedFunctionVertexKeyRow& row : KeyRows()) {
        FixedFunctionVertexKey key;
        std::memcpy(key.data(), row.key, key.size());
        FixedFunctionVertexKey again = key;
        // Normalising a copy must change nothing, otherwise a lookup with the normalised key would
        // miss this row.
        NormaliseFixedFunctionVertexKey(again);
        EXPECT_EQ(again, key) << std::hex << row.keyHash;
        EXPECT_EQ(HashFixedFunctionVertexKey(key), row.keyHash);
        // Hashing the raw bytes directly pins the helper to plain XXH3 over the whole key.
        EXPECT_EQ(XXH3_64bits(key.data(), key.size()), row.keyHash);
        EXPECT_EQ(key[43], 0);
        for (uint8_t zero : row.zero) EXPECT_EQ(zero, 0);
    }
}

TEST(FixedFunctionVertexTables, TheKeyTableAndTheShaderTableNameEachOther) {
    std::set<uint64_t> used;
    for (const FixedFunctionVertexKeyRow& row : KeyRows()) {
        // Every key must lead to a shader; the set gathered here then shows whether every shader
        // is reached by some key.
        EXPECT_NE(FindFixedFunctionShaderRow(ShaderRows(), row.shaderHash), nullptr) << std::hex << row.shaderHash;
        used.insert(row.shaderHash);
    }
    for (const FixedFunctionShaderRow& row : ShaderRows()) EXPECT_TRUE(used.count(row.hash)) << std::hex << row.hash;
}

TEST(FixedFunctionVertexTables, EachShaderRowIsADistinctValidModuleOfItsHash) {
    std::set<std::vector<uint8_t>> modules;
    for (const FixedFunctionShaderRow& row : ShaderRows()) {
        // These two stop the test on failure, because the hash and the validator below read the
        // module's bytes.
        ASSERT_NE(row.spirv, nullptr);
        ASSERT_GT(row.spirvSize, 0u);
        // Rows of this table carry SPIR-V only.
        EXPECT_EQ(row.dxil, nullptr);
        EXPECT_EQ(row.dxilSize, 0u);
        const uint64_t hash = XXH3_64bits(row.spirv, row.spirvSize);
        // A computed hash of 0 is stored as 1, so 0 never appears as a row's hash.
        EXPECT_EQ(row.hash, hash ? hash : 1);
        // Comparing whole modules catches identical code stored twice, as insertion fails on a
        // repeat.
        EXPECT_TRUE(modules.emplace(row.spirv, row.spirv + row.spirvSize).second) << std::hex << row.hash;
        const ProbeResult validation = SpirvVal(row.spirv, row.spirvSize);
        // The validator's exit code decides, and its output is printed to explain a failure.
        EXPECT_EQ(validation.exitCode, 0) << std::hex << row.hash << ": " << validation.output;
    }
}
