// A shader module the tests compile themselves, checked before use: the
// compile (its standard-error report captured) and spirv-val for Vulkan 1.1.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/error.h"
#include "shader/hlsl_compiler.h"
#include "support/spirv_val.h"

// The module `compile(&error)` returns; null with a test failure naming
// `what` when it does not compile or spirv-val rejects it.
template <typename Compile>
std::shared_ptr<HlslBlob> CheckedModule(Compile&& compile, const std::string& what) {
    Error error;
    testing::internal::CaptureStderr();
    std::shared_ptr<HlslBlob> blob = compile(&error);
    testing::internal::GetCapturedStderr();
    if (!blob) {
        ADD_FAILURE() << what << ": does not compile: " << error.Message();
        return nullptr;
    }
    const ProbeResult validation = SpirvVal(blob->GetBufferPointer(), blob->GetBufferSize());
    if (validation.exitCode != 0) {
        ADD_FAILURE() << what << ": spirv-val: " << validation.output;
        return nullptr;
    }
    return blob;
}
