#include "shader/hlsl_compiler.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <shaderc/shaderc.h>

#include "plume/render_types.h"

namespace {

struct Settings {
    shaderc_shader_kind kind = shaderc_vertex_shader;
    bool haveProfile = false;
    std::string entryPoint = "main";
    bool spirv = false;
    bool invertY = false;
    bool dxLayout = false;
    bool debugInfo = false;
    bool sixteenBit = false;
    shaderc_optimization_level optimization = shaderc_optimization_level_performance;
    uint32_t targetEnvVersion = shaderc_env_version_vulkan_1_1;
    uint32_t bufferBase = plume::kConstantBufferBindingBase;
    uint32_t textureBase = plume::kTextureBindingBase;
    uint32_t samplerBase = plume::kSamplerBindingBase;
    uint32_t uavBase = plume::kTextureBindingBase;
    std::vector<std::pair<std::string, std::string>> macros;
    std::vector<std::string> includeFolders;
};

bool Failed(std::string* error, std::string message) {
    *error = std::move(message);
    return false;
}

// Splits "-T ps_6_0" (one string) into two tokens; other strings stay whole.
std::vector<std::string> Tokenise(std::span<const std::string> arguments) {
    std::vector<std::string> tokens;
    for (const std::string& argument : arguments) {
        size_t space = argument.find(' ');
        if (!argument.empty() && argument[0] == '-' && space != std::string::npos) {
            tokens.push_back(argument.substr(0, space));
            size_t value = argument.find_first_not_of(' ', space);
            if (value != std::string::npos) {
                std::istringstream rest(argument.substr(value));
                std::string word;
                while (rest >> word) tokens.push_back(word);
            }
        } else {
            tokens.push_back(argument);
        }
    }
    return tokens;
}

bool ParseProfile(const std::string& profile, Settings* settings, std::string* error) {
    std::string prefix = profile.substr(0, profile.find('_'));
    if (prefix == "vs") {
        settings->kind = shaderc_vertex_shader;
    } else if (prefix == "ps") {
        settings->kind = shaderc_fragment_shader;
    } else if (prefix == "gs") {
        settings->kind = shaderc_geometry_shader;
    } else if (prefix == "cs") {
        settings->kind = shaderc_compute_shader;
    } else if (prefix == "hs") {
        settings->kind = shaderc_tess_control_shader;
    } else if (prefix == "ds") {
        settings->kind = shaderc_tess_evaluation_shader;
    } else if (prefix == "lib") {
        return Failed(error, "error: target profile " + profile +
                                 " needs DXIL library linking, which is not available on this platform\n");
    } else {
        return Failed(error, "error: unknown target profile " + profile + "\n");
    }
    settings->haveProfile = true;
    return true;
}

bool ParseUnsigned(const std::string& text, uint32_t* value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = static_cast<uint32_t>(std::stoul(text));
    return true;
}

bool ParseArguments(std::span<const std::string> arguments, Settings* settings, std::string* error) {
    std::vector<std::string> tokens = Tokenise(arguments);
    // Flags that take the next token as their value, or a joined value.
    auto valueOf = [&](size_t& i, const std::string& flag, std::string* value) {
        const std::string& token = tokens[i];
        if (token == flag) {
            if (i + 1 >= tokens.size()) return false;
            *value = tokens[++i];
            return true;
        }
        *value = token.substr(flag.size());
        return true;
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        std::string value;
        if (token.rfind("-T", 0) == 0) {
            if (!valueOf(i, "-T", &value)) return Failed(error, "error: -T needs a profile\n");
            if (!ParseProfile(value, settings, error)) return false;
        } else if (token.rfind("-E", 0) == 0) {
            if (!valueOf(i, "-E", &value) || value.empty()) return Failed(error, "error: -E needs an entry point\n");
            settings->entryPoint = value;
        } else if (token == "-spirv") {
            settings->spirv = true;
        } else if (token == "-fvk-invert-y") {
            settings->invertY = true;
        } else if (token == "-fvk-use-dx-layout") {
            settings->dxLayout = true;
        } else if (token == "-fvk-b-shift" || token == "-fvk-t-shift" || token == "-fvk-s-shift" ||
                   token == "-fvk-u-shift") {
            uint32_t shift = 0;
            if (i + 2 >= tokens.size() || !ParseUnsigned(tokens[i + 1], &shift)) {
                return Failed(error, "error: " + token + " needs a shift and a register space\n");
            }
            const std::string& space = tokens[i + 2];
            if (space != "0" && space != "all") {
                return Failed(error, "error: " + token + " for register space " + space +
                                         " is not supported; declare resources in space 0\n");
            }
            i += 2;
            char kind = token[5];
            if (kind == 'b') settings->bufferBase = shift;
            if (kind == 't') settings->textureBase = shift;
            if (kind == 's') settings->samplerBase = shift;
            if (kind == 'u') settings->uavBase = shift;
        } else if (token.rfind("-fspv-target-env=", 0) == 0) {
            std::string env = token.substr(17);
            if (env == "vulkan1.0") {
                settings->targetEnvVersion = shaderc_env_version_vulkan_1_0;
            } else if (env == "vulkan1.1") {
                settings->targetEnvVersion = shaderc_env_version_vulkan_1_1;
            } else if (env == "vulkan1.2") {
                settings->targetEnvVersion = shaderc_env_version_vulkan_1_2;
            } else if (env == "vulkan1.3") {
                settings->targetEnvVersion = shaderc_env_version_vulkan_1_3;
            } else {
                return Failed(error, "error: unknown target environment " + env + "\n");
            }
        } else if (token.rfind("-D", 0) == 0) {
            if (!valueOf(i, "-D", &value) || value.empty()) return Failed(error, "error: -D needs a name\n");
            size_t equals = value.find('=');
            if (equals == std::string::npos) {
                settings->macros.emplace_back(value, "1");
            } else {
                settings->macros.emplace_back(value.substr(0, equals), value.substr(equals + 1));
            }
        } else if (token.rfind("-I", 0) == 0) {
            if (!valueOf(i, "-I", &value) || value.empty()) return Failed(error, "error: -I needs a folder\n");
            settings->includeFolders.push_back(value);
        } else if (token == "-Od" || token == "-O0") {
            settings->optimization = shaderc_optimization_level_zero;
        } else if (token == "-O1" || token == "-O2" || token == "-O3") {
            settings->optimization = shaderc_optimization_level_performance;
        } else if (token == "-Zi") {
            settings->debugInfo = true;
        } else if (token == "-enable-16bit-types") {
            settings->sixteenBit = true;
        } else if (token == "-HV") {
            if (i + 1 >= tokens.size()) return Failed(error, "error: -HV needs a version\n");
            ++i;
        } else if (token == "-all-resources-bound" || token == "-Qstrip_debug" || token == "-Qstrip_reflect" ||
                   token == "-Wno-ignored-attributes" || token == "-Zpr" || token == "-Zpc") {
            // Nothing to do for SPIR-V here.
        } else {
            return Failed(error, "error: Unknown argument: '" + token + "'\n");
        }
    }
    if (!settings->haveProfile) return Failed(error, "error: no target profile given (-T)\n");
    if (!settings->spirv) {
        return Failed(error, "error: DXIL output is not available on this platform; compile with -spirv\n");
    }
    return true;
}

// Include lookup: the caller's handler, else the -I folders and the folder of
// the including file.
struct IncludeContext {
    HlslIncludeHandler* handler = nullptr;
    const std::vector<std::string>* folders = nullptr;
};

struct IncludeData {
    std::string name;
    std::string content;
    shaderc_include_result result{};
};

bool ReadFile(const std::filesystem::path& path, std::string* contents) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    *contents = text.str();
    return true;
}

