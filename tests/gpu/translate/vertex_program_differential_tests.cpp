// Translated vertex programs on lavapipe against the tests' CPU interpreter
// (vertex_program_reference): (a) a table of short programs covering every
// MAC and ILU operation, masks, swizzles, negation, relative addressing in
// and out of range, pairings, hazards and the forms for registers the
// console lacks; (b) 1,000 random valid programs in ten shards. Each
// program's module passes spirv-val; every output of every vertex is
// compared within the interpreter's bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

#include "gpu/translate/passthrough_vertex_program.h"
#include "gpu/translate/shader_compile.h"
#include "gpu/translate/vertex_program_hlsl.h"
#include "support/spirv_val.h"
#include "vertex_capture.h"

using namespace vp_reference;

namespace {

// MakeInputs needs exactly this many: vertex 0 is fixed, 1 is zero, 2 stays random, and 3 to 7
// take the five entries of its step table.
constexpr uint32_t kVerticesPerProgram = 8;

// Builds a new distribution for each call, so the generator is the only state and a seed fixes the
// sequence.
float Uniform(std::mt19937& rng, float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(rng);
}

// Random stream values, with register 6's x at the steps of relative
// addressing (register 85 + 10 + 96 is the last one, -106 the first) in
// vertices 3-7, and vertex 1 all zero.
std::vector<ReferenceInput> MakeInputs(std::mt19937& rng) {
    std::vector<ReferenceInput> inputs(kVerticesPerProgram);
    for (uint32_t n = 0; n < kVerticesPerProgram; ++n) {
        for (int i = 0; i < 16; ++i) {
            // Vertex 1 takes no numbers from the generator for its registers. Changing which
            // values are drawn here shifts every later draw and so alters what a given seed
            // produces.
            for (int j = 0; j < 4; ++j) inputs[n].v[i][j] = n == 1 ? 0.0f : Uniform(rng, -3, 3);
        }
        // Gives -4 to 35. The cast precedes the subtraction, because an unsigned result below zero
        // would wrap.
        for (int j = 0; j < 4; ++j) inputs[n].bones[j] = static_cast<int32_t>(rng() % 40) - 4;
    }
    // Simple exact values for hand checking: v0 is (1, -0.5, 0, 1) and v2 is (3, -1.5, 0.5, 1).
    // They replace the random values already drawn for vertex 0.
    for (int i = 0; i < 16; ++i) inputs[0].v[i] = {float(i + 1), -float(i + 1) / 2, 0.25f * i, 1};
    // With c(10), an offset of 85 reaches slot 96 + 10 + 85 = 191, the last one, and 86 steps past
    // it. -106.2 tells flooring (-107, before the first slot) from truncation (-106, slot 0), and
    // 2.999 tells flooring from rounding.
    const float steps[] = {85.5f, 86.0f, -106.2f, -107.0f, 2.999f};
    for (uint32_t n = 3; n < kVerticesPerProgram; ++n) inputs[n].v[6][0] = steps[n - 3];
    return inputs;
}

// Random game constants; defaults for v0-v15 with v13 and v14 taking theirs;
// a screen-space transform without zero components and texture scales with
// two zero components in stage 3's (a scale never written: read as 1).
ReferenceConstants MakeConstants(std::mt19937& rng) {
    ReferenceConstants k {};
    // Rows 0 to 207 are random. The rows after them have fixed roles: 208 to 211 flag register
    // defaults, 212 and 213 hold the screen transform, and 214 to 217 the texture scales.
    for (int r = 0; r < 208; ++r) {
        for (int j = 0; j < 4; ++j) k[r][j] = Uniform(rng, -2, 2);
    }
    // The flags are packed four to a row: register 13 is row 211, component 1, and register 14 is
    // component 2 of the same row.
    k[208 + 13 / 4][13 % 4] = 1.0f;
    k[208 + 14 / 4][14 % 4] = 1.0f;
    // Draws a magnitude and then a sign, so values stay away from zero, which a plain range across
    // zero would not ensure.
    auto nonZero = [&](float low, float high) {
        float magnitude = Uniform(rng, low, high);
        return rng() & 1 ? magnitude : -magnitude;
    };
    k[212] = {2.0f, -3.0f, 0.5f, 1.0f};
    k[213] = {1.0f, -1.0f, 0.25f, 0.0f};
    for (int stage = 0; stage < 4; ++stage) {
        for (int j = 0; j < 4; ++j) k[214 + stage][j] = nonZero(0.25f, 4.0f);
    }
    // Has to follow the loop, which fills stage 3's row with non-zero values first.
    k[217][0] = k[217][2] = 0.0f;
    return k;
}

// Prints words 1 to 3 of each instruction in hexadecimal for failure messages; word 0 is left out.
std::string Describe(std::span<const VertexProgramInstruction> words) {
    std::ostringstream text;
    text << std::hex;
    for (const auto& w : words) text << "{" << w[1] << ", " << w[2] << ", " << w[3] << "} ";
    return text.str();
}

// Totals for one program. checked counts the values the interpreter could predict and total counts
// the values compared; the difference shows how much of a run was really tested.
struct Outcome {
    size_t checked = 0, total = 0;
    std::vector<std::string> failures;
};

// The loop runs over expected, so gpu must hold at least as many values. Counting goes on after a
// mismatch, which keeps the totals complete for the caller.
void Compare(const char* output, uint32_t vertex, std::span<const Bound> expected, std::span<const float> gpu,
             Outcome* outcome) {
    for (size_t i = 0; i < expected.size(); ++i) {
        ++outcome->total;
        if (Checked(expected[i])) ++outcome->checked;
        // The cap of 12 lines keeps a badly wrong program from flooding the log. Mismatches beyond
        // it are not listed, but the list is already non-empty, so the test still fails.
        if (!Matches(expected[i], gpu[i]) && outcome->failures.size() < 12) {
            std::ostringstream line;
            // Nine significant digits are enough to identify a 32-bit float exactly.
            line.precision(9);
            line << "vertex " << vertex << " " << output << "[" << i << "]: expected " << expected[i].v << " +- "
                 << expected[i].e << ", got " << gpu[i];
            outcome->failures.push_back(line.str());
        }
    }
}

class VertexProgramDifferential : public VertexCaptureFixture {
protected:
    // Translates, compiles, validates and captures one program and compares
    // every output with the interpreter. False when a step before the
    // comparison failed (reported as a test failure).
    bool Run(std::vector<VertexProgramInstruction> words, VertexShaderType type, std::span<const ReferenceInput> inputs,
             const ReferenceConstants& constants, Outcome* outcome) {
        const IntermediateVertexShader program = DecodeVertexProgram(words);
        const uint64_t hash = HashVertexProgramWords(words);
        std::shared_ptr<HlslBlob> spirv = CompileVertexShader(type, program, true, hash);
        EXPECT_NE(spirv, nullptr) << WriteVertexProgramLines(program);
        if (!spirv) return false;
        // A module that fails validation is reported but still drawn, so one run can show both the
        // validator's message and the wrong values.
        ProbeResult validation = SpirvVal(spirv->GetBufferPointer(), spirv->GetBufferSize());
        EXPECT_EQ(validation.exitCode, 0) << validation.output;
        auto vs = VertexShader(*spirv);
        std::vector<CapturedVertex> captured;
        // The mask comes from the compiled module itself, so the pipeline's input locations follow
        // what the shader really reads.
        if (!vs || !Capture(*vs, type, SpirvInputLocationMask(*spirv), inputs, constants, &captured)) return false;
        for (uint32_t n = 0; n < inputs.size(); ++n) {
            // The interpreter gets the raw words and not the decoded program. A decoding mistake
            // therefore appears as a difference instead of affecting both sides alike.
            const ReferenceVertex expected = RunVertexProgram(words, static_cast<int>(type), inputs[n], constants);
            const CapturedVertex& got = captured[n];
            Compare("pos", n, expected.pos, got.pos, outcome);
            Compare("oD0", n, expected.d0, got.d0, outcome);
            Compare("oD1", n, expected.d1, got.d1, outcome);
            Compare("oB0", n, expected.b0, got.b0, outcome);
            Compare("oB1", n, expected.b1, got.b1, outcome);
            for (int stage = 0; stage < 4; ++stage) {
                const char* names[] = {"oT0", "oT1", "oT2", "oT3"};
                Compare(names[stage], n, expected.t[stage], got.t[stage], outcome);
            }
            // Fog and point size are single floats, wrapped as spans of one so that they go
            // through the same comparison.
            Compare("fog", n, {&expected.fog, 1}, {&got.fog, 1}, outcome);
            Compare("pts", n, {&expected.pts, 1}, {&got.pts, 1}, outcome);
        }
        return true;
    }
};

// ---- (a) the table ----

struct TableCase {
    // Becomes part of the gtest name, so it must be unique in the table and use only letters,
    // digits and underscores.
    std::string name;
    // Held without an end bit on the hand-written entries; the test body marks the last
    // instruction.
    std::vector<Instruction> program;
    VertexShaderType type = VertexShaderType::Plain;
};

// Most entries isolate one operation and send its result to a texture output, while the colour
// entries go through oD0, oD1, oB0 and oB1. Entries that use temporaries copy them to outputs at
// the end, since a capture sees nothing else. The "Hazard" entries make one instruction read and
// write the same register, or write two destinations at once, so that a translation which orders
// these steps wrongly gives different values.
std::vector<TableCase> TableCases() {
    using I = Instruction;
    // The skinned types apply to the last two hand-written entries. There v2 arrives as integers,
    // and the four-bone entry also uses one of them as a relative address.
    const auto Two = VertexShaderType::TwoBoneIndices, Four = VertexShaderType::FourBoneIndices;
    // A traced example is HazardMacTemporaryIluSource. For vertex 0, r2 starts as v5 = (6, -3,
    // 1.25, 1). One instruction multiplies r2 by c(0) and takes the reciprocal of r2.w. Reading
    // the old w gives r1.w = 1, while reading it after the multiplication would give 1 / c(0).w.
    // ConstantWritesAndReads likewise ends with a write to c(100), slot 196, beyond the 192
    // constants.
    std::vector<TableCase> cases = {
        {"MovPosition", {I().Mac(kMov).A(V(0)).Out(0, "xyzw")}},
        {"MovColoursSaturated",
         {I().Mac(kMov).A(V(3)).Out(3, "xyzw"), I().Mac(kMov).A(Neg(V(4))).Out(4, "xyzw"),
          I().Mac(kMov).A(V(5, "wzyx")).Out(7, "xyzw"), I().Mac(kMov).A(V(6)).Out(8, "xz")}},
        {"Mul", {I().Mac(kMul).A(V(1)).B(C(3)).Out(9, "xyzw")}},
        {"Add", {I().Mac(kAdd).A(Neg(V(2))).Cs(C(-7, "w")).Out(10, "xyzw")}},
        {"Mad", {I().Mac(kMad).A(V(3, "yzwx")).B(C(5)).Cs(V(3)).Out(11, "xyzw")}},
        {"Dp3", {I().Mac(kDp3).A(V(1)).B(C(95)).Out(9, "xyzw")}},
        {"Dph", {I().Mac(kDph).A(V(1)).B(C(-96)).Out(10, "xyw")}},
        {"Dp4", {I().Mac(kDp4).A(Neg(V(7))).B(C(0, "zzxy")).Out(11, "xyzw")}},
        {"Dst", {I().Mac(kDst).A(V(2)).B(C(17)).Out(12, "xyzw")}},
        {"Min", {I().Mac(kMin).A(V(4)).B(C(1)).Out(9, "xyzw")}},
        {"Max", {I().Mac(kMax).A(V(4)).B(Neg(C(1))).Out(10, "xyzw")}},
        {"Slt", {I().Mac(kSlt).A(V(0)).B(C(2)).Out(11, "xyzw")}},
        {"SgeEqualValues", {I().Mac(kSge).A(V(5, "x")).B(V(5)).Out(12, "xyzw")}},
        {"ArlToOutputAndRelativeReadsInAndOutOfRange",
         {I().Mac(kArl).A(V(6, "x")).Out(9, "xyzw"), I().Mac(kMov).A(C(10)).Out(10, "xyzw").Relative(),
          I().Mac(kMov).A(C(-50)).Out(11, "xyzw").Relative(), I().Mac(kMov).A(C(0)).Out(12, "xyzw").Relative()}},
        {"IluRelativeRead",
         {I().Mac(kArl).A(V(6, "x")), I().Ilu(kIMov).Cs(C(3, "wzyx")).Out(9, "xyzw", true).Relative()}},
        {"IluMov", {I().Ilu(kIMov).Cs(V(7, "yzxw")).Out(9, "xyzw", true)}},
        {"Rcp", {I().Ilu(kRcp).Cs(V(8, "x")).Out(9, "xyzw", true)}},
        {"RcpOfNegativeZero", {I().Ilu(kRcp).Cs(Neg(V(8, "y"))).Out(10, "xyzw", true)}},
        {"Rcc", {I().Ilu(kRcc).Cs(V(8, "y")).Out(9, "xyzw", true)}},
        {"Rsq", {I().Ilu(kRsq).Cs(V(9, "x")).Out(9, "xyzw", true)}},
        {"Expp", {I().Ilu(kExpp).Cs(V(10, "x")).Out(9, "xyzw", true)}},
        {"Logp", {I().Ilu(kLogp).Cs(V(10, "y")).Out(10, "xyzw", true)}},
        {"Lit", {I().Ilu(kLit).Cs(V(11)).Out(11, "xyzw", true)}},
        {"MasksAndSwizzles",
         {I().Mac(kMov).A(V(0, "y")).Out(9, "y"), I().Mac(kMov).A(V(1, "wwzx")).Out(10, "xw"),
          I().Mac(kMov).A(Neg(V(2, "z"))).Out(11, "zw")}},
        {"FogAndPointSize", {I().Mac(kMov).A(V(4, "w")).Out(5, "xyzw"), I().Mac(kMov).A(V(1, "y")).Out(6, "x")}},
        {"FogFromTheIlu", {I().Ilu(kRcp).Cs(V(4, "z")).Out(5, "y", true)}},
        {"TemporariesThenOutputs",
         {I().Mac(kMul).A(V(0)).B(C(4)).Temp(3, "xyw"), I().Mac(kAdd).A(R(3)).Cs(V(1)).Temp(3, "z"),
          I().Mac(kMov).A(R(3)).Out(9, "xyzw")}},
        {"PairedTemporaryFive",
         {I().Mac(kMul).A(V(0)).B(C(4)).Ilu(kRcp).Cs(V(2, "z")).Temp(5, "xyzw", "xw"),
          I().Mac(kMov).A(R(5)).Out(9, "xyzw"), I().Mac(kMov).A(R(1)).Out(10, "xyzw")}},
        {"PairedTemporaryOne",
         {I().Mac(kMov).A(V(1)).Temp(1, "xyzw"),
          I().Mac(kMul).A(V(0)).B(C(4)).Ilu(kRcp).Cs(V(2, "z")).Temp(1, "xyzw", "y"),
          I().Mac(kMov).A(R(1)).Out(9, "xyzw")}},
        {"MacFourteenSendsTheIluToR1",
         {I().Mac(14).Ilu(kExpp).Cs(V(3, "x")).Temp(5, "xyzw", "xyzw"), I().Mac(kMov).A(R(1)).Out(9, "xyzw"),
          I().Mac(kMov).A(R(5)).Out(10, "xyzw")}},
        {"HazardMacTemporaryIluSource",
         {I().Mac(kMov).A(V(5)).Temp(2, "xyzw"),
          I().Mac(kMul).A(R(2)).B(C(0)).Ilu(kRcp).Cs(R(2, "w")).Temp(2, "xyzw", "w"),
          I().Mac(kMov).A(R(2)).Out(9, "xyzw"), I().Mac(kMov).A(R(1)).Out(10, "xyzw")}},
        {"HazardOutputPositionIluR12",
         {I().Mac(kMov).A(V(7)).Out(0, "xyzw"),
          I().Mac(kMov).A(V(0)).Ilu(kRsq).Cs(R(12, "z")).Temp(0, "", "x").Out(0, "xyzw"),
          I().Mac(kMov).A(R(1)).Out(9, "xyzw")}},
        {"HazardArlIluRelative",
         {I().Mac(kArl).A(V(6, "x")), I().Mac(kArl).A(V(2, "x")).Ilu(kIMov).Cs(C(3)).Temp(0, "", "xyzw").Relative(),
          I().Mac(kMov).A(R(1)).Out(9, "xyzw"), I().Mac(kMov).A(C(3)).Out(10, "xyzw").Relative()}},
        {"HazardIluTemporaryThenOutput",
         {I().Mac(kMov).A(V(8)).Temp(3, "xyzw"), I().Ilu(kRcp).Cs(R(3, "x")).Temp(3, "", "x").Out(9, "xyzw", true)}},
        {"HazardMacTemporaryThenOutput",
         {I().Mac(kMov).A(V(8)).Temp(3, "xyzw"), I().Mac(kAdd).A(R(3)).Cs(V(2)).Temp(3, "xyzw").Out(9, "xyzw"),
          I().Mac(kMov).A(R(3)).Out(10, "xyzw")}},
        {"HazardBothMacWrites",
         {I().Mac(kMov).A(V(8)).Temp(3, "xyzw"), I().Mac(kMov).A(V(9)).Out(0, "xyzw"),
          I().Mac(kMul).A(R(3)).B(R(12)).Temp(3, "xy").Out(0, "yz"), I().Mac(kMov).A(R(3)).Out(9, "xyzw")}},
        {"ConstantWritesAndReads",
         {I().Mac(kMov).A(V(0)).ConstantOut(4, "xy"), I().Mac(kMov).A(C(4)).Out(9, "xyzw"), I().Mac(kArl).A(V(2, "x")),
          I().Mac(kMov).A(C(1)).Out(11, "xyzw").Relative(), // vertex 0: a0 = 3 reads c(4)
          I().Mac(kArl).A(V(6, "x")), I().Mac(kMov).A(V(1)).ConstantOut(-90, "xyzw"),
          I().Mac(kMov).A(C(-90)).Out(10, "xyzw"), I().Ilu(kIMov).Cs(V(2)).ConstantOut(100, "xyzw", true)}},
        {"MissingRegisters",
         {I().Mac(kMov).A(V(0)).Temp(13, "xyzw"), I().Mac(kMov).A(R(13)).Out(9, "xyzw"),
          I().Mac(kMov).A(V(1)).Out(1, "xyzw"), I().Mac(kMov).A(V(1)).Out(2, "xyzw"),
          I().Mac(kMov).A(V(1)).Out(13, "xyzw"), I().Mac(kMov).A(V(1)).Out(14, "xyzw"),
          I().Mac(kMov).A(V(1)).Out(15, "x"), I().Mac(kAdd).A(V(3)).Cs(Source {}).Out(10, "xyzw")}},
        {"DefaultsAndR12",
         {I().Mac(kMov).A(V(13)).Out(9, "xyzw"), I().Mac(kMov).A(V(14)).Out(10, "xyzw"),
          I().Mac(kMov).A(R(12)).Out(11, "xyzw")}},
        {"PositionWithZeroW", {I().Mac(kMul).A(V(0)).B(C(-96, "x")).Out(0, "xyz")}},
        {"NoOperation", {I()}},
        {"TwoBoneIndices",
         {I().Mac(kMov).A(V(2)).Out(9, "xyzw"), I().Mac(kMov).A(V(0)).Out(10, "xyzw"),
          I().Mac(kMov).A(V(1)).Out(11, "xyzw"), I().Mac(kMov).A(V(13)).Out(12, "xyzw")},
         Two},
        {"FourBoneIndices",
         {I().Mac(kMov).A(V(2)).Out(9, "xyzw"), I().Mac(kArl).A(V(2, "w")),
          I().Mac(kMov).A(C(0)).Out(10, "xyzw").Relative()},
         Four},
    };
    // Runs the built-in program through the same comparison, which covers a longer real sequence
    // than the short entries do.
    std::vector<Instruction> passThrough(kPassThroughVertexProgram.begin(), kPassThroughVertexProgram.end());
    cases.push_back({"PassThroughProgram", passThrough});
    return cases;
}

// gtest finds this by argument-dependent lookup, so it must stay in TableCase's namespace. Without
// it a failure would print the parameter's raw bytes.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class VertexProgramTable : public VertexProgramDifferential, public ::testing::WithParamInterface<TableCase> {};

TEST_P(VertexProgramTable, MatchesTheInterpreter) {
    // A copy, because the parameter is const and the next line changes its last instruction. Each
    // program therefore needs at least one instruction, which is why the no-operation case holds
    // an empty one.
    TableCase c = GetParam();
    c.program.back().End();
    std::vector<VertexProgramInstruction> words(c.program.begin(), c.program.end());
    // The seed is fixed, so each table case sees the same vertices and constants. Inputs are drawn
    // before constants; swapping the two calls would change both.
    std::mt19937 rng(1234);
    const std::vector<ReferenceInput> inputs = MakeInputs(rng);
    const ReferenceConstants constants = MakeConstants(rng);
    Outcome outcome;
    // Stops here when a step before the comparison failed, since the outcome would then be empty
    // and would pass the checks below.
    ASSERT_TRUE(Run(words, c.type, inputs, constants, &outcome));
    std::string failures;
    for (const std::string& f : outcome.failures) failures += f + "\n";
    EXPECT_TRUE(outcome.failures.empty()) << failures << WriteVertexProgramLines(DecodeVertexProgram(words));
    // With exact inputs every output is predictable.
    EXPECT_EQ(outcome.checked, outcome.total);
}

// The lambda names each test after its table entry, so a single case can be chosen with a filter.
INSTANTIATE_TEST_SUITE_P(Programs, VertexProgramTable, ::testing::ValuesIn(TableCases()),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

// ---- (b) random valid programs ----

constexpr uint32_t kRandomShards = 10;
// Ten shards of 100 give 1,000 programs, and each shard adds its number to the base seed.
constexpr uint32_t kProgramsPerShard = 100;
constexpr uint32_t kBaseSeed = 0x7A3B0000;

// The three operands of an instruction share one input field and one constant field, so the caller
// draws those numbers once and passes them in. Only a temporary's number is drawn here.
Source RandomSource(std::mt19937& rng, int input, int constant) {
    Source s;
    uint32_t pick = rng() % 100;
    // Out of 100 picks, 45 give a temporary, 30 an input and 25 a constant.
    s.kind = pick < 45 ? kKindTemp : pick < 75 ? kKindInput : kKindConstant;
    // The remainder of 13 gives r0 to r12, the highest being the extra name through which position
    // is read.
    s.index = s.kind == kKindTemp ? static_cast<int>(rng() % 13) : s.kind == kKindInput ? input : constant;
    s.negate = rng() % 4 == 0;
    const char* letters = "xyzw";
    uint32_t form = rng() % 10;
    // Three in ten swizzles are the identity, two repeat one letter, and five are free mixtures.
    if (form < 3) {
        s.swizzle = "xyzw";
    } else if (form < 5) {
        s.swizzle = std::string(1, letters[rng() % 4]);
    } else {
        // The letters are appended below, so the string has to start empty. A letter may occur
        // more than once.
        s.swizzle.clear();
        for (int i = 0; i < 4; ++i) s.swizzle += letters[rng() % 4];
    }
    return s;
}

// Letters stay in x, y, z, w order. One mask in sixteen is empty, which gives a unit that computes
// but does not write there.
std::string RandomMask(std::mt19937& rng) {
    std::string mask;
    for (char letter : {'x', 'y', 'z', 'w'}) {
        if (rng() & 1) mask += letter;
    }
    return mask;
}

// A program the console's assembler could produce: registers r0-r12, the
// real output registers, constants within the 192, occasional constant
// writes, relative reads and ARL.
std::vector<VertexProgramInstruction> RandomProgram(std::mt19937& rng) {
    const uint32_t length = 1 + rng() % 12;
    std::vector<VertexProgramInstruction> words;
    // Leaves out addresses 1, 2, 13, 14 and 15, which name no ordinary output; the table's
    // MissingRegisters case covers those.
    const uint32_t outputs[] = {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint32_t n = 0; n < length; ++n) {
        Instruction in;
        // About 15 in 100 instructions start without a MAC operation, which leaves room for the
        // ILU working alone.
        uint32_t mac = rng() % 100 < 15 ? 0 : 1 + rng() % 13;
        // Now and then picks 14 or 15, which decode to no MAC operation but still send the ILU's
        // result to r1.
        if (rng() % 50 == 0) mac = 14 + rng() % 2;
        uint32_t ilu = rng() % 2 ? 0 : 1 + rng() % 7;
        // Avoids an instruction in which both units idle. Codes 14 and 15 count as present here.
        if (mac == 0 && ilu == 0) mac = 1 + rng() % 13;
        // The casts come before the subtraction so that constants run from -96 to 95 instead of
        // wrapping.
        const int input = static_cast<int>(rng() % 16), constant = static_cast<int>(rng() % 192) - 96;
        in.Mac(mac).Ilu(ilu);
        // The calls are chained, so the draws for A, B and C happen in that order.
        in.A(RandomSource(rng, input, constant))
            .B(RandomSource(rng, input, constant))
            .Cs(RandomSource(rng, input, constant));
        in.Temp(rng() % 13, RandomMask(rng), RandomMask(rng));
        const uint32_t out = rng() % 100;
        // Three quarters of the instructions write an output, one in twenty writes a constant, and
        // the rest leave their results in temporaries.
        if (out < 75) {
            in.Out(outputs[rng() % std::size(outputs)], RandomMask(rng), rng() & 1);
        } else if (out < 80) {
            in.ConstantOut(static_cast<int>(rng() % 192) - 96, RandomMask(rng), rng() & 1);
        }
        // Can come before any ARL in the program, so the address register's starting value is
        // tested too.
        if (rng() % 5 == 0) in.Relative();
        // Exactly one end bit, on the last instruction; a program of length 1 gets it at once.
        if (n + 1 == length) in.End();
        words.push_back(in);
    }
    return words;
}

ReferenceConstants RandomProgramConstants(std::mt19937& rng) {
    ReferenceConstants k = MakeConstants(rng);
    // Redraws all sixteen default flags, including the two set by MakeConstants, so about one
    // input in five takes its default and the choice varies by program.
    for (int i = 0; i < 16; ++i) k[208 + i / 4][i % 4] = rng() % 5 == 0 ? 1.0f : 0.0f;
    return k;
}

class VertexProgramRandom : public VertexProgramDifferential, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(VertexProgramRandom, MatchesTheInterpreter) {
    uint32_t seed = kBaseSeed + GetParam();
    // Base 0 lets the variable hold a decimal or a 0x-prefixed seed, as the failure message prints
    // it. The forced value replaces the shard's own seed, so with it set each shard repeats the
    // same run.
    if (const char* forced = std::getenv("TW_VERTEX_PROGRAM_SEED"))
        seed = static_cast<uint32_t>(std::strtoul(forced, nullptr, 0));
    std::mt19937 rng(seed);
    size_t checked = 0, total = 0;
    // One generator serves the whole shard, so program p depends on the draws of those before it.
    // To repeat a failure, run the shard from its seed and not the program number alone.
    for (uint32_t p = 0; p < kProgramsPerShard; ++p) {
        const std::vector<VertexProgramInstruction> words = RandomProgram(rng);
        const std::vector<ReferenceInput> inputs = MakeInputs(rng);
        const ReferenceConstants constants = RandomProgramConstants(rng);
        Outcome outcome;
        // Built before the run, so that a compile or pipeline failure also reports the seed, the
        // words and the decoded text.
        const std::string where = "seed " + std::to_string(seed) + ", program " + std::to_string(p) + ": " +
                                  Describe(words) + "\n" + WriteVertexProgramLines(DecodeVertexProgram(words));
        ASSERT_TRUE(Run(words, VertexShaderType::Plain, inputs, constants, &outcome)) << where;
        std::string failures;
        for (const std::string& f : outcome.failures) failures += f + "\n";
        // Fatal, so a shard stops at its first wrong program and does not repeat similar reports.
        ASSERT_TRUE(outcome.failures.empty()) << where << "\n" << failures;
        // Summed over the shard, because a single short program may have a large share of
        // unpredictable outputs by chance.
        checked += outcome.checked;
        total += outcome.total;
    }
    // Most outputs are predictable; the rest lie on a step (a comparison,
    // floor or exponent) within their rounding error.
    EXPECT_GT(double(checked), 0.98 * double(total)) << checked << " of " << total << " checked, seed " << seed;
}

// Each shard is a test of its own, so shards can be filtered or run separately.
INSTANTIATE_TEST_SUITE_P(Shards, VertexProgramRandom, ::testing::Range(0u, kRandomShards));

} // namespace
