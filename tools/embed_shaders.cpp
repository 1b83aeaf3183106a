// Build-time shader embedding: compiles the HLSL shaders a manifest lists
// through the program's own compiler (src/shader), refuses any SPIR-V module
// the validator rejects, and writes the modules zstd-compressed into a
// header and a source file of constant tables the program links.
//
//   tw_embed_shaders <manifest> <shader folder> <header out> <source out> <header include name> [namespace]
//
// The tables go into the namespace given (EmbeddedShaders by default), so
// several shader sets can be linked into one program.
// Manifest lines: `<name> <file> <profile> [extra compiler arguments...]`;
// `#` starts a comment. Vertex shaders are compiled with the y flip to the
// Direct3D clip space the render core uses, all with Direct3D constant
// packing. Exits non-zero with the compiler's or validator's message when a
// shader fails.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <spirv-tools/libspirv.hpp>
#include <zstd.h>

#include "shader/hlsl_compiler.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCompressionLevel = 19;

struct ShaderEntry {
    std::string name;
    std::string file;
    std::string profile;
    std::vector<std::string> extraArguments;
};

bool ReadText(const fs::path& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    *text = contents.str();
    return true;
}

bool ReadManifest(const fs::path& path, std::vector<ShaderEntry>* entries) {
    std::string text;
    if (!ReadText(path, &text)) {
        std::cerr << "cannot read " << path << "\n";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        ShaderEntry entry;
        if (!(words >> entry.name)) continue;
        if (!(words >> entry.file >> entry.profile)) {
            std::cerr << path << ": the line of " << entry.name << " needs a file and a profile\n";
            return false;
        }
        for (std::string argument; words >> argument;) entry.extraArguments.push_back(argument);
        entries->push_back(std::move(entry));
    }
    return true;
}

bool Compile(HlslCompiler& compiler, const fs::path& folder, const ShaderEntry& entry, std::vector<uint8_t>* spirv) {
    std::string source;
    if (!ReadText(folder / entry.file, &source)) {
        std::cerr << "cannot read " << (folder / entry.file) << "\n";
        return false;
    }
    std::vector<std::string> arguments = {"-T",     entry.profile,        "-E", "main",
                                          "-spirv", "-fvk-use-dx-layout", "-I", folder.string()};
    if (entry.profile.rfind("vs", 0) == 0) arguments.push_back("-fvk-invert-y");
    arguments.insert(arguments.end(), entry.extraArguments.begin(), entry.extraArguments.end());
    auto result = compiler.Compile(source, arguments);
    auto object = result->GetOutput(HlslOutputKind::Object);
    if (result->GetStatus() != kHlslStatusSuccess || !object) {
        auto errors = result->GetOutput(HlslOutputKind::Errors);
        std::cerr << entry.file << ": " << (errors ? std::string(errors->AsText()) : "compile failed") << "\n";
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(object->GetBufferPointer());
    spirv->assign(bytes, bytes + object->GetBufferSize());
    return true;
}

bool Validate(const ShaderEntry& entry, const std::vector<uint8_t>& spirv) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string messages;
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t& position, const char* text) {
        messages += "word " + std::to_string(position.index) + ": " + text + "\n";
    });
    std::vector<uint32_t> words(spirv.size() / 4);
    std::memcpy(words.data(), spirv.data(), words.size() * 4);
    if (spirv.size() % 4 == 0 && tools.Validate(words)) return true;
    std::cerr << entry.file << ": the SPIR-V module is not valid:\n" << messages;
    return false;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> packed(ZSTD_compressBound(data.size()));
    size_t size = ZSTD_compress(packed.data(), packed.size(), data.data(), data.size(), kCompressionLevel);
    if (ZSTD_isError(size)) return {};
    packed.resize(size);
    return packed;
}

std::string Bytes(const std::vector<uint8_t>& data) {
    std::string text;
    for (size_t i = 0; i < data.size(); ++i) {
        text += (i % 20 == 0 ? "\n    " : " ") + std::to_string(data[i]) + ",";
    }
    return text;
}

// Writes `contents` unless the file already holds them (keeps rebuilds quiet).
bool WriteIfChanged(const fs::path& path, const std::string& contents) {
    std::string old;
    if (ReadText(path, &old) && old == contents) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::cerr << "usage: tw_embed_shaders <manifest> <shader folder> <header out> <source out> <include name> "
                     "[namespace]\n";
        return 2;
    }
    const fs::path manifest = argv[1], folder = argv[2], headerPath = argv[3], sourcePath = argv[4];
    const std::string includeName = argv[5];
    const std::string space = argc == 7 ? argv[6] : "EmbeddedShaders";
    std::vector<ShaderEntry> entries;
    if (!ReadManifest(manifest, &entries)) return 1;

    auto compiler = CreateHlslCompiler();
    std::string header =
        "// Generated by tw_embed_shaders from " + manifest.filename().string() +
        ": do not edit.\n#pragma once\n\n#include \"gpu/embedded_shader.h\"\n\nnamespace " + space + " {\n\n";
    std::string source = "// Generated by tw_embed_shaders: do not edit.\n#include \"" + includeName +
                         "\"\n\nnamespace " + space + " {\n";
    for (const ShaderEntry& entry : entries) {
        std::vector<uint8_t> spirv;
        if (!Compile(*compiler, folder, entry, &spirv) || !Validate(entry, spirv)) return 1;
        std::vector<uint8_t> packed = Compress(spirv);
        if (packed.empty()) {
            std::cerr << entry.file << ": compression failed\n";
            return 1;
        }
        header +=
            "// " + entry.file + " (" + entry.profile + "): " + std::to_string(spirv.size()) + " bytes of SPIR-V.\n";
        header += "extern const EmbeddedShader " + entry.name + ";\n";
        source += "\nnamespace {\nconstexpr uint8_t k" + entry.name + "Packed[] = {" + Bytes(packed) + "\n};\n}\n";
        source += "const EmbeddedShader " + entry.name + " = {\"" + entry.name + "\", k" + entry.name + "Packed, " +
                  std::to_string(packed.size()) + ", " + std::to_string(spirv.size()) + "};\n";
    }
    header += "\n// Every shader above, in manifest order.\nextern const EmbeddedShader* const All[" +
              std::to_string(entries.size()) + "];\n\n} // namespace " + space + "\n";
    source += "\nconst EmbeddedShader* const All[" + std::to_string(entries.size()) + "] = {";
    for (const ShaderEntry& entry : entries) source += "&" + entry.name + ", ";
    source += "};\n\n} // namespace " + space + "\n";
    fs::create_directories(headerPath.parent_path());
    fs::create_directories(sourcePath.parent_path());
    if (!WriteIfChanged(headerPath, header) || !WriteIfChanged(sourcePath, source)) {
        std::cerr << "cannot write " << headerPath << " or " << sourcePath << "\n";
        return 1;
    }
    return 0;
}
