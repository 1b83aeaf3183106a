/*
 * Unpacks the four-word vertex program instructions into records that name each operation, operand
 * and destination. A descriptor table gives the place of each bit field; DecodeVertexInstruction
 * reads the fields through it, builds the operands A, B and C, and then settles what the MAC, the
 * ILU and the output stage write, including the rule that moves a paired ILU to r1.
 * VertexProgramLength finds where a program ends in the store, and DecodeVertexProgram turns a
 * span of instructions into records. Nothing here keeps state between calls.
 */
#include "gpu/translate/vertex_program_decoder.h"

namespace {

using Field = VertexProgramField;

constexpr size_t FieldIndex(Field field) {
    return static_cast<size_t>(field);
}

// clang-format off
constexpr std::string_view kMacHelperNames[] = {
    "", "x_mov", "x_mul", "x_add", "x_mad", "x_dp3", "x_dph", "x_dp4", "x_dst", "x_min", "x_max", "x_slt", "x_sge",
    "x_arl",
};
constexpr std::string_view kIluHelperNames[] = {"", "x_mov", "x_rcp", "x_rcc", "x_rsq", "x_expp", "x_logp", "x_lit"};
constexpr std::string_view kOutputNames[16] = {
    "oPos", "???", "???", "oD0", "oD1", "oFog", "oPts", "oB0", "oB1", "oT0", "oT1", "oT2", "oT3", "???", "???", "a0.x",
};
// clang-format on
static_assert(std::size(kMacHelperNames) == static_cast<size_t>(VertexMacOp::Count));
// These two checks tie the name tables to the opcode enums, whose values index them; they catch a
// missing name but not a wrong order.
static_assert(std::size(kIluHelperNames) == static_cast<size_t>(VertexIluOp::Count));

// The MAC operations that read operand B, and those that read operand C.
bool MacReadsB(VertexMacOp op) {
    // With no default case, a compiler's switch warning can point out an operation added to the
    // enum but not sorted here.
    switch (op) {
    case VertexMacOp::Mul:
    case VertexMacOp::Mad:
    case VertexMacOp::Dp3:
    case VertexMacOp::Dph:
    case VertexMacOp::Dp4:
    case VertexMacOp::Dst:
    case VertexMacOp::Min:
    case VertexMacOp::Max:
    case VertexMacOp::Slt:
    case VertexMacOp::Sge: return true;
    case VertexMacOp::None:
    case VertexMacOp::Mov:
    case VertexMacOp::Add:
    case VertexMacOp::Arl:
    case VertexMacOp::Count: return false;
    }
    return false;
}

bool MacReadsC(VertexMacOp op) {
    // Add takes A and C, not B, so its second recorded source is C.
    return op == VertexMacOp::Add || op == VertexMacOp::Mad;
}

// MAC opcodes 14 and 15 have no operation.
constexpr uint32_t kLastMacOpcode = static_cast<uint32_t>(VertexMacOp::Arl);

} // namespace

// clang-format off
const std::array<VertexProgramFieldDescriptor, static_cast<size_t>(VertexProgramField::Count)> kVertexProgramFields = {{
    {1, 25, 3},  // ILU opcode
    {1, 21, 4},  // MAC opcode
    {1, 13, 8},  // constant index
    {1, 9, 4},   // input index
    {1, 8, 1},   // A negate
    {1, 6, 2}, {1, 4, 2}, {1, 2, 2}, {1, 0, 2},  // A swizzle x, y, z, w
    {2, 28, 4},  // A temporary
    {2, 26, 2},  // A kind
    {2, 25, 1},  // B negate
    {2, 23, 2}, {2, 21, 2}, {2, 19, 2}, {2, 17, 2},  // B swizzle
    {2, 13, 4},  // B temporary
    {2, 11, 2},  // B kind
    {2, 10, 1},  // C negate
    {2, 8, 2}, {2, 6, 2}, {2, 4, 2}, {2, 2, 2},  // C swizzle
    {2, 0, 2},   // C temporary, high two bits
    {3, 30, 2},  // C temporary, low two bits
    {3, 28, 2},  // C kind
    {3, 24, 4},  // MAC write mask
    {3, 20, 4},  // temporary written
    {3, 16, 4},  // ILU write mask
    {3, 12, 4},  // output write mask
    {3, 11, 1},  // output bank
    {3, 3, 8},   // output address
    {3, 2, 1},   // output from ILU
    {3, 1, 1},   // relative addressing
    {3, 0, 1},   // end of program
}};
// clang-format on

