// HLSL compilation in place of the DirectX Shader Compiler: the same shape
// (a compiler object, DXC-style argument strings, a result with a status and
// object and error outputs) over glslang's HLSL front end, the compiler that
// shaderc wraps, used directly (see docs/graphics.md). Output is SPIR-V only;
// DXIL cannot be produced on this platform.
//
// Arguments are DXC's, one string each; a flag and its value may share one
// string ("-T ps_6_0") or follow each other ("-T", "ps_6_0"), or be joined
// ("-Tps_6_0"). Understood:
//   -T <profile>           vs_*, ps_*, gs_*, cs_*, hs_*, ds_* (lib_* needs DXIL linking: refused)
//   -E <entry>             entry point (default "main")
//   -spirv                 SPIR-V output (required); defines __spirv__ as DXC does
//   -fvk-invert-y          negate the output position's y (vertex stages)
//   -fvk-use-dx-layout     Direct3D packing of constant buffers
//   -fvk-b-shift N S, -fvk-t-shift N S, -fvk-s-shift N S, -fvk-u-shift N S
//                          binding base of b/t/s/u registers; S must be 0 or "all"
//                          (defaults: the kit's plume::k*BindingBase values)
//   -fspv-target-env=vulkan1.0|vulkan1.1|vulkan1.2|vulkan1.3   (default vulkan1.1)
//   -D NAME[=VALUE], -I <folder>, -Zi, -enable-16bit-types
//   -O0..-O3, -Od: accepted; the legalisation passes HLSL needs always run
//   -HV <version>, -all-resources-bound, -Qstrip_debug, -Qstrip_reflect,
//   -Wno-ignored-attributes, -Zpr, -Zpc: accepted without effect here (the
//   HLSL front end knows no language version past 2018).
// Anything else fails the compile with an "Unknown argument" message.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Status values of HlslResult::GetStatus (HRESULT numbers, as DXC reports).
constexpr int32_t kHlslStatusSuccess = 0;
constexpr int32_t kHlslStatusFailed = static_cast<int32_t>(0x80004005u);

// Output kinds, numbered as DXC numbers them.
enum class HlslOutputKind : uint32_t {
    None = 0,
    Object = 1, // the SPIR-V module
    Errors = 2, // compiler messages as UTF-8 text (warnings too, on success)
};

// Bytes produced by a compile.
class HlslBlob {
public:
    explicit HlslBlob(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    const void* GetBufferPointer() const { return bytes_.data(); }
    size_t GetBufferSize() const { return bytes_.size(); }
    std::string_view AsText() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

private:
    std::vector<uint8_t> bytes_;
};

class HlslResult {
public:
    HlslResult(int32_t status, std::shared_ptr<HlslBlob> object, std::shared_ptr<HlslBlob> errors)
        : status_(status), object_(std::move(object)), errors_(std::move(errors)) {}
    // kHlslStatusSuccess when an object was produced, else kHlslStatusFailed.
    int32_t GetStatus() const { return status_; }
    bool HasOutput(HlslOutputKind kind) const { return GetOutput(kind) != nullptr; }
    // The output of a kind, or null when the compile produced none.
    std::shared_ptr<HlslBlob> GetOutput(HlslOutputKind kind) const {
        if (kind == HlslOutputKind::Object) return object_;
        if (kind == HlslOutputKind::Errors) return errors_;
        return nullptr;
    }

private:
    int32_t status_;
    std::shared_ptr<HlslBlob> object_;
    std::shared_ptr<HlslBlob> errors_;
};

// Supplies the text of #include files. Without one, includes are looked up in
// the -I folders (then the working folder).
class HlslIncludeHandler {
public:
    virtual ~HlslIncludeHandler() = default;
    // Fills contents and returns true when the file exists.
    virtual bool LoadSource(const std::string& fileName, std::string* contents) = 0;
};

class HlslCompiler {
public:
    virtual ~HlslCompiler() = default;
    // Compiles the source with the arguments. Never throws; every failure,
    // compile errors included, comes back as a failed status with the
    // compiler's message in the Errors output. One compiler may be used by one
    // thread at a time; separate compilers run in parallel.
    virtual std::unique_ptr<HlslResult> Compile(std::string_view source, std::span<const std::string> arguments,
                                                HlslIncludeHandler* includeHandler = nullptr) = 0;
};

// Makes a compiler (the counterpart of DxcCreateInstance for the compiler
// class). Never null.
std::unique_ptr<HlslCompiler> CreateHlslCompiler();
