// The HLSL compiler: valid SPIR-V with the kit's bindings, compile errors as
// text, DXC-style arguments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "plume/render_types.h"
#include "shader/hlsl_compiler.h"
#include "support/process_probe.h"
#include "support/spirv_val.h"

namespace {

// Compiles HLSL held in memory and judges the outcome by status, error text and the SPIR-V words.
// Compile turns a source and its arguments into a plain Compiled value, and Bindings walks those
// words to find where each resource landed. Both entry points live in this one source, so the
// argument lists choose between them. The register numbers have gaps, such as b0 and b2 or t0, t3
// and t5, so a binding that merely counted resources would not match the expected values.
constexpr const char* kShaders = R"(
struct Push { float4 scale; };
[[vk::push_constant]] ConstantBuffer<Push> g_Push;
cbuffer VertexConstants : register(b0) { float4x4 g_Transform; };
cbuffer PixelConstants : register(b2) { float4 g_Tint; float g_Fog; };
Texture2D g_Base : register(t0);
Texture2D g_Detail : register(t3);
TextureCube g_Environment : register(t5);
SamplerState g_Linear : register(s0);
SamplerState g_Point : register(s1);
struct VSIn { float3 position : POSITION; float2 uv : TEXCOORD0; float4 color : COLOR0; };
struct VSOut { float4 position : SV_Position; float2 uv : TEXCOORD0; float4 color : COLOR0; };
VSOut MainVS(VSIn v) {
    VSOut o;
    o.position = mul(g_Transform, float4(v.position, 1)) * g_Push.scale;
    o.uv = v.uv;
    o.color = v.color;
    return o;
}
float4 MainPS(VSOut i) : SV_Target {
    float4 c = g_Base.Sample(g_Linear, i.uv) * g_Detail.Sample(g_Point, i.uv * 4);
    c.rgb += g_Environment.SampleLevel(g_Linear, float3(i.uv, 1), 0).rgb * g_Fog;
    [branch] if (c.a < 0.01) discard;
    return c * g_Tint * i.color;
}
)";

struct Compiled {
    // Starts as failed, so a value that was never filled in cannot pass for a success.
    int32_t status = kHlslStatusFailed;
    std::vector<uint32_t> words;
    std::string errors;
};

// Each call creates its own compiler, so no state carries over between calls and threads can use
// this side by side. Without a handler, includes are looked up on disk.
Compiled Compile(std::string_view source, std::vector<std::string> args, HlslIncludeHandler* handler = nullptr) {
    auto compiler = CreateHlslCompiler();
    auto result = compiler->Compile(source, args, handler);
    Compiled compiled;
    compiled.status = result->GetStatus();
    // Either output may be absent, so each is tested before use; a missing one leaves its field
    // empty.
    if (auto errors = result->GetOutput(HlslOutputKind::Errors)) compiled.errors = errors->AsText();
    if (auto object = result->GetOutput(HlslOutputKind::Object)) {
        // SPIR-V is a stream of 32-bit words, so 40 bytes become 10 words. The copy uses the byte
        // size and relies on it being a multiple of four.
        compiled.words.resize(object->GetBufferSize() / 4);
        std::memcpy(compiled.words.data(), object->GetBufferPointer(), object->GetBufferSize());
    }
    return compiled;
}

// Name -> {descriptor set, binding} from the module's debug names and
// decorations; a cbuffer's variable is unnamed and goes by its block's name.
std::map<std::string, std::pair<uint32_t, uint32_t>> Bindings(const std::vector<uint32_t>& words) {
    constexpr uint32_t kOpName = 5, kOpTypePointer = 32, kOpVariable = 59, kOpDecorate = 71;
    constexpr uint32_t kDescriptorSet = 34, kBinding = 33;
    std::map<uint32_t, std::string> names;
    std::map<uint32_t, uint32_t> pointee, variableType;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> ids;
    // The first five words are the module header; instructions follow directly after it.
    for (size_t i = 5; i < words.size();) {
        // The first word of an instruction holds its length in words, itself included, in the
        // upper half and the opcode in the lower. For example 0x00040047 is four words long with
        // opcode 71, a decoration.
        uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
        // A length of zero would never advance the index, so the walk stops there.
        if (count == 0) break;
        // The name is stored in the words as zero-terminated bytes, lowest byte first, so it can
        // be read in place on a little-endian host.
        if (op == kOpName) names[words[i + 1]] = reinterpret_cast<const char*>(&words[i + 2]);
        // Word 1 is the pointer type's id and word 3 the type it points to; word 2, the storage
        // class, is not needed.
        if (op == kOpTypePointer) pointee[words[i + 1]] = words[i + 3];
        // A variable lists its type first and its own id second, hence the swapped indexes.
        if (op == kOpVariable) variableType[words[i + 2]] = words[i + 1];
        // Set and binding come as two separate decorations of the same id, in either order, and
        // each fills its half of the pair.
        if (op == kOpDecorate && words[i + 2] == kDescriptorSet) ids[words[i + 1]].first = words[i + 3];
        if (op == kOpDecorate && words[i + 2] == kBinding) ids[words[i + 1]].second = words[i + 3];
        i += count;
    }
    std::map<std::string, std::pair<uint32_t, uint32_t>> result;
    // Names are resolved only after the walk because a module places its names and decorations
    // before the types and variables they refer to.
    for (auto& [id, binding] : ids) {
        std::string name = names[id];
        // For a cbuffer the path goes from the variable to its pointer type, then to the struct,
        // whose name is the one written in the HLSL.
        if (name.empty()) name = names[pointee[variableType[id]]];
        result[name] = binding;
    }
    return result;
}