uint32_t ReadVertexProgramField(const VertexProgramInstruction& words, VertexProgramField field) {
    const VertexProgramFieldDescriptor& d = kVertexProgramFields[FieldIndex(field)];
    // For MacOpcode (word 1, shift 21, width 4), a word 1 of 0x00800000 shifts down to 4, which is
    // Mad. The widest field has 8 bits, so the mask shift stays far below 32.
    return (words[d.word] >> d.shift) & ((1u << d.width) - 1u);
}

std::string_view VertexMacHelperName(VertexMacOp op) {
    size_t i = static_cast<size_t>(op);
    // The enum may hold a value cast from a number, so an index past the table gives an empty name
    // instead of a read outside it.
    return i < std::size(kMacHelperNames) ? kMacHelperNames[i] : std::string_view();
}

std::string_view VertexIluHelperName(VertexIluOp op) {
    size_t i = static_cast<size_t>(op);
    return i < std::size(kIluHelperNames) ? kIluHelperNames[i] : std::string_view();
}

std::string_view VertexOutputName(int16_t index) {
    return index >= 0 && index < 16 ? kOutputNames[index] : std::string_view("???");
}

bool VertexOutputHasHostRegister(int16_t index) {
    return index == vertex_output::kPosition ||
           (index >= vertex_output::kDiffuse && index <= vertex_output::kTexture0 + 3);
}

VertexOperand DecodeVertexProgramField(const VertexProgramInstruction& words, VertexProgramField kindField,
                                       VertexProgramField negateField, int16_t temporary, int16_t input,
                                       int16_t constant) {
    VertexOperand operand;
    // The kind fields are two bits wide, so the four enumerators cover each value the cast can
    // receive.
    operand.kind = static_cast<VertexSourceKind>(ReadVertexProgramField(words, kindField));
    operand.negate = static_cast<uint8_t>(ReadVertexProgramField(words, negateField));
    for (size_t i = 0; i < 4; ++i) {
        // Counts on from the negate field: BNegate leads to BSwizzleX, Y, Z and W. A field
        // inserted between them in the enum would shift all four selectors.
        operand.swizzle[i] = ReadVertexProgramField(words, static_cast<Field>(FieldIndex(negateField) + 1 + i));
    }
    switch (operand.kind) {
    case VertexSourceKind::Temporary: operand.index = temporary; break;
    case VertexSourceKind::Input: operand.index = input; break;
    case VertexSourceKind::Constant: operand.index = constant; break;
    case VertexSourceKind::None: break;
    }
    return operand;
}

