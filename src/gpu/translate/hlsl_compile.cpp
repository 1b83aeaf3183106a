/*
 * Compiles HLSL text to a DXIL or SPIR-V blob with one compiler per thread, so compiles on
 * different threads share no compiler. The factory is the only shared state, and a thread reads it
 * once, at its first compile: setting a factory later does not change the compiler a thread
 * already has.
 */
#include "gpu/translate/hlsl_compile.h"

#include <atomic>
#include <cstdio>

namespace {

constexpr std::string_view kPixelProfilePrefix = "ps_";

std::atomic<HlslCompilerFactory> Factory {nullptr};

// The calling thread's compiler, made on its first compile; the thread_local
// owner releases it when the thread ends.
HlslCompiler& ThreadCompiler() {
    thread_local std::unique_ptr<HlslCompiler> compiler;
    if (!compiler) {
        HlslCompilerFactory factory = Factory.load(std::memory_order_acquire);
        compiler = factory ? factory() : CreateHlslCompiler();
    }
    return *compiler;
}

} // namespace

std::vector<std::string> CompileHlslArguments(bool pixel, bool spirv) {
    std::vector<std::string> arguments = {pixel ? "-T ps_6_0" : "-T vs_6_0", "-HV 2021", "-all-resources-bound"};
    if (spirv) {
        arguments.insert(arguments.end(), {"-spirv", "-fvk-use-dx-layout"});
        // Only the stage that writes the position may flip its y, so pixel shaders never get this
        // switch.
        if (!pixel) arguments.push_back("-fvk-invert-y");
    } else {
        arguments.insert(arguments.end(), {"-Wno-ignored-attributes", "-Qstrip_reflect"});
    }
    arguments.insert(arguments.end(), {"-Qstrip_debug", "-I hlsl"});
    return arguments;
}

int32_t CompileHlsl(std::string source, std::string_view profile, std::shared_ptr<HlslBlob>* blob, bool spirv,
                    Error* error) {
    blob->reset();
    // Only the stage is taken from the profile: "ps_3_0" compiles as ps_6_0, and a profile without
    // the "ps_" prefix as vs_6_0.
    const bool pixel = profile.starts_with(kPixelProfilePrefix);
    const std::vector<std::string> arguments = CompileHlslArguments(pixel, spirv);
    std::unique_ptr<HlslResult> result = ThreadCompiler().Compile(source, arguments);
    source = {};
    if (result->GetStatus() == kHlslStatusSuccess) *blob = result->GetOutput(HlslOutputKind::Object);
    // A success status without an object blob falls through and is reported as a failure too.
    if (*blob) return kHlslStatusSuccess;
    std::string message;
    if (std::shared_ptr<HlslBlob> errors = result->GetOutput(HlslOutputKind::Errors)) {
        message.assign(errors->AsText());
        std::fwrite(message.data(), 1, message.size(), stderr);
    }
    Error::SetCode(error, kHlslStatusFailed, message.empty() ? "the HLSL compiler produced no shader" : message);
    return kHlslStatusFailed;
}

void SetHlslCompilerFactory(HlslCompilerFactory factory) {
    Factory.store(factory, std::memory_order_release);
}
