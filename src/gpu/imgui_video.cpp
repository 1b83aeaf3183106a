#include "gpu/imgui_video.h"

#include <cstring>

#include <imgui.h>

#include "achievements/achievement_ui.h"
#include "base/folders.h"
#include "base/log.h"
#include "gpu/device_pipelines.h"
#include "gpu/embedded_shaders.h"
#include "gpu/host_device.h"
#include "gpu/host_texture.h"
#include "gpu/imgui_platform.h"
#include "install/installer.h"
#include "multiplayer/extended_multiplayer_hud.h"
#include "ui/ui_components.h"

GuestTexture* UiFontTexture = nullptr;

namespace {

constexpr const char* kLogName = "ImGuiInitForVideo";
// The message window's font file and size.
constexpr const char* kMessageWindowFontFile = "FOT-SeuratPro-DB.otf";
constexpr float kMessageWindowFontSize = 18.0f;

// The atlas font whose configuration names the file, else the file itself
// when it lies in the working folder, else null.
ImFont* FindMessageWindowFont(ImFontAtlas* atlas) {
    for (const ImFontConfig& config : atlas->ConfigData) {
        if (config.DstFont && std::strstr(config.Name, kMessageWindowFontFile)) return config.DstFont;
    }
    // The UI library treats a missing font file as a programming error: ask first.
    Error error;
    if (!PathExists(kMessageWindowFontFile, &error)) {
        if (error) LogWarning("ImGuiInitForVideo", "{}", error.Message());
        return nullptr;
    }
    return atlas->AddFontFromFileTTF(kMessageWindowFontFile, kMessageWindowFontSize, nullptr,
                                     atlas->GetGlyphRangesDefault());
}

bool CreateFontTexture(ImFontAtlas* atlas) {
    unsigned char* texels = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsRGBA32(&texels, &width, &height);
    GuestTexture* texture =
        CreateHostTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                          plume::RenderFormat::R8G8B8A8_UNORM, texels, static_cast<uint32_t>(width) * 4);
    if (!texture) return false;
    DestroyHostTexture(UiFontTexture);
    UiFontTexture = texture;
    atlas->SetTexID(static_cast<ImTextureID>(UiFontTexture));
    return true;
}

template <typename Object>
bool Made(const std::unique_ptr<Object>& object, const char* what, const Error& error) {
    if (!object) LogError(kLogName, "{} could not be made: {}", what, error.Message());
    return object != nullptr;
}

bool CreateUiPipelines(GraphicsDevice& gpu) {
    Error error;
    gpu.uiPipelineLayout = CreateUiPipelineLayout(*gpu.device, &error);
    if (!Made(gpu.uiPipelineLayout, "The UI pipeline layout", error)) return false;
    gpu.uiVertexShader = CreateEmbeddedShader(gpu, EmbeddedShaders::UiVS, &error);
    if (!Made(gpu.uiVertexShader, "The UI vertex shader", error)) return false;
    gpu.uiPixelShader = CreateEmbeddedShader(gpu, EmbeddedShaders::UiPS, &error);
    if (!Made(gpu.uiPixelShader, "The UI pixel shader", error)) return false;
    for (int additive = 0; additive < 2; ++additive) {
        gpu.uiPipelines[additive] = CreateUiPipeline(*gpu.device, gpu.uiPipelineLayout.get(), gpu.uiVertexShader.get(),
                                                     gpu.uiPixelShader.get(), additive != 0, &error);
        if (!Made(gpu.uiPipelines[additive], "A UI pipeline", error)) return false;
    }
    return true;
}

} // namespace

bool ImGuiInitForVideo() {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;

    // The UI library's own atlas stands in for the program's prebuilt one.
    if (io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault();

    AchievementMenu::Init();
    AchievementOverlay::Init();
    ExtendedMultiplayerHud::Init();
    ImGuiUtils::Init();
    ButtonGuide::Init();
    InstallerWizard::Init();
    OptionsMenu::Init();

    MessageWindowFont = FindMessageWindowFont(io.Fonts);

    // Gamepads stay with the input code: the UI library's gamepad navigation
    // is left off, and the platform layer passes it no pads.
    ImGuiPlatformInit();

    if (!CreateFontTexture(io.Fonts)) return false;
    return CreateUiPipelines(*HostDevice);
}

void ImGuiShutdownForVideo() {
    ImGuiPlatformShutdown();
    DestroyHostTexture(UiFontTexture);
    UiFontTexture = nullptr;
    MessageWindowFont = nullptr;
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
}
