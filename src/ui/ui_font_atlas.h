// The UI's font atlas, made from Debian's fonts (at build time, embedded): two 18-pixel
// fonts of distance-field glyphs (font_atlas_builder.h) that the UI finds by
// their configuration names.
//
// - "FOT-SeuratPro-DB.otf, 18px": DejaVu Sans Bold merged with the bold
//   Japanese face of Noto Sans CJK (message window, FPS box, profiler);
// - "DFPZongYiW5-B5.ttc, 18px": DejaVu Sans merged with the regular Japanese
//   face of Noto Sans CJK (pause overlay).
//
// The glyphs: ASCII and Latin-1, Latin Extended-A, General Punctuation, CJK
// symbols and punctuation, kana, full-width forms, ImGui's Japanese kanji
// ranges, and every character of the UI texts and option texts.
#pragma once

#include <filesystem>
#include <vector>

#include <imgui.h>

#include "base/error.h"

// The file names the UI looks its fonts up by (each configuration name
// starts with one), and their size in pixels.
inline constexpr const char* kUiFontFile = "FOT-SeuratPro-DB.otf";
inline constexpr const char* kPauseOverlayFontFile = "DFPZongYiW5-B5.ttc";
inline constexpr float kUiFontSize = 18.0f;

// Builds the font atlas from the system's fonts: the two fonts from the
// font folders, built on all cores, its texture ready (TexPixelsRGBA32).
// Logs the glyph count, the texture size and the build time. A missing or
// unreadable Latin font logs an error naming its Debian package and gives an
// atlas of ImGui's built-in Latin font under the same two names; a missing
// Japanese font logs an error naming its package and leaves Japanese out.
// Never null. The caller owns the atlas (allocated with IM_NEW). The build's
// tool (tools/make_ui_font_atlas) makes the embedded atlas with it; the
// program falls back to it when the embedded one cannot be read. Any one
// thread at a time.
ImFontAtlas* BuildUiFontAtlas();

// The run's font atlas: the one the build made with BuildUiFontAtlas from
// Debian's fonts, embedded compressed (one channel), unpacked in a few
// milliseconds, its texture ready (TexPixelsRGBA32). Logs "Loaded the UI
// font atlas: ..." with its glyph count, texture size and time. An embedded
// image that cannot be read logs an error and gives BuildUiFontAtlas()'s
// atlas. Never null; the caller owns the atlas (IM_NEW; ImGuiInitForVideo
// hands it to the UI context in place of the earlier one). Main thread.
ImFontAtlas* LoadEmbeddedFontAtlas();

// The code points the fonts are built with: the ranges above and the
// characters of every UI, option and achievement text. Built once; lives for the run.
// Any thread.
const ImWchar* UiFontGlyphRanges();

// The font of `atlas` whose configuration name contains `file`; else, when a
// regular file of that name lies in the working folder, that file loaded at
// 18 pixels with UiFontGlyphRanges() (the atlas must then be built again
// before the next frame); else null (ImGui then draws with the atlas's first
// font). A file that is there but cannot be used (not a regular file, too
// large, unreadable) gives null with `error` set ("<file>: <reason>"); an
// absent one sets nothing. Main thread.
ImFont* FindUiFont(ImFontAtlas* atlas, const char* file, Error* error = nullptr);

// The folders searched for the font files, in order (by default Debian's
// /usr/share/fonts, then /usr/local/share/fonts). Tests point them elsewhere.
void SetUiFontFolders(std::vector<std::filesystem::path> folders);
