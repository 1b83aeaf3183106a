/*
 * Turns a vertex program from the instruction store into the text of an HLSL vertex shader. The
 * program is cut out of the store, decoded and hashed, a template is chosen from the vertex
 * declaration, the instructions become helper calls, and the template's two halves go around them.
 * One instruction can make several writes from sources read at the same moment, while HLSL
 * statements run in turn, so the writer works out which writes would disturb later reads and
 * reorders or buffers them. Unusual register uses are flagged while the text is written and logged
 * afterwards.
 */
#include "gpu/translate/vertex_program_hlsl.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include <fmt/format.h>
#include <xxhash.h>

#include "base/log.h"
#include "gpu/translate/shader_template_parts.h"

namespace {

constexpr char kComponentLetters[] = "xyzw";
constexpr uint8_t kMaskBits[4] = {kVertexMaskX, kVertexMaskY, kVertexMaskZ, kVertexMaskW};
constexpr uint8_t kFullMask = 0xF;

bool IsFogOutput(const VertexRegisterRef& r) {
    return r.kind == VertexDestinationKind::Output && r.index == vertex_output::kFog;
}

// The constant-register copy index a constant destination writes (0-255).
int HostConstantIndex(const VertexRegisterRef& r) {
    return r.index + kVertexConstantBias;
}

bool IsCopiedConstantWrite(const VertexRegisterRef& r) {
    return r.kind == VertexDestinationKind::Constant && r.mask != 0 && HostConstantIndex(r) < kVertexConstantCount;
}

// One write an instruction makes: its destination and, for the MAC and ILU
// temporary writes, whether it is made at all.
struct Write {
    const VertexRegisterRef* dest = nullptr;
    explicit operator bool() const { return dest && dest->mask != 0; }
};

// The temporary register a write changes (r12 for oPos), or -1.
int TemporaryWritten(const VertexRegisterRef& dest) {
    if (dest.kind == VertexDestinationKind::Temporary && dest.index <= kVertexLastTemporary) return dest.index;
    if (dest.kind == VertexDestinationKind::Output && dest.index == vertex_output::kPosition) {
        return kVertexLastTemporary;
    }
    return -1;
}

// Whether the operand's swizzle selects a component of the mask.
bool SwizzleTouches(const VertexOperand& operand, uint8_t mask) {
    // Tests the four selectors without asking which ones the operation uses, so a hit may be
    // needless but a real one is not missed. Swizzle xxxx against a mask of y alone gives false,
    // xyzz gives true.
    for (uint32_t selector : operand.swizzle) {
        if (mask & kMaskBits[selector & 3]) return true;
    }
    return false;
}

// Whether a write changes what the operand reads.
bool Affects(const Write& write, const VertexOperand& operand, bool relative) {
    if (!write) return false;
    const VertexRegisterRef& dest = *write.dest;
    switch (operand.kind) {
    case VertexSourceKind::Temporary:
        return operand.index <= kVertexLastTemporary && TemporaryWritten(dest) == operand.index &&
               SwizzleTouches(operand, dest.mask);
    case VertexSourceKind::Constant:
        // A new a0 moves every relative read; a written constant changes the
        // register read at its index (any register a relative read may reach).
        if (dest.kind == VertexDestinationKind::Address) return relative;
        // Both indices are the program's own, before the bias, so they compare directly.
        return IsCopiedConstantWrite(dest) && (relative || dest.index == operand.index) &&
               SwizzleTouches(operand, dest.mask);
    case VertexSourceKind::Input:
    case VertexSourceKind::None: return false;
    }
    return false;
}

bool AffectsAny(const Write& write, const VertexInstruction& instruction) {
    for (uint8_t i = 0; i < instruction.macSourceCount; ++i) {
        if (Affects(write, instruction.macSources[i], instruction.relativeAddressing)) return true;
    }
    return false;
}

// Builds the program text by appending one instruction after another, and flags in the caller's
// forms what it had to drop or read as zero. The forms object must outlive the writer.
class ProgramWriter {
public:
    explicit ProgramWriter(VertexProgramForms* forms) : forms_(*forms) {}

