// The tests' own model of the console's vertex programs, written from the
// design rather than from the translator: an encoder of instruction words
// (fields from the instruction format's table) and a CPU interpreter of
// programs with the helpers' semantics, the input defaults and the
// post-program steps. The interpreter runs in float, like the GPU, and
// carries with every value a bound on how far a correct GPU result may lie
// from it (rounding, fused multiply-adds, approximate exp2/log2): the
// differential tests accept a GPU value within that bound. A bound of
// infinity marks a value no correct implementation has to match (a
// comparison or floor whose input is closer to the step than its error).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "gpu/translate/vertex_program_decoder.h"

namespace vp_reference {

// Instruction fields, in the order of the format's table.
// clang-format off
enum Field : uint32_t {
    kIluOp, kMacOp, kConstantIndex, kInputIndex,
    kANegate, kASwizzleX, kASwizzleY, kASwizzleZ, kASwizzleW, kATemp, kAKind,
    kBNegate, kBSwizzleX, kBSwizzleY, kBSwizzleZ, kBSwizzleW, kBTemp, kBKind,
    kCNegate, kCSwizzleX, kCSwizzleY, kCSwizzleZ, kCSwizzleW, kCTempHigh, kCTempLow, kCKind,
    kMacMask, kTempWritten, kIluMask, kOutputMask, kOutputBank, kOutputAddress, kOutputFromIlu, kRelative, kEnd,
    kFieldCount,
};
// clang-format on

uint32_t GetField(const VertexProgramInstruction& words, Field field);
void SetField(VertexProgramInstruction& words, Field field, uint32_t value);

// Source kinds and opcodes as the format numbers them.
constexpr uint32_t kKindTemp = 1, kKindInput = 2, kKindConstant = 3;
enum MacOp : uint32_t { kMov = 1, kMul, kAdd, kMad, kDp3, kDph, kDp4, kDst, kMin, kMax, kSlt, kSge, kArl };
enum IluOp : uint32_t { kIMov = 1, kRcp, kRcc, kRsq, kExpp, kLogp, kLit };

// One operand for the encoder: kind, register (temporary or input number, or
// program constant number -96..159), negation and swizzle letters ("xyzw",
// "w" for .wwww).
struct Source {
    uint32_t kind = 0;
    int index = 0;
    bool negate = false;
    std::string swizzle = "xyzw";
};
Source R(int index, std::string swizzle = "xyzw");
Source V(int index, std::string swizzle = "xyzw");
Source C(int index, std::string swizzle = "xyzw");
Source Neg(Source source);

// Mask letters ("xyz") as mask bits (x = 8 ... w = 1).
uint32_t MaskBits(const std::string& letters);

// Builds one instruction's words. The input and constant index fields are
// shared by the three operands: the last operand that names one sets it.
class Instruction {
public:
    Instruction() = default;
    explicit Instruction(const VertexProgramInstruction& words) : words_(words) {}
    Instruction& Mac(uint32_t op);
    Instruction& Ilu(uint32_t op);
    Instruction& A(const Source& source);
    Instruction& B(const Source& source);
    Instruction& Cs(const Source& source);
    // The temporary written, the MAC's mask and the ILU's mask.
    Instruction& Temp(uint32_t temp, const std::string& macMask, const std::string& iluMask = "");
    // Output register (bank 1) or constant register n (bank 0, address n + 96).
    Instruction& Out(uint32_t address, const std::string& mask, bool fromIlu = false);
    Instruction& ConstantOut(int n, const std::string& mask, bool fromIlu = false);
    Instruction& Relative();
    Instruction& End();
    Instruction& Set(Field field, uint32_t value);
    const VertexProgramInstruction& Words() const { return words_; }
    operator VertexProgramInstruction() const { return words_; }

private:
    void Operand(Field negate, Field kind, Field temp, const Source& source);
    VertexProgramInstruction words_ {};
};

// A value and the bound within which a GPU result must lie. The sign of a
// zero that arithmetic produced is the GPU's choice (Vulkan does not keep
// signed zeros unless a shader asks), which matters only to 1/x.
struct Bound {
    float v = 0;
    float e = 0;
    bool zeroSignKnown = true;
};
inline constexpr float kUnknown = std::numeric_limits<float>::infinity();
using BoundVec = std::array<Bound, 4>;

// What the translated shader outputs for one vertex (clip position with the
// y flip the compile applies).
struct ReferenceVertex {
    BoundVec pos, d0, d1, b0, b1;
    std::array<BoundVec, 4> t;
    Bound fog, pts;
};

// One vertex's stream values: v0-v15 (for the skinned templates register 2
// is not read; the bone indices are).
struct ReferenceInput {
    std::array<std::array<float, 4>, 16> v {};
    std::array<int32_t, 4> bones {};
};

// The 226 vertex constant registers.
using ReferenceConstants = std::array<std::array<float, 4>, 226>;

// Runs the program (instructions in order, each reading before it writes)
// for one vertex through template `type` (0 plain, 1 two bone indices, 2
// four).
ReferenceVertex RunVertexProgram(std::span<const VertexProgramInstruction> program, int type,
                                 const ReferenceInput& input, const ReferenceConstants& constants);

// Whether a GPU value matches: within the bound (plus half an ulp and the
// smallest normal, for values the GPU flushes to zero); infinities must be
// equal; unknown bounds and NaN references match anything.
bool Matches(const Bound& expected, float gpu);
// Whether the comparison checks anything.
bool Checked(const Bound& expected);

} // namespace vp_reference
