// Decoding vertex-program words into instruction records: the field table
// against the tests' own copy of the format, operand order per MAC
// operation, the ILU's pairing rules, ARL, output banks and names, program
// length and the start-slot limit.
#include <gtest/gtest.h>

#include <xxhash.h>

#include "gpu/translate/passthrough_vertex_program.h"
#include "gpu/translate/vertex_program_decoder.h"
#include "gpu/translate/vertex_program_hlsl.h"
#include "support/log_capture.h"
#include "vertex_program_reference.h"

using namespace vp_reference;

namespace {

// Goes through the encoded words, so these tests exercise the bit layout as well as the decoding
// rules.
VertexInstruction Decode(const Instruction& instruction) {
    return DecodeVertexInstruction(instruction.Words());
}

// The checks are non-fatal and report lines inside this helper, so callers that loop over cases
// add a SCOPED_TRACE to tell which case failed.
void ExpectRef(const VertexRegisterRef& ref, VertexDestinationKind kind, int16_t index, uint8_t mask) {
    EXPECT_EQ(ref.kind, kind);
    EXPECT_EQ(ref.index, index);
    EXPECT_EQ(ref.mask, mask);
}

void ExpectOperand(const VertexOperand& operand, VertexSourceKind kind, int16_t index) {
    EXPECT_EQ(operand.kind, kind);
    EXPECT_EQ(operand.index, index);
}

} // namespace

// Fills one field with ones and reads back the whole table. The filled field must return its full
// range and the others zero, so a wrong position, a wrong width or an overlap shows up. The casts
// pair the tests' field list with the decoder's by number, so both must keep the same order.
TEST(VertexProgramDecoder, EveryFieldReadsItsOwnBitsOnly) {
    // Fatal, because the loops index the decoder's table up to the tests' own field count.
    ASSERT_EQ(kVertexProgramFields.size(), size_t(kFieldCount));
    for (uint32_t f = 0; f < kFieldCount; ++f) {
        SCOPED_TRACE(f);
        VertexProgramInstruction words {};
        SetField(words, static_cast<Field>(f), 0xFFFFFFFFu);
        const auto& d = kVertexProgramFields[f];
        // The largest value the field can hold: a width of 4 gives 15.
        const uint32_t all = (1u << d.width) - 1u;
        for (uint32_t g = 0; g < kFieldCount; ++g) {
            EXPECT_EQ(ReadVertexProgramField(words, static_cast<VertexProgramField>(g)), g == f ? all : 0u)
                << "field " << g;
        }
    }
}

// Gives each operation three operands of different kinds, so the kind alone tells which operand
// landed in a slot. The count then proves that operands the operation does not use are dropped.
TEST(VertexProgramDecoder, MacOperationsTakeTheirOperandsInOrder) {
    struct Case {
        uint32_t op;
        std::vector<VertexSourceKind> kinds; // A temporary, B input, C constant
    };
    const auto T = VertexSourceKind::Temporary, I = VertexSourceKind::Input, K = VertexSourceKind::Constant;
    const Case cases[] = {
        {kMov, {T}},    {kMul, {T, I}}, {kAdd, {T, K}}, {kMad, {T, I, K}}, {kDp3, {T, I}},
        {kDph, {T, I}}, {kDp4, {T, I}}, {kDst, {T, I}}, {kMin, {T, I}},    {kMax, {T, I}},
        {kSlt, {T, I}}, {kSge, {T, I}}, {kArl, {T}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // A is r7, B is v4 and C is c(-5) in each case. For kAdd the expected slots are therefore
        // r7 and c(-5), with B passed over.
        VertexInstruction in = Decode(Instruction().Mac(c.op).A(R(7)).B(V(4)).Cs(C(-5)).Temp(3, "xy"));
        EXPECT_EQ(in.macOp, static_cast<VertexMacOp>(c.op));
        ASSERT_EQ(in.macSourceCount, c.kinds.size());
        const int16_t indices[] = {7, 4, -5};
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            // Maps the kind back to the register given to that operand: temporary to 7, input to
            // 4, constant to -5.
            const int16_t index = indices[c.kinds[i] == T ? 0 : c.kinds[i] == I ? 1 : 2];
            ExpectOperand(in.macSources[i], c.kinds[i], index);
        }
        EXPECT_EQ(in.iluOp, VertexIluOp::None);
    }
}

