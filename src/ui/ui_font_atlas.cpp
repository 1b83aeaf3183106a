#include "ui/ui_font_atlas.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include <stb_truetype.h>

#include "base/error.h"
#include "base/log.h"
#include "config/config_def.h"
#include "locale/achievement_texts.h"
#include "locale/locale_table.h"
#include "os/os.h"
#include "ui/font_atlas_builder.h"
#include "ui/font_file_check.h"

namespace {

// The build is told under the name of the call the program makes its atlas with.
constexpr const char* kLogName = "LoadEmbeddedFontAtlas";
// A font file the UI loads by name is read whole; a collection is a few MiB.
constexpr uint64_t kMaxFontFileBytes = 64ull << 20;

// One font file of a Debian package, and which face of it to take.
struct FontSource {
    const char* file;      // Debian's file name
    const char* subfolder; // where the package puts it under a font folder
    const char* package;
    const char* family; // the face of a collection; null: the file's first face
    int style;          // STBTT_MACSTYLE_* of that face
};

// One font of the atlas: its configuration name, its Latin file and the
// Japanese file merged into it.
struct UiFontRecipe {
    const char* name;
    FontSource latin;
    FontSource japanese;
};

// clang-format off
constexpr UiFontRecipe kUiFonts[] = {
    {"FOT-SeuratPro-DB.otf, 18px",
     {"DejaVuSans-Bold.ttf", "truetype/dejavu", "fonts-dejavu-core", nullptr, STBTT_MACSTYLE_DONTCARE},
     {"NotoSansCJK-Bold.ttc", "opentype/noto", "fonts-noto-cjk", "Noto Sans CJK JP", STBTT_MACSTYLE_BOLD}},
    {"DFPZongYiW5-B5.ttc, 18px",
     {"DejaVuSans.ttf", "truetype/dejavu", "fonts-dejavu-core", nullptr, STBTT_MACSTYLE_DONTCARE},
     {"NotoSansCJK-Regular.ttc", "opentype/noto", "fonts-noto-cjk", "Noto Sans CJK JP", STBTT_MACSTYLE_NONE}},
};

// Blocks beyond ImGui's Japanese ranges (which hold ASCII, Latin-1, CJK
// symbols and punctuation, kana, full-width forms and 2,999 kanji).
constexpr ImWchar kExtraRanges[] = {
    0x0100, 0x017F, // Latin Extended-A
    0x2000, 0x206F, // General Punctuation
    0x3000, 0x303F, // CJK Symbols and Punctuation
    0x3040, 0x30FF, // Hiragana, Katakana
    0x31F0, 0x31FF, // Katakana Phonetic Extensions
    0xFF00, 0xFFEF, // Halfwidth and Fullwidth Forms
    0,
};
// clang-format on

// ImGui's built-in font, used when the Latin fonts are missing, at the size
// it is drawn for.
constexpr float kBuiltInFontSize = 13.0f;

std::mutex gFolderMutex;
std::vector<std::filesystem::path> gFontFolders = {"/usr/share/fonts", "/usr/local/share/fonts"};

// A face of a mapped font file.
struct FontFace {
    const void* data = nullptr;
    int size = 0;
    int index = 0;
};

// Font files stay mapped for the rest of the run: the atlas's configurations
// point into them, and a later build (a font added) reads them again.
std::map<std::filesystem::path, os::FileView>& MappedFontFiles() {
    static std::map<std::filesystem::path, os::FileView> files;
    return files;
}

std::filesystem::path FindFontFile(const FontSource& source, std::string& folderList) {
    std::vector<std::filesystem::path> folders;
    {
        std::lock_guard lock(gFolderMutex);
        folders = gFontFolders;
    }
    std::error_code ec;
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path packaged = folder / source.subfolder / source.file;
        if (std::filesystem::is_regular_file(packaged, ec)) return packaged;
    }
    for (const std::filesystem::path& folder : folders) {
        folderList += folderList.empty() ? folder.string() : ", " + folder.string();
        auto options = std::filesystem::directory_options::skip_permission_denied;
        for (std::filesystem::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->path().filename() == source.file && it->is_regular_file(ec)) return it->path();
        }
        ec.clear();
    }
    return {};
}

const os::FileView* MapFontFile(const std::filesystem::path& path, Error* error) {
    auto& files = MappedFontFiles();
    if (auto it = files.find(path); it != files.end()) return &it->second;
    os::FileView view;
    if (!os::OpenFileForView(path, view, error) || !os::ReadFileViewSize(view, error) ||
        !os::MapFileView(view, error)) {
        os::CloseFileView(view);
        return nullptr;
    }
    return &files.emplace(path, view).first->second;
}