VertexInstruction DecodeVertexInstruction(const VertexProgramInstruction& words) {
    const uint32_t mac = ReadVertexProgramField(words, Field::MacOpcode);
    const uint32_t ilu = ReadVertexProgramField(words, Field::IluOpcode);
    const auto temporaryWritten = static_cast<int16_t>(ReadVertexProgramField(words, Field::TemporaryWritten));
    // An instruction has a single input index and a single constant index, shared by A, B and C;
    // only the temporary number is separate for each operand.
    const auto input = static_cast<int16_t>(ReadVertexProgramField(words, Field::InputIndex));
    // Made signed before the bias is taken off, so a raw 96 gives constant 0 and a raw 0 gives -96
    // rather than wrapping.
    const auto constant = static_cast<int16_t>(
        static_cast<int32_t>(ReadVertexProgramField(words, Field::ConstantIndex)) - kVertexConstantBias);
    auto temporaryOf = [&](Field field) { return static_cast<int16_t>(ReadVertexProgramField(words, field)); };
    // The number of C's temporary is split across words 2 and 3: high bits 2 and low bits 1 give 2
    // * 4 + 1 = 9.
    const auto temporaryC = static_cast<int16_t>(ReadVertexProgramField(words, Field::CTemporaryHigh) * 4 +
                                                 ReadVertexProgramField(words, Field::CTemporaryLow));
    const VertexOperand a =
        DecodeVertexProgramField(words, Field::AKind, Field::ANegate, temporaryOf(Field::ATemporary), input, constant);
    const VertexOperand b =
        DecodeVertexProgramField(words, Field::BKind, Field::BNegate, temporaryOf(Field::BTemporary), input, constant);
    const VertexOperand c = DecodeVertexProgramField(words, Field::CKind, Field::CNegate, temporaryC, input, constant);

    VertexInstruction instruction;
    // Opcodes 14 and 15 leave macOp at None with no sources, yet `mac` stays nonzero and still
    // counts as a pairing for the ILU below.
    if (mac >= 1 && mac <= kLastMacOpcode) {
        instruction.macOp = static_cast<VertexMacOp>(mac);
        // Sources are packed without gaps: Mov records A, Mul records A and B, Add records A and
        // C, Mad all three.
        instruction.macSources[instruction.macSourceCount++] = a;
        if (MacReadsB(instruction.macOp)) instruction.macSources[instruction.macSourceCount++] = b;
        if (MacReadsC(instruction.macOp)) instruction.macSources[instruction.macSourceCount++] = c;
        // Tested before the pairing rule, so Arl writes a0.x whatever the temporary and write-mask
        // fields hold.
        if (instruction.macOp == VertexMacOp::Arl) {
            instruction.macDest = {VertexDestinationKind::Address, 0, kVertexMaskX};
        } else if (ilu != 0 && temporaryWritten == 1) {
            // Paired with the ILU, which owns r1: the MAC loses its temporary.
            instruction.macDest = {VertexDestinationKind::Constant, 0, 0};
        } else {
            // The mask may be 0 here too, in which case the MAC result reaches no temporary and
            // can still feed the output stage.
            instruction.macDest = {VertexDestinationKind::Temporary, temporaryWritten,
                                   static_cast<uint8_t>(ReadVertexProgramField(words, Field::MacWriteMask))};
        }
    }
    // With temporary field 5, a Mul paired with an Rcp writes r5 and the Rcp writes r1; an Rcp
    // alone writes r5. The opcode field has three bits, so each nonzero value is a listed
    // operation.
    if (ilu != 0) {
        instruction.iluOp = static_cast<VertexIluOp>(ilu);
        // Any MAC field value, even one without an operation, sends the ILU to r1.
        instruction.iluDest = {VertexDestinationKind::Temporary, mac != 0 ? int16_t(1) : temporaryWritten,
                               static_cast<uint8_t>(ReadVertexProgramField(words, Field::IluWriteMask))};
        // The same operand C that Add or Mad reads, so in such a pair both units work from one
        // source.
        instruction.iluSource = c;
    }
    const uint32_t address = ReadVertexProgramField(words, Field::OutputAddress);
    const auto outputMask = static_cast<uint8_t>(ReadVertexProgramField(words, Field::OutputWriteMask));
    // Bank 1 uses only the low four address bits, so 0x13 names output 3 (oD0). Bank 0 takes off
    // the constant bias, so address 96 names constant 0. The destination is recorded even when its
    // mask is 0.
    if (ReadVertexProgramField(words, Field::OutputBank) == 1) {
        instruction.outputDest = {VertexDestinationKind::Output, static_cast<int16_t>(address & 15), outputMask};
    } else {
        instruction.outputDest = {VertexDestinationKind::Constant,
                                  static_cast<int16_t>(static_cast<int32_t>(address) - kVertexConstantBias),
                                  outputMask};
    }
    instruction.outputFromIlu = ReadVertexProgramField(words, Field::OutputFromIlu);
    instruction.relativeAddressing = static_cast<uint8_t>(ReadVertexProgramField(words, Field::RelativeAddressing));
    return instruction;
}

uint32_t VertexProgramLength(std::span<const VertexProgramInstruction> store, uint32_t startSlot) {
    // Also covers an empty store, and keeps the reads below inside the span.
    if (startSlot >= store.size()) return 0;
    uint32_t slot = startSlot;
    while (slot + 1 < store.size() && ReadVertexProgramField(store[slot], Field::EndOfProgram) == 0) ++slot;
    // A start at slot 10 with the end bit in slot 12 gives 3; a start at the last slot gives 1
    // whether or not the bit is set.
    return slot - startSlot + 1;
}

IntermediateVertexShader DecodeVertexProgram(std::span<const VertexProgramInstruction> instructions) {
    IntermediateVertexShader program;
    program.reserve(instructions.size());
    // The end bit is not looked at here: every instruction in the span is decoded, so the caller
    // must cut the span to the program's length first.
    for (const VertexProgramInstruction& words : instructions) program.push_back(DecodeVertexInstruction(words));
    return program;
}
