// The render thread's handlers of the commands that need more than a few
// lines, one file each (render-state rows, texture stages, texture upload,
// the frame's end, releases). Render thread only.
#pragma once

#include <cstdint>

#include "gpu/render_command.h"

struct GuestResource;

// SetRenderState: the row's value into the runtime pipeline state or the
// shared constants (render_state_rows.cpp).
void HandleSetRenderState(uint32_t row, uint32_t value);

// SetTexture and SetTextureStageState (texture_stage_commands.cpp).
void HandleSetTexture(const render_command::SetTexture& command);
void HandleSetTextureStageState(const render_command::SetTextureStageState& command);

// UploadTexture: the texture's CPU copy into its texture, P8 texels through
// the command's palette (texture_upload.cpp).
void HandleUploadTexture(const render_command::UploadTexture& command);

// Present: the frame's end and the next frame's begin (render_frame.cpp).
void HandlePresent(bool wait);

// Destroys a released record by its kind (resource_release.cpp); buffers
// still bound to a stream go to the pending-release list instead.
void ReleaseRecord(GuestResource* record);