shaderc_include_result* ResolveInclude(void* user, const char* requested, int type, const char* requesting,
                                       size_t) {
    auto* context = static_cast<IncludeContext*>(user);
    auto* data = new IncludeData;
    bool found = false;
    if (context->handler) {
        found = context->handler->LoadSource(requested, &data->content);
        if (found) data->name = requested;
    } else {
        std::vector<std::filesystem::path> candidates;
        if (type == shaderc_include_type_relative && requesting && *requesting) {
            candidates.push_back(std::filesystem::path(requesting).parent_path() / requested);
        }
        for (const std::string& folder : *context->folders) candidates.push_back(std::filesystem::path(folder) / requested);
        candidates.push_back(requested);
        for (const auto& candidate : candidates) {
            if (ReadFile(candidate, &data->content)) {
                data->name = candidate.string();
                found = true;
                break;
            }
        }
    }
    if (!found) {
        // shaderc reports an empty name as a failed include, with the content as the reason.
        data->name.clear();
        data->content = std::string("cannot open include file '") + requested + "'";
    }
    data->result.source_name = data->name.c_str();
    data->result.source_name_length = data->name.size();
    data->result.content = data->content.c_str();
    data->result.content_length = data->content.size();
    data->result.user_data = data;
    return &data->result;
}

