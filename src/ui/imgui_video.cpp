#include "ui/imgui_video.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "gpu/device_pipelines.h"
#include "gpu/embedded_shaders.h"
#include "gpu/host_device.h"
#include "gpu/host_texture.h"
#include "ui/imgui_platform.h"
#include "ui/imgui_utils.h"
#include "ui/ui_components.h"
#include "ui/ui_font_atlas.h"
#include "ui/ui_frame.h"
#include "window/game_window.h"

GuestTexture* UiFontTexture = nullptr;

namespace {

// The UI context's font atlas becomes `atlas`, owned by the context; the
// earlier one is destroyed when the context owned it.
void InstallFontAtlas(ImFontAtlas* atlas) {
    ImGuiContext& context = *ImGui::GetCurrentContext();
    if (context.FontAtlasOwnedByContext) IM_DELETE(context.IO.Fonts);
    context.IO.Fonts = atlas;
    context.FontAtlasOwnedByContext = true;
}

// The font texture: the atlas's RGBA texels (built now if a font was added
// since the atlas was made) in a host texture of their own, bound through
// the atlas's texture id. The texture is made through the device directly;
// the texture loader for the host UI can take this over once it exists. The
// CPU copy of the texels is freed once uploaded.
bool CreateFontTexture(ImFontAtlas* atlas) {
    unsigned char* texels = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsRGBA32(&texels, &width, &height);
    Error error;
    GuestTexture* texture =
        CreateHostTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                          plume::RenderFormat::R8G8B8A8_UNORM, texels, static_cast<uint32_t>(width) * 4, &error);
    if (!texture) return ReportDeviceStepFailed(fmt::format("The {}x{} UI font texture", width, height), error);
    DestroyHostTexture(UiFontTexture);
    UiFontTexture = texture;
    atlas->SetTexID(static_cast<ImTextureID>(UiFontTexture));
    atlas->ClearTexData();
    return true;
}

template <typename Object>
bool Made(const std::unique_ptr<Object>& object, const char* what, const Error& error) {
    return object ? true : ReportDeviceStepFailed(what, error);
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

    InstallFontAtlas(LoadEmbeddedFontAtlas());

    InitUiComponent(UiComponentSlot::AchievementMenu);
    InitUiComponent(UiComponentSlot::AchievementOverlay);
    InitUiComponent(UiComponentSlot::ExtendedMultiplayerHud);
    ImGuiUtils::Init();
    ButtonGuide::Init();
    InitUiComponent(UiComponentSlot::InstallerWizard);
    OptionsMenu::Init();

    MessageWindow::Init();

    // Gamepads stay with the input code: the UI library's gamepad navigation
    // is left off, and the platform layer passes it no pads.
    ImGuiPlatformInit();

    if (!CreateFontTexture(io.Fonts)) return false;
    return CreateUiPipelines(*HostDevice);
}

void ImGuiShutdownForVideo() {
    ImGuiPlatformShutdown();
    ImGuiUtils::Shutdown();
    DestroyHostTexture(UiFontTexture);
    UiFontTexture = nullptr;
    ReleaseUiComponentTextures();
    MessageWindow::State.Font = nullptr;
    ButtonGuide::Font = nullptr;
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
}

void CreateUiContext() {
    ImGui::CreateContext();
}

bool ImGuiInitOnDevice(GraphicsDevice&) {
    return ImGuiInitForVideo();
}