// B names r9 as a decoy. If the decoder took A and B for an addition, slot 1 would show r9 instead
// of r13.
TEST(VertexProgramDecoder, AddReadsOperandsAAndCIntoTheFirstTwoSlots) {
    VertexInstruction in = Decode(Instruction().Mac(kAdd).A(V(1)).B(R(9)).Cs(R(13, "wzyx")).Temp(2, "xyzw"));
    ASSERT_EQ(in.macSourceCount, 2);
    ExpectOperand(in.macSources[0], VertexSourceKind::Input, 1);
    ExpectOperand(in.macSources[1], VertexSourceKind::Temporary, 13); // C's register: high two bits and low two bits
    // Swizzle letters decode to x = 0 up to w = 3, so "wzyx" begins with 3 and ends with 0.
    EXPECT_EQ(in.macSources[1].swizzle[0], 3u);
    EXPECT_EQ(in.macSources[1].swizzle[3], 0u);
    // An unused slot must stay empty and not keep the decoy from B.
    ExpectOperand(in.macSources[2], VertexSourceKind::None, 0);
}

// An instruction has one temporary field for both units. These cases fix who gets it: an ILU
// paired with a MAC goes to r1, an ILU alone uses the field, and a MAC that would collide on r1
// loses its write.
TEST(VertexProgramDecoder, PairedUnitsShareTheTemporaryAsTheHardwareDoes) {
    struct Case {
        const char* name;
        uint32_t mac, ilu, temp;
        VertexRegisterRef macDest, iluDest;
        VertexMacOp macOp;
    };
    const auto Temp = VertexDestinationKind::Temporary;
    // What an unwritten destination decodes to. The zero mask marks it as unused.
    const VertexRegisterRef none {VertexDestinationKind::Constant, 0, 0};
    const Case cases[] = {
        {"paired, t = 1: the MAC loses r1", kMul, kRcp, 1, none, {Temp, 1, 1}, VertexMacOp::Mul},
        {"paired, t = 5: MAC r5, ILU r1", kMul, kRcp, 5, {Temp, 5, 0xE}, {Temp, 1, 1}, VertexMacOp::Mul},
        {"MAC 14 sends the ILU to r1", 14, kRsq, 5, none, {Temp, 1, 1}, VertexMacOp::None},
        {"MAC 15 sends the ILU to r1", 15, kLit, 7, none, {Temp, 1, 1}, VertexMacOp::None},
        {"ILU alone writes t", 0, kExpp, 6, none, {Temp, 6, 1}, VertexMacOp::None},
        {"MAC alone keeps t = 1", kMov, 0, 1, {Temp, 1, 0xE}, none, VertexMacOp::Mov},
    };
    // Operands and masks are the same in each case, so the differences come from the operations
    // and the temporary number. Mask bits run from x = 8 to w = 1, which makes "xyz" 0xE and "w"
    // 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VertexInstruction in =
            Decode(Instruction().Mac(c.mac).Ilu(c.ilu).A(R(2)).B(R(3)).Cs(R(4, "w")).Temp(c.temp, "xyz", "w"));
        EXPECT_EQ(in.macOp, c.macOp);
        ExpectRef(in.macDest, c.macDest.kind, c.macDest.index, c.macDest.mask);
        ExpectRef(in.iluDest, c.iluDest.kind, c.iluDest.index, c.iluDest.mask);
        // The ILU reads operand C, here r4. The source is checked only where an ILU operation is
        // present.
        if (c.ilu) ExpectOperand(in.iluSource, VertexSourceKind::Temporary, 4);
    }
}

// The temporary mask "yzw" is given on purpose: ARL must ignore it and report the address register
// with x alone. The ILU beside it still writes r1 with its own mask.
TEST(VertexProgramDecoder, ArlWritesTheAddressRegisterWithMaskX) {
    VertexInstruction in = Decode(Instruction().Mac(kArl).Ilu(kRcp).A(V(3, "y")).Cs(V(3)).Temp(1, "yzw", "x"));
    ExpectRef(in.macDest, VertexDestinationKind::Address, 0, kVertexMaskX);
    ExpectRef(in.iluDest, VertexDestinationKind::Temporary, 1, kVertexMaskX);
}