    std::string Take() { return std::move(text_); }

    // Writes at most one temp line, then the MAC lines, then the ILU lines. Both units must see
    // the registers as they were before the instruction. With the MAC writing r1 from v0 and the
    // ILU reading r1, the text first has temp = r1, then the MAC call on r1, and the ILU call
    // takes temp.
    void Instruction(const VertexInstruction& in) {
        const bool relative = in.relativeAddressing != 0;
        const bool mac = in.macOp != VertexMacOp::None;
        const bool ilu = in.iluOp != VertexIluOp::None;
        const Write macTemp {mac ? &in.macDest : nullptr};
        // The output destination belongs to one unit per instruction, so macOutput and iluOutput
        // are never both set.
        const Write macOutput {mac && !in.outputFromIlu ? &in.outputDest : nullptr};
        const Write iluTemp {ilu ? &in.iluDest : nullptr};
        const Write iluOutput {ilu && in.outputFromIlu ? &in.outputDest : nullptr};

        // The ILU reads its source after the MAC lines (and the second ILU line
        // after the first): keep the register in temp when a write before
        // would change it.
        bool iluFromTemp = false;
        if (iluTemp || iluOutput) {
            const Write* affecting = nullptr;
            for (const Write* w : {&macTemp, &macOutput}) {
                if (!affecting && Affects(*w, in.iluSource, relative)) affecting = w;
            }
            // The first ILU line disturbs the source only if a second one follows; on its own it
            // reads before it writes.
            if (!affecting && iluOutput && Affects(iluTemp, in.iluSource, relative)) affecting = &iluTemp;
            if (affecting) {
                // temp receives the whole register; negation and swizzle are added later, when the
                // ILU call names temp as its operand.
                text_ += "\n  temp = ";
                if (affecting == &macOutput && in.iluSource.kind == VertexSourceKind::Temporary) {
                    Destination(*macOutput.dest); // r12 kept as the oPos it names
                } else {
                    SourceRegister(in.iluSource, relative);
                }
                text_ += ";";
                iluFromTemp = true;
            }
        }

        // Two MAC lines compute the same operation twice, so the first must leave the sources of
        // the second alone. For r1 = r1 + v0 with the sum also sent to a colour output, writing
        // the output first is enough. For r1 = r1 + r12 with the sum also sent to oPos, neither
        // order works.
        if (macTemp && macOutput && AffectsAny(macTemp, in)) {
            if (!AffectsAny(macOutput, in)) {
                MacCall(in, in.outputDest);
                MacCall(in, in.macDest);
            } else {
                // Each write would change the other's sources: compute once.
                static constexpr VertexRegisterRef kAll {VertexDestinationKind::Temporary, 0, kFullMask};
                // kAll lends only its mask here, as macResult replaces the destination name. Four
                // components are kept because the two copies may have different masks.
                Call(VertexMacHelperName(in.macOp), "macResult", kAll, {in.macSources, in.macSourceCount}, relative,
                     false);
                CopyMacResult(in.macDest);
                CopyMacResult(in.outputDest);
            }
        } else {
            if (macTemp) MacCall(in, in.macDest);
            if (macOutput) MacCall(in, in.outputDest);
        }
        if (iluTemp) IluCall(in, in.iluDest, iluFromTemp);
        if (iluOutput) IluCall(in, in.outputDest, iluFromTemp);
        text_ += "\n";
    }

