// What the build-time shader tools share: checking a SPIR-V module with the
// validator, zstd compression, byte arrays as C++ text, and writing a
// generated file only when its text changed (so rebuilds stay quiet).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Reads a whole file; false when it cannot be read.
bool ReadText(const std::filesystem::path& path, std::string* text);

// Whether `spirv` is a valid Vulkan 1.1 module; otherwise the validator's
// messages go to standard error after "<what>: the SPIR-V module is not valid".
bool ValidateSpirv(const std::string& what, const std::vector<uint8_t>& spirv);

// zstd at the tools' level; empty when compression fails.
std::vector<uint8_t> CompressForEmbedding(const std::vector<uint8_t>& data);

// The bytes as the body of a C++ array initialiser, twenty a line.
std::string ByteArrayText(const std::vector<uint8_t>& data);

// Writes `contents` unless the file already holds them.
bool WriteIfChanged(const std::filesystem::path& path, const std::string& contents);