// The field is unsigned and the index is the field minus 96. Field 255 gives 159, beyond the last
// real constant at 95, and the decoder must pass it on unclamped.
TEST(VertexProgramDecoder, ConstantIndicesAreBiasedBy96) {
    for (auto [field, index] : {std::pair {0u, -96}, {96u, 0}, {191u, 95}, {255u, 159}}) {
        // Set comes after A(C(0)) because it replaces the constant field that C(0) filled in.
        VertexInstruction in = Decode(Instruction().Mac(kMov).A(C(0)).Set(kConstantIndex, field).Temp(0, "x"));
        ExpectOperand(in.macSources[0], VertexSourceKind::Constant, static_cast<int16_t>(index));
    }
}

// Covers both destination banks. Output addresses keep their low four bits, so 0xF3 becomes 3,
// while constant addresses keep their full range: -90 and 150 come back unchanged.
TEST(VertexProgramDecoder, OutputBanksAddressesAndFlags) {
    VertexInstruction out = Decode(Instruction().Mac(kMov).A(V(0)).Out(0xF3, "xw", true).Relative());
    // "xw" is 8 + 1 = 0x9.
    ExpectRef(out.outputDest, VertexDestinationKind::Output, 3, 0x9); // address & 15
    EXPECT_EQ(out.outputFromIlu, 1u);
    EXPECT_EQ(out.relativeAddressing, 1);
    VertexInstruction constant = Decode(Instruction().Mac(kMov).A(V(0)).ConstantOut(-90, "y"));
    ExpectRef(constant.outputDest, VertexDestinationKind::Constant, -90, 0x4);
    EXPECT_EQ(constant.outputFromIlu, 0u);
    VertexInstruction high = Decode(Instruction().Mac(kMov).A(V(0)).ConstantOut(150, "y"));
    EXPECT_EQ(high.outputDest.index, 150);
}

// The caller passes a register, an input and a constant index together, and the kind field picks
// one. The same 11 and -38 therefore go into each call, and only the matching operand returns
// them.
TEST(VertexProgramDecoder, OperandFieldsKindIndexNegationSwizzle) {
    VertexProgramInstruction words = Instruction().A(Neg(V(11, "zxwy"))).B(C(-38)).Cs(R(12)).Words();
    VertexOperand a =
        DecodeVertexProgramField(words, VertexProgramField::AKind, VertexProgramField::ANegate, 5, 11, -38);
    ExpectOperand(a, VertexSourceKind::Input, 11);
    EXPECT_EQ(a.negate, 1);
    // "zxwy" must arrive as 2, 0, 3, 1.
    EXPECT_EQ((std::vector<uint32_t>(a.swizzle, a.swizzle + 4)), (std::vector<uint32_t> {2, 0, 3, 1}));
    VertexOperand b =
        DecodeVertexProgramField(words, VertexProgramField::BKind, VertexProgramField::BNegate, 5, 11, -38);
    ExpectOperand(b, VertexSourceKind::Constant, -38);
    EXPECT_EQ(b.negate, 0);
    VertexOperand c =
        DecodeVertexProgramField(words, VertexProgramField::CKind, VertexProgramField::CNegate, 12, 11, -38);
    ExpectOperand(c, VertexSourceKind::Temporary, 12);
    VertexProgramInstruction empty {};
    // A kind of zero yields no operand and index 0, although three usable indices were passed.
    ExpectOperand(DecodeVertexProgramField(empty, VertexProgramField::AKind, VertexProgramField::ANegate, 5, 11, -38),
                  VertexSourceKind::None, 0);
}

TEST(VertexProgramDecoder, OutputRegisterNames) {
    const char* names[16] = {"oPos", "???", "???", "oD0", "oD1", "oFog", "oPts", "oB0",
                             "oB1",  "oT0", "oT1", "oT2", "oT3", "???",  "???",  "a0.x"};
    for (int16_t i = 0; i < 16; ++i) EXPECT_EQ(VertexOutputName(i), names[i]) << i;
    // Index 16 lies just past the table and must give the placeholder name.
    EXPECT_EQ(VertexOutputName(16), "???");
    EXPECT_EQ(VertexMacHelperName(VertexMacOp::Dph), "x_dph");
    EXPECT_EQ(VertexIluHelperName(VertexIluOp::Logp), "x_logp");
}

