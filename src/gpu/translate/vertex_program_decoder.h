// Decoding the console's vertex programs (NV2A, 128-bit instructions) into
// explicit instruction records: every operand and destination of the
// multiply-accumulate unit (MAC) and of the inverse-lighting unit (ILU) of an
// instruction, ready to be written as HLSL. Pure functions of the program
// words; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Slots of the console's vertex-program memory.
constexpr uint32_t kVertexProgramSlotCount = 136;

// One instruction as the program memory holds it: four words, word 0 unused.
using VertexProgramInstruction = std::array<uint32_t, 4>;
static_assert(sizeof(VertexProgramInstruction) == 16);

// The instruction fields, in the order of the descriptor table.
enum class VertexProgramField : uint8_t {
    IluOpcode,
    MacOpcode,
    ConstantIndex, // biased by 96
    InputIndex,
    ANegate,
    ASwizzleX,
    ASwizzleY,
    ASwizzleZ,
    ASwizzleW,
    ATemporary,
    AKind,
    BNegate,
    BSwizzleX,
    BSwizzleY,
    BSwizzleZ,
    BSwizzleW,
    BTemporary,
    BKind,
    CNegate,
    CSwizzleX,
    CSwizzleY,
    CSwizzleZ,
    CSwizzleW,
    CTemporaryHigh,
    CTemporaryLow,
    CKind,
    MacWriteMask,
    TemporaryWritten,
    IluWriteMask,
    OutputWriteMask,
    OutputBank, // 1 output register, 0 constant register
    OutputAddress,
    OutputFromIlu,
    RelativeAddressing,
    EndOfProgram,
    Count,
};

// Where a field lies: value = (words[word] >> shift) & ((1 << width) - 1).
struct VertexProgramFieldDescriptor {
    uint8_t word;
    uint8_t shift;
    uint8_t width;
};

// The 35 descriptors, indexed by VertexProgramField.
extern const std::array<VertexProgramFieldDescriptor, static_cast<size_t>(VertexProgramField::Count)>
    kVertexProgramFields;

// One field of an instruction.
uint32_t ReadVertexProgramField(const VertexProgramInstruction& words, VertexProgramField field);

// MAC opcodes 1-13; 0, 14 and 15 do nothing.
enum class VertexMacOp : uint32_t { None, Mov, Mul, Add, Mad, Dp3, Dph, Dp4, Dst, Min, Max, Slt, Sge, Arl, Count };
// ILU opcodes 1-7; the ILU always reads operand C.
enum class VertexIluOp : uint32_t { None, Mov, Rcp, Rcc, Rsq, Expp, Logp, Lit, Count };

// The HLSL helper of an opcode ("x_mad"); empty for None.
std::string_view VertexMacHelperName(VertexMacOp op);
std::string_view VertexIluHelperName(VertexIluOp op);

// Where an operand comes from (the instruction's source-kind codes).
enum class VertexSourceKind : uint32_t { None = 0, Temporary = 1, Input = 2, Constant = 3 };

// What a destination names.
enum class VertexDestinationKind : uint32_t { Constant = 0, Temporary = 1, Output = 2, Address = 3 };

// Write-mask bits: x in bit 3 down to w in bit 0.
constexpr uint8_t kVertexMaskX = 8, kVertexMaskY = 4, kVertexMaskZ = 2, kVertexMaskW = 1;

// Output register indices (output bank 1, address & 15) and their names.
namespace vertex_output {
constexpr int16_t kPosition = 0;
constexpr int16_t kDiffuse = 3;
constexpr int16_t kSpecular = 4;
constexpr int16_t kFog = 5;
constexpr int16_t kPointSize = 6;
constexpr int16_t kBackDiffuse = 7;
constexpr int16_t kBackSpecular = 8;
constexpr int16_t kTexture0 = 9; // to kTexture0 + 3
constexpr int16_t kAddress = 15; // named "a0.x"; has no host output
} // namespace vertex_output

// "oPos", "oD0", ... by output index 0-15; "???" for 1, 2, 13, 14 and for
// indices outside 0-15.
std::string_view VertexOutputName(int16_t index);

// Whether an output index has a register in the generated shader (0, 3-12).
bool VertexOutputHasHostRegister(int16_t index);

// The console has twelve temporaries r0-r11 plus r12, which is oPos.
constexpr int16_t kVertexLastTemporary = 12;

// Constant register n of a program (-96..95) is host register n + 96.
constexpr int16_t kVertexConstantBias = 96;
constexpr int16_t kVertexConstantCount = 192;

struct VertexRegisterRef {
    VertexDestinationKind kind = VertexDestinationKind::Constant;
    int16_t index = 0;
    uint8_t mask = 0;
};
static_assert(sizeof(VertexRegisterRef) == 8);

struct VertexOperand {
    VertexSourceKind kind = VertexSourceKind::None;
    uint8_t negate = 0;
    uint32_t swizzle[4] = {}; // selectors for x, y, z, w: 0 x, 1 y, 2 z, 3 w
    int16_t index = 0;
};
static_assert(sizeof(VertexOperand) == 28);

// One decoded instruction (156 bytes, all fields zero unless set).
struct VertexInstruction {
    VertexMacOp macOp = VertexMacOp::None;
    VertexRegisterRef macDest; // the temporary (or a0) the MAC writes
    uint8_t macSourceCount = 0;
    VertexOperand macSources[3]; // in the order of the opcode: A, then B and/or C
    VertexIluOp iluOp = VertexIluOp::None;
    VertexRegisterRef iluDest;  // the temporary the ILU writes
    VertexOperand iluSource;    // operand C
    uint32_t outputFromIlu = 0; // 0: the output stage takes the MAC result, 1 the ILU's
    VertexRegisterRef outputDest;
    uint8_t relativeAddressing = 0; // constants addressed relative to a0.x
};
static_assert(sizeof(VertexInstruction) == 156);

// A decoded program, in program order.
using IntermediateVertexShader = std::vector<VertexInstruction>;

// Reads one operand: its source kind and negate fields (the four swizzle
// fields follow the negate field in the table) and the index its kind
// selects among the three candidates; a source of kind 0 keeps index 0.
VertexOperand DecodeVertexProgramField(const VertexProgramInstruction& words, VertexProgramField kindField,
                                       VertexProgramField negateField, int16_t temporary, int16_t input,
                                       int16_t constant);

// Decodes one instruction.
VertexInstruction DecodeVertexInstruction(const VertexProgramInstruction& words);

// Number of instructions of the program at startSlot: up to and including the
// first with the end bit, and never past the last slot of the store (a
// program without an end bit ends there). 0 when startSlot is outside the
// store.
uint32_t VertexProgramLength(std::span<const VertexProgramInstruction> store, uint32_t startSlot);

// Decodes the instructions in order.
IntermediateVertexShader DecodeVertexProgram(std::span<const VertexProgramInstruction> instructions);