    // The lines that open a program writing the constant registers
    // `written` (host indices, ascending): their per-vertex copies, and
    // reads that take a written register's copy from then on.
    void WritableConstants(const std::vector<int>& written) {
        // For written = {5, 100} the macro becomes XBOX_READ_WRITTEN(n, 5, XBOX_READ_WRITTEN(n,
        // 100, XBOX_READ_CONSTANT(vs_constants, n))): one layer per index, the plain constant read
        // innermost, then one closing parenthesis per layer. It has to stay on one line, since a
        // preprocessor definition ends at the line break.
        text_ += "\n ";
        for (int index : written) text_ += fmt::format(" XBOX_COPY_CONSTANT({})", index);
        text_ += "\n#undef c\n#define c(n) ";
        for (int index : written) text_ += fmt::format("XBOX_READ_WRITTEN(n, {}, ", index);
        text_ += "XBOX_READ_CONSTANT(vs_constants, n)";
        text_ += std::string(written.size(), ')');
        text_ += "\n";
    }

private:
    void MacCall(const VertexInstruction& in, const VertexRegisterRef& dest) {
        Call(VertexMacHelperName(in.macOp), {}, dest, {in.macSources, in.macSourceCount}, in.relativeAddressing != 0,
             false);
    }

    void IluCall(const VertexInstruction& in, const VertexRegisterRef& dest, bool fromTemp) {
        Call(VertexIluHelperName(in.iluOp), {}, dest, {&in.iluSource, 1}, in.relativeAddressing != 0, fromTemp);
    }

    // A destination of the kept MAC result: a0 takes it through ARL again
    // (floor of an integral value is that value), any other register as is.
    void CopyMacResult(const VertexRegisterRef& dest) {
        // The default operand only makes the source count one; its text is replaced by macResult,
        // so the negation and swizzle already used in the computation are not applied a second
        // time.
        static constexpr VertexOperand kMacResult {};
        const bool address = dest.kind == VertexDestinationKind::Address;
        Call(address ? "x_arl" : "x_mov", {}, dest, {&kMacResult, 1}, false, false, "macResult");
    }

    // "\n  helper(dest,mask, op, op);"; destName overrides the destination.
    void Call(std::string_view helper, std::string_view destName, const VertexRegisterRef& dest,
              std::span<const VertexOperand> sources, bool relative, bool fromTemp, std::string_view sourceName = {}) {
        text_ += "\n  ";
        text_ += helper;
        text_ += "(";
        if (destName.empty()) {
            Destination(dest);
        } else {
            text_ += destName;
        }
        text_ += ",";
        Mask(dest);
        for (const VertexOperand& source : sources) {
            text_ += ", ";
            if (!sourceName.empty()) {
                text_ += sourceName;
            } else {
                Operand(source, relative, fromTemp);
            }
        }
        text_ += ");";
    }

    // Names the register to write, or the sink when the index is out of range, so the call keeps
    // its form and still has something to write to. Constants are named C with the biased index,
    // the same numbers WritableConstants passes to its copies.
    void Destination(const VertexRegisterRef& dest) {
        switch (dest.kind) {
        case VertexDestinationKind::Constant:
            if (HostConstantIndex(dest) < kVertexConstantCount) {
                text_ += fmt::format("C{}", HostConstantIndex(dest));
            } else {
                Sink();
            }
            return;
        case VertexDestinationKind::Temporary:
            if (dest.index <= kVertexLastTemporary) {
                text_ += fmt::format("r{}", dest.index);
            } else {
                Sink();
            }
            return;
        case VertexDestinationKind::Output:
            if (VertexOutputHasHostRegister(dest.index)) {
                text_ += VertexOutputName(dest.index);
            } else {
                Sink();
            }
            return;
        case VertexDestinationKind::Address: text_ += "a0"; return;
        }
    }

    void Sink() {
        forms_.droppedWrites = true;
        text_ += "sink";
    }

    void Mask(const VertexRegisterRef& dest) {
        // Fog is reduced to its x component: a mask of yz or xyzw is written as x.
        if (IsFogOutput(dest) && dest.mask != kVertexMaskX) {
            text_ += "x";
            return;
        }
        for (size_t i = 0; i < 4; ++i) {
            if (dest.mask & kMaskBits[i]) text_ += kComponentLetters[i];
        }
    }

