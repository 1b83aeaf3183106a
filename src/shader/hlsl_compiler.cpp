/*
 * Turns HLSL source and DXC-style argument strings into a SPIR-V module by way of glslang. Compile
 * first has ParseArguments split the strings and fill a Settings, then CompileParsed sets up a
 * shader from it, parses, links, maps the bindings and generates the words. Include requests
 * during the parse go through Includer, to the caller's handler or to the file system. Messages
 * from the stages gather in one log, which becomes the Errors output on success as well as on
 * failure. A refused argument or a standard exception from the compile also comes back as a failed
 * result.
 */
#include "shader/hlsl_compiler.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include "plume/render_types.h"

namespace {

// What the arguments ask for, with the defaults that hold when a flag is absent. haveProfile is
// separate from stage because stage already has a usable value, so it alone cannot show that -T
// was missing.
struct Settings {
    enum class Stage { Vertex, Pixel, Geometry, Compute, Hull, Domain };
    Stage stage = Stage::Vertex;
    bool haveProfile = false;
    std::string entryPoint = "main";
    bool spirv = false;
    bool invertY = false;
    bool dxLayout = false;
    bool debugInfo = false;
    bool sixteenBit = false;
    uint32_t targetEnv = 1; // Vulkan 1.<targetEnv>
    // Each base is added to a register's number to give its Vulkan binding: with a texture base of
    // 32, t3 gets binding 35. The u registers start from the texture base unless -fvk-u-shift says
    // otherwise.
    uint32_t bufferBase = plume::kConstantBufferBindingBase;
    uint32_t textureBase = plume::kTextureBindingBase;
    uint32_t samplerBase = plume::kSamplerBindingBase;
    uint32_t uavBase = plume::kTextureBindingBase;
    std::vector<std::pair<std::string, std::string>> macros;
    std::vector<std::string> includeFolders;
};

// Returns false so that a parser can store its message and leave in one statement. The error
// pointer must not be null.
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
                // Each word becomes a token of its own, so "-fvk-t-shift 32 0" gives three. A
                // value that contains spaces, such as a folder, therefore has to come as a
                // separate string after its flag; a string without a leading dash is not split.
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

// Only the part before the underscore counts: "ps_6_0" and "ps_5_0" both select the pixel stage,
// and the shader model number is ignored. Without an underscore the whole string is the prefix.
// When -T is given twice, the later one wins.
bool ParseProfile(const std::string& profile, Settings* settings, std::string* error) {
    std::string prefix = profile.substr(0, profile.find('_'));
    if (prefix == "vs") {
        settings->stage = Settings::Stage::Vertex;
    } else if (prefix == "ps") {
        settings->stage = Settings::Stage::Pixel;
    } else if (prefix == "gs") {
        settings->stage = Settings::Stage::Geometry;
    } else if (prefix == "cs") {
        settings->stage = Settings::Stage::Compute;
    } else if (prefix == "hs") {
        settings->stage = Settings::Stage::Hull;
    } else if (prefix == "ds") {
        settings->stage = Settings::Stage::Domain;
    } else if (prefix == "lib") {
        return Failed(error, "error: target profile " + profile +
                                 " needs DXIL library linking, which is not available on this platform\n");
    } else {
        return Failed(error, "error: unknown target profile " + profile + "\n");
    }
    settings->haveProfile = true;
    return true;
}

// A decimal number that fits 32 bits.
bool ParseUnsigned(const std::string& text, uint32_t* value) {
    // Requiring the parse to reach the end refuses trailing characters: "12x" stops at the x, and
    // "0x10" stops after its 0. An empty text, a sign or a number above 4294967295 makes
    // from_chars report an error.
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, *value);
    return error == std::errc() && next == end;
}