// The length counts from the start slot through the end bit: slots 7 to 10 are 4. A start at 136
// or beyond gives 0, including the largest unsigned value, where adding to the start would wrap
// around.
TEST(VertexProgramDecoder, ProgramLengthStopsAtTheEndBitAndTheLastSlot) {
    std::array<VertexProgramInstruction, kVertexProgramSlotCount> store {};
    store[10] = Instruction().Mac(kMov).End();
    EXPECT_EQ(VertexProgramLength(store, 7), 4u);
    EXPECT_EQ(VertexProgramLength(store, 10), 1u);
    EXPECT_EQ(VertexProgramLength(store, 11), 125u); // no end bit: runs to slot 135, not past it
    EXPECT_EQ(VertexProgramLength(store, 135), 1u);
    EXPECT_EQ(VertexProgramLength(store, 136), 0u);
    EXPECT_EQ(VertexProgramLength(store, 0xFFFFFFFFu), 0u);
}

// The hash covers just the program's own bytes, two instructions of 16 bytes from slot 20. A start
// slot outside the store is refused with a log line and no output.
TEST(VertexProgramDecoder, ReadingAProgramHashesItsBytesAndRefusesSlotsPastTheStore) {
    std::array<VertexProgramInstruction, kVertexProgramSlotCount> store {};
    store[20] = Instruction().Mac(kMov).A(V(0)).Out(0, "xyzw");
    store[21] = Instruction().Mac(kMov).A(V(3)).Out(3, "xyzw").End();
    VertexProgramSource source;
    ASSERT_TRUE(ReadVertexProgram(store, 20, {}, &source));
    EXPECT_EQ(source.program.size(), 2u);
    EXPECT_EQ(source.byteLength, 32u);
    EXPECT_EQ(source.hash, XXH3_64bits(&store[20], 32));
    EXPECT_EQ(source.type, VertexShaderType::Plain);

    std::string text;
    // Both entry points run inside one capture, so the expected log holds the message twice. 136
    // is the first slot past the store.
    std::string log = CaptureLog([&] {
        EXPECT_FALSE(ReadVertexProgram(store, 136, {}, &source));
        text = TranslateVertexShaderToHlsl(store, 200, {});
    });
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(log, "[*] SlotIndexAddress out of range\n[*] SlotIndexAddress out of range\n");
}

// Pins the built-in program by its decoded meaning and not its raw words. Later instructions rely
// on earlier ones: r1 is loaded first, its w is then inverted, and the position is built from the
// result.
TEST(VertexProgramDecoder, PassThroughProgramDoesWhatModeOneNeeds) {
    IntermediateVertexShader p = DecodeVertexProgram(kPassThroughVertexProgram);
    ASSERT_EQ(p.size(), 12u);
    EXPECT_EQ(VertexProgramLength(kPassThroughVertexProgram, 0), 12u);
    const auto Temp = VertexDestinationKind::Temporary, Out = VertexDestinationKind::Output;
    // r1 = v0
    EXPECT_EQ(p[0].macOp, VertexMacOp::Mov);
    ExpectRef(p[0].macDest, Temp, 1, 0xF);
    ExpectOperand(p[0].macSources[0], VertexSourceKind::Input, 0);
    // oD0 = v3; r1.w = 1 / r1.w
    ExpectRef(p[1].outputDest, Out, vertex_output::kDiffuse, 0xF);
    ExpectOperand(p[1].macSources[0], VertexSourceKind::Input, 3);
    EXPECT_EQ(p[1].iluOp, VertexIluOp::Rcp);
    // The instruction is paired, so the ILU result goes to r1, and the w mask leaves x, y and z
    // from the first instruction intact.
    ExpectRef(p[1].iluDest, Temp, 1, kVertexMaskW);
    ExpectOperand(p[1].iluSource, VertexSourceKind::Temporary, 1);
    // r2 = r1 * c(-96), oD1 = v4 ... oPos = r2 + c(-95)
    EXPECT_EQ(p[3].macOp, VertexMacOp::Mul);
    ExpectOperand(p[3].macSources[1], VertexSourceKind::Constant, -96);
    EXPECT_EQ(p[4].macOp, VertexMacOp::Add);
    ExpectRef(p[4].outputDest, Out, vertex_output::kPosition, 0xF);
    // An addition's second slot is operand C, so the offset constant is expected at index 1.
    ExpectOperand(p[4].macSources[1], VertexSourceKind::Constant, -95);
    // oT3 = v12 ends the program.
    ExpectRef(p[11].outputDest, Out, vertex_output::kTexture0 + 3, 0xF);
    ExpectOperand(p[11].macSources[0], VertexSourceKind::Input, 12);
}