// The face `source` names, from its file in the font folders.
bool OpenFontFace(const FontSource& source, FontFace& face, Error* error) {
    std::string searched;
    const std::filesystem::path path = FindFontFile(source, searched);
    if (path.empty()) {
        Error::SetFmt(error, "not found in {}", searched);
        return false;
    }
    const os::FileView* view = MapFontFile(path, error);
    if (!view) return false;
    const auto* data = static_cast<const unsigned char*>(view->data);
    Error damage;
    if (view->size > static_cast<uint64_t>(INT32_MAX) || !CheckFontFile(data, view->size, 0, &damage)) {
        Error::SetFmt(error, "{} is not a font file{}{}", path.string(), damage.Message().empty() ? "" : ": ",
                      damage.Message());
        return false;
    }
    int index = 0;
    if (source.family) {
        // Picking a face reads every face's names: each is checked first.
        for (int face = 1; face < stbtt_GetNumberOfFonts(data); ++face) {
            if (!CheckFontFile(data, view->size, face, &damage)) {
                Error::SetFmt(error, "{} is damaged: face {} {}", path.string(), face, damage.Message());
                return false;
            }
        }
        const int offset = stbtt_FindMatchingFont(data, source.family, source.style);
        const int faces = stbtt_GetNumberOfFonts(data);
        while (index < faces && stbtt_GetFontOffsetForIndex(data, index) != offset) ++index;
        if (offset < 0 || index == faces) {
            Error::SetFmt(error, "{} has no face \"{}\"", path.string(), source.family);
            return false;
        }
    }
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, index))) {
        Error::SetFmt(error, "{} is not a font file", path.string());
        return false;
    }
    face = {view->data, static_cast<int>(view->size), index};
    return true;
}

ImFontConfig FaceConfig(const FontFace& face, const char* name, bool merge) {
    ImFontConfig config;
    config.FontData = const_cast<void*>(face.data);
    config.FontDataSize = face.size;
    config.FontDataOwnedByAtlas = false;
    config.FontNo = face.index;
    config.SizePixels = kUiFontSize;
    config.GlyphRanges = UiFontGlyphRanges();
    config.MergeMode = merge;
    std::snprintf(config.Name, sizeof config.Name, "%s", name);
    return config;
}

// ImFontAtlas::AddFont without its copy of the font data: ImGui 1.86 copies
// every font it does not own, and the Japanese collections are 20 MB each.
// The mapping outlives the atlas, which does not free what it does not own.
void AddMappedFont(ImFontAtlas* atlas, const ImFontConfig& config) {
    if (!config.MergeMode) atlas->Fonts.push_back(IM_NEW(ImFont));
    atlas->ConfigData.push_back(config);
    ImFontConfig& added = atlas->ConfigData.back();
    added.DstFont = atlas->Fonts.back();
    if (added.DstFont->EllipsisChar == static_cast<ImWchar>(-1)) added.DstFont->EllipsisChar = config.EllipsisChar;
    atlas->TexReady = false;
    atlas->ClearTexData();
}

std::string ConfigName(const FontSource& source) {
    return std::string(source.file) + ", 18px";
}

// ImGui's built-in font under each of the two names, built by ImGui.
void UseBuiltInFont(ImFontAtlas* atlas) {
    atlas->Clear();
    atlas->FontBuilderIO = nullptr;
    for (const UiFontRecipe& recipe : kUiFonts) {
        ImFontConfig config;
        config.OversampleH = config.OversampleV = 1;
        config.PixelSnapH = true;
        config.SizePixels = kBuiltInFontSize;
        std::snprintf(config.Name, sizeof config.Name, "ProggyClean.ttf as %s", recipe.name);
        atlas->AddFontDefault(&config);
    }
    atlas->Build();
}

int GlyphCount(const ImFontAtlas* atlas) {
    int count = 0;
    for (const ImFont* font : atlas->Fonts) count += font->Glyphs.Size;
    return count;
}

