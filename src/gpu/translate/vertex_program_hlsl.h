// Writing a decoded vertex program as HLSL: the template choice from the
// program's vertex declaration, one helper call per MAC or ILU result, and the
// whole text (hash line, common header, template around the program lines).
// Pure functions of their arguments (apart from one log line per program
// hash, see BuildVertexShaderHlsl); any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gpu/translate/vertex_program_decoder.h"
#include "gpu/translate/vertex_shader_templates.h"
#include "gpu/vertex_element.h"

// The template for a program's vertex declaration (its program form: input
// register i at TEXCOORD i). Walks the elements up to the end element, skips
// those whose stream is not 1 or whose type is above 12; the first remaining
// one of type 6, 9 or 11 selects TwoBoneIndices, of type 7, 10 or 12
// FourBoneIndices; otherwise (also for an empty span) Plain.
VertexShaderType SelectVertexShaderType(std::span<const VertexElement> declaration);

// What a program uses beyond the console's registers as the templates declare
// them; the text still compiles and gives defined results.
struct VertexProgramForms {
    bool constantWrites = false; // writes constant registers: they go to a per-vertex copy
    bool droppedWrites = false;  // writes r13-r15, output registers 1, 2, 13-15 or constants past 191: dropped
    bool zeroReads = false;      // reads r13-r15 or operands of no source kind: zero
    bool Any() const { return constantWrites || droppedWrites || zeroReads; }
};

// The program lines: for each instruction its call lines ("\n  x_mov(oPos,xyzw,
// v0);") and a newline. Registers an instruction reads after another of its
// writes changed them are read first into `temp` (or the MAC result is kept
// in `macResult`), so both units read before either writes. Fills *forms when
// given.
std::string WriteVertexProgramLines(const IntermediateVertexShader& program, VertexProgramForms* forms = nullptr);

// "// Shader hash: " and the hash in lower-case hexadecimal, two newlines.
std::string VertexShaderHashLine(uint64_t hash);

// The whole shader: hash line, common header and two newlines, the template's
// part before the marker, the program lines, the part after the marker. A
// program with VertexProgramForms logs one warning line naming them, once per
// hash for the run.
std::string BuildVertexShaderHlsl(VertexShaderType type, const IntermediateVertexShader& program, uint64_t hash);

// A program read from the program store for translation.
struct VertexProgramSource {
    VertexShaderType type = VertexShaderType::Plain;
    IntermediateVertexShader program;
    uint64_t hash = 0;       // XXH3-64 of the program's instruction bytes
    uint32_t byteLength = 0; // 16 bytes per instruction
};

// XXH3-64 (seed 0) of a program's instructions, 16 bytes each.
uint64_t HashVertexProgramWords(std::span<const VertexProgramInstruction> instructions);

// Reads the program at startSlot (up to its end bit, never past the store),
// decodes it, hashes it and chooses its template. A start slot outside the
// store logs "SlotIndexAddress out of range" and returns false: nothing is
// read.
bool ReadVertexProgram(std::span<const VertexProgramInstruction, kVertexProgramSlotCount> store, uint32_t startSlot,
                       std::span<const VertexElement> declaration, VertexProgramSource* source);

// The HLSL text of the program at startSlot (ReadVertexProgram, then
// BuildVertexShaderHlsl); empty when the start slot is outside the store.
std::string TranslateVertexShaderToHlsl(std::span<const VertexProgramInstruction, kVertexProgramSlotCount> store,
                                        uint32_t startSlot, std::span<const VertexElement> declaration);
