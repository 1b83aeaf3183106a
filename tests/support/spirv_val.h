// Checking SPIR-V modules with the SPIR-V tools' validator (spirv-val) for
// the Vulkan 1.1 environment the shaders target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <span>

#include "support/process_probe.h"
#include "support/temp_dir.h"

// Runs spirv-val on the module: its exit code (0 when valid) and output.
inline ProbeResult SpirvVal(const void* module, size_t size) {
    TempDir dir("tw-spirv");
    auto path = dir.path() / "module.spv";
    {
        std::ofstream file(path, std::ios::binary);
        file.write(static_cast<const char*>(module), static_cast<std::streamsize>(size));
    }
    return RunOnPipe({"/usr/bin/spirv-val", "--target-env", "vulkan1.1", path.string()});
}

inline ProbeResult SpirvVal(std::span<const uint32_t> words) {
    return SpirvVal(words.data(), words.size_bytes());
}