// Adds the two fonts; false when a Latin font is missing (logged).
bool AddUiFonts(ImFontAtlas* atlas) {
    for (const UiFontRecipe& recipe : kUiFonts) {
        Error error;
        FontFace latin;
        if (!OpenFontFace(recipe.latin, latin, &error)) {
            LogError(kLogName,
                     "Cannot use the font {} of the Debian package {}: {}; the UI uses ImGui's built-in "
                     "Latin font",
                     recipe.latin.file, recipe.latin.package, error.Message());
            return false;
        }
        AddMappedFont(atlas, FaceConfig(latin, recipe.name, false));
        FontFace japanese;
        if (!OpenFontFace(recipe.japanese, japanese, &error)) {
            LogError(kLogName, "Cannot use the font {} of the Debian package {}: {}; Japanese text cannot be shown",
                     recipe.japanese.file, recipe.japanese.package, error.Message());
            continue;
        }
        AddMappedFont(atlas, FaceConfig(japanese, ConfigName(recipe.japanese).c_str(), true));
    }
    return true;
}

} // namespace

const ImWchar* UiFontGlyphRanges() {
    static const ImVector<ImWchar> ranges = [] {
        ImFontGlyphRangesBuilder builder;
        ImFontAtlas scratch;
        builder.AddRanges(scratch.GetGlyphRangesJapanese());
        builder.AddRanges(kExtraRanges);
        auto add = [&](std::string_view text) { builder.AddText(text.data(), text.data() + text.size()); };
        for (const auto& [key, texts] : GetLocaleTable()) {
            for (const std::string& text : texts.texts) add(text);
        }
        std::vector<std::string_view> optionTexts;
        for (const IConfigDef* definition : ConfigDefinitions) definition->CollectDisplayTexts(optionTexts);
        for (std::string_view text : optionTexts) add(text);
        for (const auto& [id, languages] : AchievementTextTable) {
            for (const auto& [language, text] : languages) {
                add(text.name);
                add(text.lockedText);
                add(text.unlockedText);
            }
        }
        // Line feeds and other controls are layout, not glyphs.
        for (ImWchar control = 1; control < 0x20; ++control) {
            builder.UsedChars[control >> 5] &= ~(1u << (control & 31));
        }
        ImVector<ImWchar> built;
        builder.BuildRanges(&built);
        return built;
    }();
    return ranges.Data;
}

ImFontAtlas* BuildUiFontAtlas() {
    const auto start = std::chrono::steady_clock::now();
    ImFontAtlas* atlas = IM_NEW(ImFontAtlas)();
    atlas->Flags |=
        ImFontAtlasFlags_NoBakedLines | ImFontAtlasFlags_NoMouseCursors | ImFontAtlasFlags_NoPowerOfTwoHeight;
    atlas->FontBuilderIO = DistanceFieldFontBuilder();
    if (!AddUiFonts(atlas)) {
        UseBuiltInFont(atlas);
        return atlas;
    }
    if (!atlas->Build()) {
        LogError(kLogName,
                 "The UI font atlas could not be built: its glyphs do not fit a {0}x{0} texture; the UI uses ImGui's "
                 "built-in Latin font",
                 kMaxFontAtlasSide);
        UseBuiltInFont(atlas);
        return atlas;
    }
    const auto milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    LogInfo(kLogName, "Built the UI font atlas: {} glyphs in {} fonts, {}x{} texels, in {:.0f} ms", GlyphCount(atlas),
            atlas->Fonts.Size, atlas->TexWidth, atlas->TexHeight, milliseconds);
    return atlas;
}

ImFont* FindUiFont(ImFontAtlas* atlas, const char* file, Error* error) {
    // The configurations name every font, built into the atlas or not.
    for (const ImFontConfig& config : atlas->ConfigData) {
        if (config.DstFont && std::strstr(config.Name, file)) return config.DstFont;
    }
    // Read here, not by ImGui, which would block on a FIFO and treats a
    // missing file as a programming error.
    std::string bytes;
    Error readError;
    if (!os::ReadRegularFile(file, kMaxFontFileBytes, bytes, &readError)) {
        if (readError.Code() != ENOENT) Error::Set(error, readError.Message());
        return nullptr;
    }
    if (bytes.empty()) return nullptr;
    Error damage;
    if (!CheckFontFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, &damage)) {
        Error::SetFmt(error, "{} is not a font file: {}", file, damage.Message());
        return nullptr;
    }
    // The atlas owns and frees the copy.
    void* data = IM_ALLOC(bytes.size());
    std::memcpy(data, bytes.data(), bytes.size());
    ImFontConfig config;
    std::snprintf(config.Name, sizeof config.Name, "%s", file);
    return atlas->AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), kUiFontSize, &config, UiFontGlyphRanges());
}

void SetUiFontFolders(std::vector<std::filesystem::path> folders) {
    std::lock_guard lock(gFolderMutex);
    gFontFolders = std::move(folders);
}