void ReleaseInclude(void*, shaderc_include_result* result) { delete static_cast<IncludeData*>(result->user_data); }

std::shared_ptr<HlslBlob> TextBlob(const std::string& text) {
    return std::make_shared<HlslBlob>(std::vector<uint8_t>(text.begin(), text.end()));
}

class ShadercHlslCompiler final : public HlslCompiler {
public:
    ShadercHlslCompiler() : compiler_(shaderc_compiler_initialize()) {}
    ~ShadercHlslCompiler() override {
        if (compiler_) shaderc_compiler_release(compiler_);
    }
    bool valid() const { return compiler_ != nullptr; }

    std::unique_ptr<HlslResult> Compile(std::string_view source, std::span<const std::string> arguments,
                                        HlslIncludeHandler* includeHandler) override {
        Settings settings;
        std::string error;
        if (!ParseArguments(arguments, &settings, &error)) {
            return std::make_unique<HlslResult>(kHlslStatusFailed, nullptr, TextBlob(error));
        }
        shaderc_compile_options_t options = shaderc_compile_options_initialize();
        shaderc_compile_options_set_source_language(options, shaderc_source_language_hlsl);
        shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, settings.targetEnvVersion);
        shaderc_compile_options_set_optimization_level(options, settings.optimization);
        if (settings.debugInfo) shaderc_compile_options_set_generate_debug_info(options);
        shaderc_compile_options_set_hlsl_io_mapping(options, true);
        shaderc_compile_options_set_auto_bind_uniforms(options, true);
        shaderc_compile_options_set_hlsl_offsets(options, settings.dxLayout);
        shaderc_compile_options_set_hlsl_16bit_types(options, settings.sixteenBit);
        shaderc_compile_options_set_hlsl_functionality1(options, true);
        shaderc_compile_options_set_invert_y(options, settings.invertY);
        shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_buffer, settings.bufferBase);
        shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_texture, settings.textureBase);
        shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_sampler, settings.samplerBase);
        shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_unordered_access_view,
                                                 settings.uavBase);
        for (const auto& [name, value] : settings.macros) {
            shaderc_compile_options_add_macro_definition(options, name.data(), name.size(), value.data(),
                                                         value.size());
        }
        IncludeContext includeContext{includeHandler, &settings.includeFolders};
        shaderc_compile_options_set_include_callbacks(options, ResolveInclude, ReleaseInclude, &includeContext);

        shaderc_compilation_result_t result =
            shaderc_compile_into_spv(compiler_, source.data(), source.size(), settings.kind, "hlsl",
                                     settings.entryPoint.c_str(), options);
        shaderc_compile_options_release(options);

        std::shared_ptr<HlslBlob> object;
        std::shared_ptr<HlslBlob> messages;
        const char* message = result ? shaderc_result_get_error_message(result) : "error: shaderc failed\n";
        if (message && *message) messages = TextBlob(message);
        bool ok = result && shaderc_result_get_compilation_status(result) == shaderc_compilation_status_success;
        if (ok) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(shaderc_result_get_bytes(result));
            object = std::make_shared<HlslBlob>(
                std::vector<uint8_t>(bytes, bytes + shaderc_result_get_length(result)));
        } else if (!messages) {
            messages = TextBlob("error: compilation failed\n");
        }
        if (result) shaderc_result_release(result);
        return std::make_unique<HlslResult>(ok ? kHlslStatusSuccess : kHlslStatusFailed, std::move(object),
                                            std::move(messages));
    }

private:
    shaderc_compiler_t compiler_;
};

}  // namespace

std::unique_ptr<HlslCompiler> CreateHlslCompiler() {
    auto compiler = std::make_unique<ShadercHlslCompiler>();
    if (!compiler->valid()) return nullptr;
    return compiler;
}