// Walks the tokens once and stops at the first one it cannot accept. Settings may then be partly
// filled, so a caller has to drop them on false. Repeated single-value flags overwrite each other,
// while -D and -I add to their lists in order.
bool ParseArguments(std::span<const std::string> arguments, Settings* settings, std::string* error) {
    std::vector<std::string> tokens = Tokenise(arguments);
    // Flags that take the next token as their value, or a joined value.
    auto valueOf = [&](size_t& i, const std::string& flag, std::string* value) {
        const std::string& token = tokens[i];
        // The index is taken by reference, so using up a separate value also moves the main loop
        // past it. For "-T", "ps_6_0" the value is the next token; for "-Tps_6_0" it is what
        // follows the two flag characters.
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
        // The -T, -E, -D and -I branches match by prefix. A new flag that begins with one of these
        // pairs has to be tested before them, or it would be taken as a joined value.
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
            // Both the shift and the register space must be there before either is read; i + 2 is
            // the index of the space.
            if (i + 2 >= tokens.size() || !ParseUnsigned(tokens[i + 1], &shift)) {
                return Failed(error, "error: " + token + " needs a shift and a register space\n");
            }
            const std::string& space = tokens[i + 2];
            if (space != "0" && space != "all") {
                return Failed(error, "error: " + token + " for register space " + space +
                                         " is not supported; declare resources in space 0\n");
            }
            i += 2;
            // Character 5 is the register letter: in "-fvk-b-shift" it is the b after "-fvk-". The
            // reference to the token still names the flag although i has moved on.
            char kind = token[5];
            if (kind == 'b') settings->bufferBase = shift;
            if (kind == 't') settings->textureBase = shift;
            if (kind == 's') settings->samplerBase = shift;
            if (kind == 'u') settings->uavBase = shift;
        } else if (token.rfind("-fspv-target-env=", 0) == 0) {
            // The prefix "-fspv-target-env=" is 17 characters long.
            std::string env = token.substr(17);
            if (env == "vulkan1.0") {
                settings->targetEnv = 0;
            } else if (env == "vulkan1.1") {
                settings->targetEnv = 1;
            } else if (env == "vulkan1.2") {
                settings->targetEnv = 2;
            } else if (env == "vulkan1.3") {
                settings->targetEnv = 3;
            } else {
                return Failed(error, "error: unknown target environment " + env + "\n");
            }
        } else if (token.rfind("-D", 0) == 0) {
            if (!valueOf(i, "-D", &value) || value.empty()) return Failed(error, "error: -D needs a name\n");
            // The split is at the first equals sign, so "A=B=C" defines A as B=C and "A=" defines
            // A as nothing. A bare name becomes 1.
            size_t equals = value.find('=');
            if (equals == std::string::npos) {
                settings->macros.emplace_back(value, "1");
            } else {
                settings->macros.emplace_back(value.substr(0, equals), value.substr(equals + 1));
            }
        } else if (token.rfind("-I", 0) == 0) {
            if (!valueOf(i, "-I", &value) || value.empty()) return Failed(error, "error: -I needs a folder\n");
            settings->includeFolders.push_back(value);
        } else if (token == "-Od" || token == "-O0" || token == "-O1" || token == "-O2" || token == "-O3") {
            // The legalisation HLSL needs always runs; there is no other level.
        } else if (token == "-Zi") {
            settings->debugInfo = true;
        } else if (token == "-enable-16bit-types") {
            settings->sixteenBit = true;
        } else if (token == "-HV") {
            if (i + 1 >= tokens.size()) return Failed(error, "error: -HV needs a version\n");
            // The version token is skipped unread; otherwise the next round would refuse it as an
            // unknown argument.
            ++i;
        } else if (token == "-all-resources-bound" || token == "-Qstrip_debug" || token == "-Qstrip_reflect" ||
                   token == "-Wno-ignored-attributes" || token == "-Zpr" || token == "-Zpc") {
            // Nothing to do for SPIR-V here.
        } else {
            return Failed(error, "error: Unknown argument: '" + token + "'\n");
        }
    }
    // Checked after the loop, so -T and -spirv may stand anywhere among the arguments.
    if (!settings->haveProfile) return Failed(error, "error: no target profile given (-T)\n");
    if (!settings->spirv) {
        return Failed(error, "error: DXIL output is not available on this platform; compile with -spirv\n");
    }
    return true;
}

// Binary mode keeps the bytes and line endings as they are in the file. An empty file counts as
// read and gives empty contents; false means it could not be opened.
bool ReadFile(const std::filesystem::path& path, std::string* contents) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    *contents = text.str();
    return true;
}

// #include lookup: the caller's handler, else the folder of the including
// file, the -I folders and the working folder.
class Includer final : public glslang::TShader::Includer {
public:
    Includer(HlslIncludeHandler* handler, const std::vector<std::string>& folders)
        : handler_(handler), folders_(folders) {}

