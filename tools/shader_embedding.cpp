/*
 * Holds the steps a shader tool can chain to turn a SPIR-V binary into generated C++ text:
 * validate, compress, format as decimal bytes, write. The functions share no state, so the caller
 * carries the bytes from one to the next.
 */
#include "shader_embedding.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <spirv-tools/libspirv.hpp>
#include <zstd.h>

namespace {

constexpr int kCompressionLevel = 19;

} // namespace

bool ReadText(const std::filesystem::path& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    *text = contents.str();
    return true;
}

bool ValidateSpirv(const std::string& what, const std::vector<uint8_t>& spirv) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string messages;
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t& position, const char* text) {
        messages += "word " + std::to_string(position.index) + ": " + text + "\n";
    });
    std::vector<uint32_t> words(spirv.size() / 4);
    // The word count is rounded down, so 10 bytes copy 8. The size test below then rejects such a
    // module before the validator runs, and no validator messages follow the heading.
    std::memcpy(words.data(), spirv.data(), words.size() * 4);
    if (spirv.size() % 4 == 0 && tools.Validate(words)) return true;
    std::cerr << what << ": the SPIR-V module is not valid:\n" << messages;
    return false;
}

std::vector<uint8_t> CompressForEmbedding(const std::vector<uint8_t>& data) {
    // ZSTD_compressBound gives the worst-case size, so incompressible input still fits; the resize
    // below trims the rest.
    std::vector<uint8_t> packed(ZSTD_compressBound(data.size()));
    size_t size = ZSTD_compress(packed.data(), packed.size(), data.data(), data.size(), kCompressionLevel);
    if (ZSTD_isError(size)) return {};
    packed.resize(size);
    return packed;
}

std::string ByteArrayText(const std::vector<uint8_t>& data) {
    std::string text;
    for (size_t i = 0; i < data.size(); ++i) {
        text += (i % 20 == 0 ? "\n    " : " ") + std::to_string(data[i]) + ",";
    }
    return text;
}

bool WriteIfChanged(const std::filesystem::path& path, const std::string& contents) {
    std::string old;
    // A file that cannot be read counts as changed. An equal one is not opened for writing, which
    // keeps its timestamp.
    if (ReadText(path, &old) && old == contents) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    return bool(out);
}