// A flag and its value share one string here. Only the vertex list inverts y. Bindings needs the
// resource names to survive -Qstrip_debug.
const std::vector<std::string> kVertexArgs = {
    "-T vs_6_0",     "-E MainVS",     "-HV 2021", "-all-resources-bound", "-spirv", "-fvk-use-dx-layout",
    "-fvk-invert-y", "-Qstrip_debug", "-I hlsl"};
const std::vector<std::string> kPixelArgs = {"-T ps_6_0", "-E MainPS",          "-HV 2021",      "-all-resources-bound",
                                             "-spirv",    "-fvk-use-dx-layout", "-Qstrip_debug", "-I hlsl"};

} // namespace

TEST(HlslCompiler, OutputPassesSpirvVal) {
    for (const auto& args : {kVertexArgs, kPixelArgs}) {
        // The first argument is the target profile, so a failure tells which of the two stages it
        // belongs to.
        SCOPED_TRACE(args[0]);
        Compiled compiled = Compile(kShaders, args);
        ASSERT_EQ(compiled.status, kHlslStatusSuccess) << compiled.errors;
        // More than the bare header, and fatal so that the next line can read the first word.
        ASSERT_GT(compiled.words.size(), 5u);
        // The SPIR-V magic number; reading it this way round also shows that the words are in the
        // host's byte order.
        EXPECT_EQ(compiled.words[0], 0x07230203u);
        ProbeResult validation = SpirvVal(compiled.words);
        EXPECT_EQ(validation.exitCode, 0) << validation.output;
    }
}

TEST(HlslCompiler, ResourcesLandOnTheKitsBindings) {
    auto bindings = Bindings(Compile(kShaders, kPixelArgs).words);
    // Descriptor set 0; b<n>, t<n>, s<n> shifted by the kit's bases.
    using plume::kConstantBufferBindingBase, plume::kTextureBindingBase, plume::kSamplerBindingBase;
    EXPECT_EQ(bindings["PixelConstants"], std::make_pair(0u, kConstantBufferBindingBase + 2));
    EXPECT_EQ(bindings["g_Base"], std::make_pair(0u, kTextureBindingBase + 0));
    EXPECT_EQ(bindings["g_Detail"], std::make_pair(0u, kTextureBindingBase + 3));
    EXPECT_EQ(bindings["g_Environment"], std::make_pair(0u, kTextureBindingBase + 5));
    EXPECT_EQ(bindings["g_Linear"], std::make_pair(0u, kSamplerBindingBase + 0));
    EXPECT_EQ(bindings["g_Point"], std::make_pair(0u, kSamplerBindingBase + 1));
    EXPECT_EQ(Bindings(Compile(kShaders, kVertexArgs).words)["VertexConstants"],
              std::make_pair(0u, kConstantBufferBindingBase));

    // Explicit shifts win over the defaults.
    auto args = kPixelArgs;
    // Given both as separate strings and as one string; the last value is the register space, or
    // "all". These shifts replace the kit's bases and are not added to them: t3 becomes 40 + 3 =
    // 43, s1 becomes 60 + 1 = 61 and b2 becomes 20 + 2 = 22.
    args.insert(args.end(), {"-fvk-t-shift", "40", "0", "-fvk-s-shift 60 all", "-fvk-b-shift", "20", "0"});
    auto shifted = Bindings(Compile(kShaders, args).words);
    EXPECT_EQ(shifted["g_Detail"].second, 43u);
    EXPECT_EQ(shifted["g_Point"].second, 61u);
    EXPECT_EQ(shifted["PixelConstants"].second, 22u);
}

TEST(HlslCompiler, CompileErrorComesBackAsText) {
    // The message must name the unknown identifier, so the caller can show the text to whoever
    // wrote the shader.
    Compiled compiled = Compile("float4 MainPS() : SV_Target { return undefinedThing * 2; }", kPixelArgs);
    EXPECT_EQ(compiled.status, kHlslStatusFailed);
    EXPECT_TRUE(compiled.words.empty());
    EXPECT_NE(compiled.errors.find("undefinedThing"), std::string::npos) << compiled.errors;
    EXPECT_NE(compiled.errors.find("ERROR"), std::string::npos) << compiled.errors;

    // A missing entry point and garbage are errors too, not crashes.
    EXPECT_EQ(Compile("float4 Other() : SV_Target { return 1; }", kPixelArgs).status, kHlslStatusFailed);
    std::string garbage(300, '\xff');
    EXPECT_EQ(Compile(garbage, kPixelArgs).status, kHlslStatusFailed);
    // The arguments ask for MainPS, which an empty source cannot provide.
    EXPECT_EQ(Compile("", kPixelArgs).status, kHlslStatusFailed);
}