    IncludeResult* includeLocal(const char* requested, const char* includer, size_t) override {
        return find(requested, includer);
    }
    IncludeResult* includeSystem(const char* requested, const char*, size_t) override {
        return find(requested, nullptr);
    }
    // Undoes what find allocated: first the text, held through userData, then the result that
    // points into it. A failed lookup has no result, hence the null test.
    void releaseInclude(IncludeResult* result) override {
        if (!result) return;
        delete static_cast<std::string*>(result->userData);
        delete result;
    }

private:
    // With a handler, the handler alone decides and no folder is searched. Otherwise the first
    // candidate that opens wins, so the including file's folder goes before the -I folders, and
    // these keep their argument order. A name still empty at the end marks a failed lookup.
    IncludeResult* find(const char* requested, const char* includer) {
        auto* content = new std::string;
        std::string name;
        if (handler_) {
            if (handler_->LoadSource(requested, content)) name = requested;
        } else {
            std::vector<std::filesystem::path> candidates;
            // An includer name without a folder part, such as the "hlsl" given to the main source,
            // has an empty parent path, so this candidate is then relative to the working folder.
            if (includer && *includer) candidates.push_back(std::filesystem::path(includer).parent_path() / requested);
            for (const std::string& folder : folders_) candidates.push_back(std::filesystem::path(folder) / requested);
            candidates.push_back(requested);
            for (const auto& candidate : candidates) {
                if (ReadFile(candidate, content)) {
                    name = candidate.string();
                    break;
                }
            }
        }
        if (name.empty()) {
            delete content;
            return nullptr; // reported by the front end as a failed include
        }
        // The result points at the text without copying it, so the string goes along as userData
        // and lives until releaseInclude. The name is the path that was opened, which lets a
        // nested include be resolved from that file's folder.
        return new IncludeResult(name, content->data(), content->size(), content);
    }

    HlslIncludeHandler* handler_;
    // A reference to the caller's list, which must outlive this object; CompileParsed passes the
    // one in its settings.
    const std::vector<std::string>& folders_;
};

// Copies the characters without a terminating NUL, so readers need the blob's size.
std::shared_ptr<HlslBlob> TextBlob(const std::string& text) {
    return std::make_shared<HlslBlob>(std::vector<uint8_t>(text.begin(), text.end()));
}

// Vulkan names the tessellation stages differently: hull is tessellation control and domain is
// tessellation evaluation. Vertex comes from the default case.
EShLanguage Stage(const Settings& settings) {
    switch (settings.stage) {
    case Settings::Stage::Pixel: return EShLangFragment;
    case Settings::Stage::Geometry: return EShLangGeometry;
    case Settings::Stage::Compute: return EShLangCompute;
    case Settings::Stage::Hull: return EShLangTessControl;
    case Settings::Stage::Domain: return EShLangTessEvaluation;
    default: return EShLangVertex;
    }
}

class GlslangHlslCompiler final : public HlslCompiler {
public:
    GlslangHlslCompiler() {
        // glslang's set-up is for the whole process, so it runs once however many compilers are
        // made, and compilers built on several threads wait for it to finish.
        static std::once_flag once;
        std::call_once(once, [] { glslang::InitializeProcess(); });
    }

