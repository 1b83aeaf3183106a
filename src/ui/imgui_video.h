// The UI start-up on the graphics device: the UI library's settings, its
// font atlas and texture, the UI components' starts, the message window's
// font, the UI's platform layer (ui/imgui_platform.h), and the UI's pipeline
// layout, shaders and two pipelines.
#pragma once

struct GuestTexture;
struct GraphicsDevice;

// Runs inside CreateHostDevice once the pipeline layout and the full-screen
// shader exist (the UI library's context exists already). The font atlas is
// the one LoadEmbeddedFontAtlas makes (ui_font_atlas.h); its texture is
// bound with bit 31 of the UI's texture index (the font's distance fields).
// False when a UI object could not be made (logged). Main thread.
bool ImGuiInitForVideo();

// Removes the platform layer, frees the font texture and destroys the UI
// library's context (device teardown in tests). Main thread.
void ImGuiShutdownForVideo();

// The font atlas's texture; null before ImGuiInitForVideo.
extern GuestTexture* UiFontTexture;

// DrawImGui on the render thread: the UI frame's draw data over the main
// render target with the UI pipelines (imgui_draw.cpp). Render thread only.
void HandleDrawImGui();

// The UI's device callbacks (InstallUiFrame): the UI library's context made
// before the bring-up, and ImGuiInitForVideo on the new device. Main thread.
void CreateUiContext();
bool ImGuiInitOnDevice(GraphicsDevice& gpu);