TEST(HlslCompiler, ArgumentsAreCheckedLikeDxc) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each row must fail with a message about its own mistake. Without -spirv the request is for
    // DXIL, which is refused. The shift 4294967296 is one past the largest 32-bit value and the
    // longer one exceeds 64 bits too, so neither may wrap round to a small shift.
    const Case cases[] = {
        {{"-T ps_6_0", "-E MainPS"}, "DXIL output is not available"},
        {{"-T lib_6_3", "-spirv"}, "lib_6_3"},
        {{"-spirv", "-E MainPS"}, "no target profile"},
        {{"-T ps_6_0", "-E MainPS", "-spirv", "-frobnicate"}, "Unknown argument: '-frobnicate'"},
        {{"-T ps_6_0", "-E MainPS", "-spirv", "-fvk-t-shift 4 2"}, "register space 2"},
        {{"-T ps_6_0", "-E MainPS", "-spirv", "-fvk-t-shift 4294967296 0"}, "needs a shift"},
        {{"-T ps_6_0", "-E MainPS", "-spirv", "-fvk-t-shift 99999999999999999999999 0"}, "needs a shift"},
        {{"-T xs_6_0", "-spirv"}, "unknown target profile"},
    };
    for (const Case& c : cases) {
        Compiled compiled = Compile(kShaders, c.args);
        EXPECT_EQ(compiled.status, kHlslStatusFailed) << c.message;
        EXPECT_NE(compiled.errors.find(c.message), std::string::npos) << compiled.errors;
    }
    // Flag and value as one string, as two, or joined, all mean the same.
    for (const auto& args : {std::vector<std::string> {"-T ps_6_0", "-E MainPS", "-spirv"},
                             std::vector<std::string> {"-T", "ps_6_0", "-E", "MainPS", "-spirv"},
                             std::vector<std::string> {"-Tps_6_0", "-EMainPS", "-spirv"}}) {
        EXPECT_EQ(Compile(kShaders, args).status, kHlslStatusSuccess);
    }
}

TEST(HlslCompiler, MacrosAndIncludes) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    auto folder = std::filesystem::temp_directory_path() / ("tw_hlsl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the compiler looks for it.
    std::ofstream(folder / "colour.hlsli") << "float4 Colour() { return float4(COLOUR_VALUE, 0, 0, 1); }\n";
    const char* source = "#include \"colour.hlsli\"\nfloat4 MainPS() : SV_Target { return Colour(); }\n";
    std::vector<std::string> args = {"-T ps_6_0", "-E MainPS", "-spirv", "-D COLOUR_VALUE=0.5",
                                     "-I " + folder.string()};
    Compiled compiled = Compile(source, args);
    EXPECT_EQ(compiled.status, kHlslStatusSuccess) << compiled.errors;

    // Without the folder the include fails; without the macro the body fails.
    args.pop_back();
    EXPECT_EQ(Compile(source, args).status, kHlslStatusFailed);
    std::filesystem::remove_all(folder);

    // A caller's include handler supplies the text instead of the disk.
    struct Handler : HlslIncludeHandler {
        // Returning true means `contents` has been filled in; false reports the include as not
        // found.
        bool LoadSource(const std::string& name, std::string* contents) override {
            if (name != "colour.hlsli") return false;
            *contents = "float4 Colour() { return float4(0, 1, 0, 1); }\n";
            return true;
        }
    } handler;
    // The folder is gone and neither -I nor the macro is passed, so this can succeed only with the
    // handler's text.
    EXPECT_EQ(Compile(source, {"-T ps_6_0", "-E MainPS", "-spirv"}, &handler).status, kHlslStatusSuccess);
}

TEST(HlslCompiler, CompilersRunInParallel) {
    std::vector<std::thread> threads;
    std::atomic<int> good {0};
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the loop goes on changing it; even threads
        // compile the vertex stage and odd ones the pixel stage. They only count successes, and
        // the result is checked after the joins.
        threads.emplace_back([&, i] {
            if (Compile(kShaders, i % 2 ? kPixelArgs : kVertexArgs).status == kHlslStatusSuccess) ++good;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good.load(), 4);
}

TEST(HlslCompiler, SpirvOutputDefinesSpirvAsDxcDoes) {
    // The whole shader sits inside the #ifdef, so without the macro nothing would be left to
    // compile. No -E is passed either, so the entry point falls back to main.
    const char* source = R"(
#ifdef __spirv__
float4 main() : SV_Target { return float4(1, 0, 0, 1); }
#endif
)";
    Compiled compiled = Compile(source, {"-T ps_6_0", "-spirv"});
    EXPECT_EQ(compiled.status, kHlslStatusSuccess) << compiled.errors;
}