    std::unique_ptr<HlslResult> Compile(std::string_view source, std::span<const std::string> arguments,
                                        HlslIncludeHandler* includeHandler) override {
        Settings settings;
        std::string error;
        // Argument errors end here, before any glslang object exists, with the parser's message as
        // the Errors output.
        if (!ParseArguments(arguments, &settings, &error)) {
            return std::make_unique<HlslResult>(kHlslStatusFailed, nullptr, TextBlob(error));
        }
        try {
            return CompileParsed(source, settings, includeHandler);
        } catch (const std::exception& exception) {
            return std::make_unique<HlslResult>(kHlslStatusFailed, nullptr,
                                                TextBlob(std::string("error: ") + exception.what() + "\n"));
        }
    }

private:
    std::unique_ptr<HlslResult> CompileParsed(std::string_view source, const Settings& settings,
                                              HlslIncludeHandler* includeHandler) {
        EShLanguage stage = Stage(settings);
        glslang::TShader shader(stage);
        const char* text = source.data();
        // The length is passed along because a string_view need not end in a NUL. The shader keeps
        // pointers to the text, length and name, so these locals must stay alive until the parse
        // is over.
        const int length = static_cast<int>(source.size());
        const char* name = "hlsl";
        shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
        // These are the values for targetEnv 1, which reaches the default case below. Client and
        // SPIR-V versions are chosen as a pair, the highest SPIR-V that each Vulkan version
        // supports in core.
        glslang::EShTargetClientVersion client = glslang::EShTargetVulkan_1_1;
        glslang::EShTargetLanguageVersion spirv = glslang::EShTargetSpv_1_3;
        switch (settings.targetEnv) {
        case 0:
            client = glslang::EShTargetVulkan_1_0;
            spirv = glslang::EShTargetSpv_1_0;
            break;
        case 2:
            client = glslang::EShTargetVulkan_1_2;
            spirv = glslang::EShTargetSpv_1_5;
            break;
        case 3:
            client = glslang::EShTargetVulkan_1_3;
            spirv = glslang::EShTargetSpv_1_6;
            break;
        default: break;
        }
        shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
        shader.setEnvClient(glslang::EShClientVulkan, client);
        shader.setEnvTarget(glslang::EShTargetSpv, spirv);
        shader.setEntryPoint(settings.entryPoint.c_str());
        shader.setHlslIoMapping(true);
        shader.setAutoMapBindings(true);
        shader.setAutoMapLocations(true);
        shader.setShiftBinding(glslang::EResUbo, settings.bufferBase);
        shader.setShiftBinding(glslang::EResTexture, settings.textureBase);
        shader.setShiftBinding(glslang::EResSampler, settings.samplerBase);
        // UAVs, storage buffers and images share the u base, so a writable resource is shifted
        // alike whichever of these classes glslang puts it in.
        shader.setShiftBinding(glslang::EResUav, settings.uavBase);
        shader.setShiftBinding(glslang::EResSsbo, settings.uavBase);
        shader.setShiftBinding(glslang::EResImage, settings.uavBase);
        shader.setInvertY(settings.invertY);
        // As DXC does, SPIR-V output defines __spirv__ for the source to test.
        std::string preamble = "#define __spirv__ 1\n";
        // Macros become preamble lines in argument order, after __spirv__. The shader keeps the
        // pointer it gets from c_str, so the string must not change or go away before the parse.
        for (const auto& [macro, value] : settings.macros) preamble += "#define " + macro + " " + value + "\n";
        shader.setPreamble(preamble.c_str());

        int flags = EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl;
        if (settings.dxLayout) flags |= EShMsgHlslOffsets;
        if (settings.sixteenBit) flags |= EShMsgHlslEnable16BitTypes;
        auto messages = static_cast<EShMessages>(flags);
        Includer includer(includeHandler, settings.includeFolders);
        std::string log;
        bool ok = shader.parse(GetDefaultResources(), 100, false, messages, includer);
        log += shader.getInfoLog();
        // Declared after the shader so that it is destroyed first; glslang requires a linked
        // program to go before the shaders in it.
        glslang::TProgram program;
        if (ok) {
            program.addShader(&shader);
            // mapIO has to follow a successful link: it assigns the final bindings, with the bases
            // set above applied. The program's log is taken whether or not this worked.
            ok = program.link(messages) && program.mapIO();
            log += program.getInfoLog();
        }
        std::shared_ptr<HlslBlob> object;
        if (ok) {
            std::vector<unsigned int> words;
            spv::SpvBuildLogger logger;
            glslang::SpvOptions options;
            options.generateDebugInfo = settings.debugInfo;
            // HLSL needs the legalisation passes, which run with the optimiser.
            options.disableOptimizer = false;
            options.optimizeSize = false;
            glslang::GlslangToSpv(*program.getIntermediate(stage), words, &logger, &options);
            log += logger.getAllMessages();
            // Code generation has no status of its own here, so an empty module is what counts as
            // failure.
            if (words.empty()) {
                ok = false;
            } else {
                const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
                // A SPIR-V word is 4 bytes, so 5 words give a blob of 20. The bytes are copied in
                // the machine's own order, and the vector can then go.
                object = std::make_shared<HlslBlob>(std::vector<uint8_t>(bytes, bytes + words.size() * 4));
            }
        }
        // Gives a failure without messages a text, so a failed result always has an Errors output.
        // On success an empty log stays null, and HasOutput then reports no errors.
        if (!ok && log.empty()) log = "error: compilation failed\n";
        std::shared_ptr<HlslBlob> errors = log.empty() ? nullptr : TextBlob(log);
        return std::make_unique<HlslResult>(ok ? kHlslStatusSuccess : kHlslStatusFailed, std::move(object),
                                            std::move(errors));
    }
};

} // namespace

std::unique_ptr<HlslCompiler> CreateHlslCompiler() {
    return std::make_unique<GlslangHlslCompiler>();
}