    // The register an operand reads, without negation and swizzle.
    void SourceRegister(const VertexOperand& operand, bool relative) {
        switch (operand.kind) {
        case VertexSourceKind::Constant:
            if (!relative) {
                text_ += fmt::format("c({})", operand.index);
            } else if (operand.index == 0) {
                text_ += "c(a0.x)";
            } else {
                // A negative index brings its own minus sign: 7 gives c(a0.x+7) and -3 gives
                // c(a0.x-3).
                text_ += fmt::format("c(a0.x{}{})", operand.index < 0 ? "" : "+", operand.index);
            }
            return;
        case VertexSourceKind::Temporary:
            if (operand.index > kVertexLastTemporary) forms_.zeroReads = true;
            text_ += fmt::format("r{}", operand.index);
            return;
        case VertexSourceKind::Input: text_ += fmt::format("v{}", operand.index); return;
        case VertexSourceKind::None:
            forms_.zeroReads = true;
            text_ += "zero";
            return;
        }
    }

    void Operand(const VertexOperand& operand, bool relative, bool fromTemp) {
        if (operand.negate) text_ += "-";
        if (fromTemp) {
            text_ += "temp";
        } else {
            SourceRegister(operand, relative);
        }
        const uint32_t* s = operand.swizzle;
        // Selectors 0,1,2,3 need no suffix, 0,0,0,0 shorten to .x, and 0,1,2,2 are written out as
        // .xyzz.
        if (s[0] == 0 && s[1] == 1 && s[2] == 2 && s[3] == 3) return;
        text_ += ".";
        text_ += kComponentLetters[s[0] & 3];
        if (s[0] == s[1] && s[0] == s[2] && s[0] == s[3]) return;
        for (size_t i = 1; i < 4; ++i) text_ += kComponentLetters[s[i] & 3];
    }

    std::string text_;
    VertexProgramForms& forms_;
};

// The output destination counts only if the unit that feeds it has an operation; otherwise no line
// would write it and its copy would be made for nothing.
bool WritesCopiedConstants(const VertexInstruction& in) {
    const bool outputLine = in.outputFromIlu ? in.iluOp != VertexIluOp::None : in.macOp != VertexMacOp::None;
    return outputLine && IsCopiedConstantWrite(in.outputDest);
}

std::string DescribeForms(const VertexProgramForms& forms) {
    std::string text;
    auto add = [&](bool present, std::string_view what) {
        if (!present) return;
        if (!text.empty()) text += ", ";
        text += what;
    };
    add(forms.constantWrites, "writes constant registers (kept in per-vertex copies)");
    add(forms.droppedWrites, "writes registers the console lacks (dropped)");
    add(forms.zeroReads, "reads registers the console lacks (zero)");
    return text;
}

// One warning per program hash for the run.
void LogFormsOnce(uint64_t hash, const VertexProgramForms& forms) {
    if (!forms.Any()) return;
    static std::mutex mutex;
    static std::unordered_set<uint64_t> logged;
    {
        // The inner block releases the mutex before the warning is formatted and logged. insert
        // reports false for a hash already there, so the test and the entry are one step.
        std::lock_guard lock(mutex);
        if (!logged.insert(hash).second) return;
    }
    LogWarning("*", "TranslateVertexShader: program {:016X} {}; translated with defined results", hash,
               DescribeForms(forms));
}

} // namespace

VertexShaderType SelectVertexShaderType(std::span<const VertexElement> declaration) {
    constexpr uint16_t kSkinningStream = 1;
    constexpr uint8_t kLastTemplateType = vertex_element_type::kUShort4N;
    for (const VertexElement& element : declaration) {
        if (element.stream == kVertexElementEndStream || element.type == kVertexElementEndType) break;
        if (element.stream != kSkinningStream || element.type > kLastTemplateType) continue;
        switch (element.type) {
        case vertex_element_type::kShort2:
        case vertex_element_type::kShort2N:
        case vertex_element_type::kUShort2N: return VertexShaderType::TwoBoneIndices;
        case vertex_element_type::kShort4:
        case vertex_element_type::kShort4N:
        case vertex_element_type::kUShort4N: return VertexShaderType::FourBoneIndices;
        // Other types in this stream leave only the switch and the walk goes on, so a float
        // element placed before the indices does not decide the result.
        default: break;
        }
    }
    return VertexShaderType::Plain;
}

// Works in two passes: the constants the program writes must be known before the first line,
// because the copies and the new c macro stand ahead of the instructions, including those that
// read a constant before it is written.
std::string WriteVertexProgramLines(const IntermediateVertexShader& program, VertexProgramForms* forms) {
    VertexProgramForms used;
    ProgramWriter writer(&used);
    std::vector<int> written;
    for (const VertexInstruction& instruction : program) {
        if (WritesCopiedConstants(instruction)) written.push_back(HostConstantIndex(instruction.outputDest));
    }
    if (!written.empty()) {
        // unique removes only neighbouring duplicates, so the sort comes first: 100, 5, 5 becomes
        // 5, 5, 100 and then 5, 100. A duplicate left in would emit its copy and its macro layer
        // twice.
        std::sort(written.begin(), written.end());
        written.erase(std::unique(written.begin(), written.end()), written.end());
        used.constantWrites = true;
        writer.WritableConstants(written);
    }
    for (const VertexInstruction& instruction : program) writer.Instruction(instruction);
    // The flags are complete only now, since the writer sets them while it names registers.
    if (forms) *forms = used;
    return writer.Take();
}

std::string VertexShaderHashLine(uint64_t hash) {
    // The hash has no leading zeros here, while the warning pads it to 16 upper-case digits, so
    // the two spellings of one hash can differ.
    return fmt::format("// Shader hash: {:x}\n\n", hash);
}

std::string BuildVertexShaderHlsl(VertexShaderType type, const IntermediateVertexShader& program, uint64_t hash) {
    VertexProgramForms forms;
    std::string lines = WriteVertexProgramLines(program, &forms);
    LogFormsOnce(hash, forms);
    const ShaderTemplateParts& templates = CurrentShaderTemplateParts();
    // type is the index into the parts, so it has to be below Count.
    const VertexTemplateParts& parts = templates.vertexParts[static_cast<size_t>(type)];
    std::string text = VertexShaderHashLine(hash);
    text.reserve(text.size() + templates.vertexCommon.size() + parts.before.size() + lines.size() + parts.after.size() +
                 2);
    text += templates.vertexCommon;
    text += "\n\n";
    text += parts.before;
    text += lines;
    text += parts.after;
    return text;
}

// Covers the raw instruction bytes alone, so equal programs at different start slots share a hash,
// and so do texts made from one program with different vertex declarations.
uint64_t HashVertexProgramWords(std::span<const VertexProgramInstruction> instructions) {
    return XXH3_64bits(instructions.data(), instructions.size_bytes());
}

bool ReadVertexProgram(std::span<const VertexProgramInstruction, kVertexProgramSlotCount> store, uint32_t startSlot,
                       std::span<const VertexElement> declaration, VertexProgramSource* source) {
    // Checked before anything is filled in, so on failure *source stays as it was.
    if (startSlot >= store.size()) {
        LogError("*", "SlotIndexAddress out of range");
        return false;
    }
    // A view into the store, not a copy: decoding and hashing both read through it and so cover
    // the same instructions.
    std::span<const VertexProgramInstruction> instructions =
        std::span<const VertexProgramInstruction>(store).subspan(startSlot, VertexProgramLength(store, startSlot));
    source->type = SelectVertexShaderType(declaration);
    source->program = DecodeVertexProgram(instructions);
    source->hash = HashVertexProgramWords(instructions);
    source->byteLength = static_cast<uint32_t>(instructions.size_bytes());
    return true;
}

std::string TranslateVertexShaderToHlsl(std::span<const VertexProgramInstruction, kVertexProgramSlotCount> store,
                                        uint32_t startSlot, std::span<const VertexElement> declaration) {
    VertexProgramSource source;
    if (!ReadVertexProgram(store, startSlot, declaration, &source)) return {};
    return BuildVertexShaderHlsl(source.type, source.program, source.hash);
}
