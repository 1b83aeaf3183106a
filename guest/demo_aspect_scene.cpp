#include "guest/demo_aspect_scene.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "d3d/device_state_entries.h"
#include "d3d/draw_entries.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/host_device.h"
#include "gpu/value_conversions.h"
#include "guest/demo_layout.h"
#include "guest/demo_texture_loading.h"
#include "guest/demo_textures.h"
#include "guest/guest_call_site.h"
#include "guest/stand_in.h"
#include "patches/movie_aspect.h"
#include "patches/picture_models.h"
#include "patches/thread_safety.h"
#include "patches/ui_text_scaling.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

namespace {

using namespace demo;

// The game's routines the scene calls (through the function table, so the
// host's hooks run where the game's would).
constexpr uint32_t kCameraWindowRoutine = 0x002DD1C0;   // cdecl (camera, window)
constexpr uint32_t kImmediateQuadRoutine = 0x002ECC80;  // cdecl (kind, vertices, count)
constexpr uint32_t kTextRoutine = 0x00281550;           // this-call (x, y, text, alignment)
constexpr uint32_t kSpriteBuildRoutine = 0x00323990;    // this-call on the batch
constexpr uint32_t kCentredSpriteRoutine = 0x00268FD0;  // cdecl (quad, centre, size)
constexpr uint32_t kImmediateQuadsRoutine = 0x0029CB50; // this-call, one argument
constexpr uint32_t kObjectDrawRoutine = 0x0001FE00;     // this-call on the object
constexpr uint32_t kFirstModelPass = 0x000261A0;        // cdecl (draw argument)
constexpr uint32_t kMenuDrawRoutine = 0x003065C0;       // cdecl ()
constexpr uint32_t kExemptRoutine = 0x0029A850;         // cdecl ()
constexpr uint32_t kVertexArrayRoutine = 0x002E1890;    // cdecl (vertices, count)
constexpr uint32_t kMovieQuadRoutine = 0x00024CF0;      // cdecl (x, y, scale x, scale y)
constexpr uint32_t kTexturedQuadRoutine = 0x003258A0;   // cdecl (eight f32)
constexpr uint32_t kScreenShaderRoutine = 0x002EC980;   // cdecl ()
constexpr uint32_t kScreenStatesRoutine = 0x002E8060;   // cdecl ()

constexpr uint32_t kSceneMagic = 0x4E435341; // "ASCN"
constexpr uint32_t kQuadListKind = 0;
constexpr uint32_t kQuadVertices = 4;
constexpr uint32_t kScreenVertexStride = 28;
constexpr uint32_t kArrayVertexStride = 36;

// The scene's block: the game's records at the offsets its routines use,
// each marked with kSceneMagic where the demo's routines look for it.
constexpr uint32_t kBlockSize = 0x1400;
constexpr uint32_t kCamera = 0x000;          // +0x68 window, +0x70 / +0x74 scales
constexpr uint32_t kWindow = 0x080;          // f32 width, height
constexpr uint32_t kScreenQuad = 0x0A0;      // four screen vertices the scene draws
constexpr uint32_t kText = 0x200;            // the text object
constexpr uint32_t kTextMagic = 0x5A0;       // ... its mark
constexpr uint32_t kTextColour = 0x5A4;      // ... its glyphs' colour
constexpr uint32_t kTextGlyphQuad = 0x100;   // ... the glyph quad it prepares
constexpr uint32_t kCounterString = 0x7C0;   // 16 bytes
constexpr uint32_t kScoreString = 0x7D0;     // 16 bytes
constexpr uint32_t kBatch = 0x800;           // the sprite batch
constexpr uint32_t kBatchMagic = 0xA0;       // ... its mark
constexpr uint32_t kBatchCentres = 0xB0;     // ... its sprites' centres
constexpr uint32_t kBatchVertices = 0x900;   // its quads
constexpr uint32_t kCentredQuad = 0xA60;     // the sprite laid about its centre
constexpr uint32_t kCentredCentre = 0xAD0;   // ... and that centre
constexpr uint32_t kPictureObject = 0xB00;   // the drawn picture-model object
constexpr uint32_t kObjectDrawArg = 0x50;    // ... its draw argument (the demo's own field)
constexpr uint32_t kObjectMagic = 0x58;      // ... its mark
constexpr uint32_t kModelRecord = 0xB60;     // its model record
constexpr uint32_t kAtNameList = 0xC00;      // the model's name list
constexpr uint32_t kAtPartName = 0xCF0;      // the part's name
constexpr uint32_t kDrawArg = 0xD00;         // the draw argument
constexpr uint32_t kDrawArgMagic = 0x10;     // ... its mark
constexpr uint32_t kDrawArgColour = 0x14;    // ... the model's colour
constexpr uint32_t kDrawArgPlace = 0x1C;     // ... where it stands: f32 x, y (its mesh is about 0)
constexpr uint32_t kAtMesh = 0xD20;          // the mesh
constexpr uint32_t kAtMeshData = 0xD80;      // its radius and positions
constexpr uint32_t kAtPositions = 0xDA0;     // four positions of three f32
constexpr uint32_t kImmediateObject = 0xE00; // the immediate quads' object
constexpr uint32_t kImmediateDrawer = 0xE40; // its first drawer: a quad at +0
constexpr uint32_t kDrawerMagic = 0x70;      // ... its mark
constexpr uint32_t kMenuVertices = 0xF00;    // four 36-byte vertices
constexpr uint32_t kExemptVertices = 0xFA0;  // four 36-byte vertices
constexpr uint32_t kState = 0x1040;          // the scene's own words:
constexpr uint32_t kStatePanel = 0x00;       // ... the panel the menu draw draws
constexpr uint32_t kStateExemptPanel = 0x04; // ... the panel drawn inside the exempt routine
constexpr uint32_t kStateMagic = 0x08;
constexpr uint32_t kStateDrawn = 0x0C;   // ... frames drawn
constexpr uint32_t kStateTexture = 0x10; // ... the movie texture
constexpr uint32_t kStateFlags = 0x14;   // ... the configuration's flags
constexpr uint32_t kMovieCamera = 0x1080;
constexpr uint32_t kMovieRaster = 0x1100;
constexpr uint32_t kMoviePlayer = 0x1140; // +0x44 ... the corners, +0xC4 / +0xC8 the frame
constexpr uint32_t kMoviePlayerMagic = 0xD0;
constexpr uint32_t kMoviePlayerTexture = 0xD4;
constexpr uint32_t kMovieQuad = 0x1240;
constexpr uint32_t kTexturedQuad = 0x12C0; // the texel-fix quad's eight arguments' source

constexpr uint32_t kMovieFormatCode = 0x06; // A8R8G8B8, swizzled
constexpr uint32_t kFlatDimensionality = 2;
constexpr uint32_t kXboxAddressClamp = 3, kXboxFilterPoint = 1;
constexpr uint32_t kStageWordColourOp = 12;
constexpr uint32_t kOpSelectArg1 = 2, kArgCurrent = 1, kArgTexture = 2;
constexpr std::array<uint32_t, 9> kSelectTexture = {kOpSelectArg1, kArgCurrent, kArgTexture, kArgCurrent, kOpSelectArg1,
                                                    kArgCurrent,   kArgTexture, kArgCurrent, kArgCurrent};

float F(const uint8_t* base, uint32_t address) {
    return GuestLoad<float>(base, address);
}
void SetF(uint8_t* base, uint32_t address, float value) {
    GuestStore<float>(base, address, value);
}
uint32_t W(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}
void SetW(uint8_t* base, uint32_t address, uint32_t value) {
    GuestStore<uint32_t>(base, address, value);
}
bool Marked(const uint8_t* base, uint32_t record, uint32_t markOffset) {
    return record != 0 && W(base, record + markOffset) == kSceneMagic;
}
uint32_t Block(const uint8_t* base) {
    return W(base, kAspectSceneWord);
}
uint32_t Cdecl(X86Context& ctx, uint8_t* base, uint32_t address, std::initializer_list<uint32_t> args) {
    return CallGuestFromGuest(ctx, base, address, args, GuestConvention::Cdecl);
}
// A this-call on `object`; ecx is the caller's again afterwards.
uint32_t ThisCall(X86Context& ctx, uint8_t* base, uint32_t address, uint32_t object,
                  std::initializer_list<uint32_t> args) {
    const uint32_t saved = ctx.ecx;
    ctx.ecx = object;
    const uint32_t result = CallGuestFromGuest(ctx, base, address, args, GuestConvention::Stdcall);
    ctx.ecx = saved;
    return result;
}

// Four screen vertices (x, y, z 0, rhw 1, colour, u, v) of a rectangle,
// clockwise from the top left, at `quad`.
void WriteScreenQuad(uint8_t* base, uint32_t quad, float left, float top, float right, float bottom, uint32_t colour,
                     const float uv[8] = nullptr) {
    const float xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
    for (uint32_t i = 0; i < kQuadVertices; ++i) {
        const uint32_t v = quad + kScreenVertexStride * i;
        SetF(base, v, xs[i]);
        SetF(base, v + 4, ys[i]);
        SetF(base, v + 8, 0.0f);
        SetF(base, v + 12, 1.0f);
        SetW(base, v + 16, 0xFF000000u | colour);
        SetF(base, v + 20, uv ? uv[2 * i] : 0.0f);
        SetF(base, v + 24, uv ? uv[2 * i + 1] : 0.0f);
    }
}

// The quad at `quad` through the game's immediate quad draw.
void DrawQuad(X86Context& ctx, uint8_t* base, uint32_t quad) {
    Cdecl(ctx, base, kImmediateQuadRoutine, {kQuadListKind, quad, kQuadVertices});
}

// A world point on the design screen through the camera's scales.
float ScreenX(const uint8_t* base, uint32_t block, float x) {
    return 320.0f + 320.0f * x * F(base, block + kCamera + 0x70);
}
float ScreenY(const uint8_t* base, uint32_t block, float y) {
    return 240.0f - 240.0f * y * F(base, block + kCamera + 0x74);
}

// ------------------------------------------------------------ set-up

void LayText(uint8_t* base, uint32_t block) {
    const uint32_t text = block + kText;
    SetF(base, text + ui_text::kScaleX, 1.0f);
    SetF(base, text + ui_text::kScaleY, 1.0f);
    SetF(base, text + ui_text::kSpacing, kGlyphSpacing);
    SetF(base, text + ui_text::kGlyphWidth, kGlyphWidth);
    SetF(base, text + ui_text::kGlyphHeight, kGlyphHeight);
    SetW(base, text + kTextMagic, kSceneMagic);
    std::memcpy(base + block + kScoreString, kScoreText, std::strlen(kScoreText) + 1);
}

void LaySprites(uint8_t* base, uint32_t block) {
    const uint32_t batch = block + kBatch;
    SetW(base, batch + 0x24, kSpriteCount);
    SetW(base, batch + 0x28, block + kBatchVertices);
    SetW(base, batch + kBatchMagic, kSceneMagic);
    for (uint32_t i = 0; i < kSpriteCount; ++i) {
        SetF(base, batch + kBatchCentres + 8 * i, kSpriteLeft + kSpriteStep * float(i) + kSpriteSide / 2);
        SetF(base, batch + kBatchCentres + 8 * i + 4, kSpriteTop + kSpriteSide / 2);
    }
    SetF(base, block + kCentredCentre, kCentredSpriteX);
    SetF(base, block + kCentredCentre + 4, kCentredSpriteY);
}

// The picture model: object kind 4 whose model's name 2 is the table's
// "demo_picture.xno" and whose part is "picture".
void LayPictureModel(uint8_t* base, uint32_t block) {
    namespace pm = picture_model;
    const uint32_t object = block + kPictureObject, model = block + kModelRecord, names = block + kAtNameList;
    SetW(base, object + pm::kKind, uint32_t(pm::kPictureKind));
    SetW(base, object + pm::kNameIndex, 2);
    SetW(base, object + pm::kModel, model);
    SetW(base, object + pm::kPartName, block + kAtPartName);
    SetW(base, object + pm::kPartNameLength, 7);
    SetW(base, object + kObjectDrawArg, block + kDrawArg);
    SetW(base, object + kObjectMagic, kSceneMagic);
    SetW(base, model + pm::kModelWord, 1);
    SetW(base, model + pm::kNameList, names);
    SetW(base, names + pm::kNameCount, 1);
    std::strcpy(reinterpret_cast<char*>(base + names + pm::kNameEntrySize * 2 + pm::kNameText), "demo_picture.xno");
    std::strcpy(reinterpret_cast<char*>(base + block + kAtPartName), "picture");
    const uint32_t arg = block + kDrawArg, mesh = block + kAtMesh;
    SetW(base, arg + kDrawArgMagic, kSceneMagic);
    SetW(base, arg + kDrawArgColour, kPictureColour);
    SetF(base, arg + kDrawArgPlace, kPictureX);
    SetF(base, arg + kDrawArgPlace + 4, kPictureY);
    SetW(base, arg + pm::kMesh, mesh);
    SetW(base, mesh + pm::kMeshVertexCount, 4);
    SetW(base, mesh + pm::kMeshKind, 1);
    SetW(base, mesh + pm::kMeshData, block + kAtMeshData);
    SetW(base, block + kAtMeshData + pm::kPositions, block + kAtPositions);
}

// The mesh as the game builds it before each draw: 1 x 1 about its own
// origin, flat in z (the draw places it).
void RebuildPictureMesh(uint8_t* base, uint32_t block) {
    const float h = kPictureSide / 2;
    const float xs[4] = {-h, h, h, -h};
    const float ys[4] = {h, h, -h, -h};
    for (uint32_t i = 0; i < 4; ++i) {
        SetF(base, block + kAtPositions + 12 * i, xs[i]);
        SetF(base, block + kAtPositions + 12 * i + 4, ys[i]);
        SetF(base, block + kAtPositions + 12 * i + 8, 1.0f);
    }
    SetF(base, block + kAtMeshData + picture_model::kRadius, h);
}

void LayImmediateQuads(uint8_t* base, uint32_t block) {
    const uint32_t object = block + kImmediateObject, drawer = block + kImmediateDrawer;
    SetW(base, object + 0x28, drawer);
    SetW(base, object + 0x30, 1);
    SetW(base, drawer + kDrawerMagic, kSceneMagic);
}

// A menu panel of four 36-byte vertices (x, y, z, colour), world x -4 ... 4.
void LayPanel(uint8_t* base, uint32_t vertices, float centreY, uint32_t colour) {
    const float xs[4] = {-kPanelHalfWidth, kPanelHalfWidth, kPanelHalfWidth, -kPanelHalfWidth};
    const float ys[4] = {centreY + kPanelHalfHeight, centreY + kPanelHalfHeight, centreY - kPanelHalfHeight,
                         centreY - kPanelHalfHeight};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t v = vertices + kArrayVertexStride * i;
        std::memset(base + v, 0, kArrayVertexStride);
        SetF(base, v, xs[i]);
        SetF(base, v + 4, ys[i]);
        SetF(base, v + 8, 1.0f);
        SetW(base, v + 12, colour);
    }
}

// The movie: a 1024 x 512 swizzled texture whose 640 x 480 frame shows eight
// stripes, the rest stale; the player records its frame size.
void LayMovie(X86Context& ctx, uint8_t* base, uint32_t block) {
    std::vector<uint32_t> texels(size_t(kMovieTextureWidth) * kMovieTextureHeight);
    for (uint32_t y = 0; y < kMovieTextureHeight; ++y) {
        for (uint32_t x = 0; x < kMovieTextureWidth; ++x) {
            const bool inFrame = x < kMovieWidth && y < kMovieHeight;
            const uint32_t colour = inFrame ? MovieStripeColour(y / (kMovieHeight / kMovieStripes)) : kMovieStaleColour;
            texels[SwizzledPosition(x, y, kMovieTextureWidth, kMovieTextureHeight)] = 0xFF000000u | colour;
        }
    }
    const uint32_t formatWord = kFlatDimensionality << 4 | kMovieFormatCode << 8 | 1u << 16;
    GuestTexture* texture = LoadDemoTexture(ctx, base, kMovieTextureWidth, kMovieTextureHeight, 1, kMovieFormatCode,
                                            formatWord, 0, reinterpret_cast<const uint8_t*>(texels.data()),
                                            static_cast<uint32_t>(texels.size() * sizeof(uint32_t)), true);
    if (!texture) {
        LogError("Demo", "The movie texture could not be made.");
        return;
    }
    const uint32_t player = block + kMoviePlayer;
    SetW(base, block + kState + kStateTexture, HostToGuest(texture));
    SetW(base, player + kMoviePlayerTexture, HostToGuest(texture));
    SetW(base, player + kMoviePlayerMagic, kSceneMagic);
    SetW(base, player + movie_aspect::kFrameWidth, kMovieWidth);
    SetW(base, player + movie_aspect::kFrameHeight, kMovieHeight);
    // The movie is drawn to the design screen: its camera's raster is 640 x 480.
    SetW(base, block + kMovieCamera + movie_aspect::kCameraRaster, block + kMovieRaster);
    SetW(base, block + kMovieRaster + movie_aspect::kRasterWidth, 640);
    SetW(base, block + kMovieRaster + movie_aspect::kRasterHeight, 480);
}

// ------------------------------------------------------------ drawing

void DrawWorld(X86Context& ctx, uint8_t* base, uint32_t block) {
    const float h = kSquareSide / 2;
    for (uint32_t i = 0; i < kWorldSquareCount; ++i) {
        const float x = float(kFirstWorldSquare + int32_t(i));
        WriteScreenQuad(base, block + kScreenQuad, ScreenX(base, block, x - h), ScreenY(base, block, kSquareRowY + h),
                        ScreenX(base, block, x + h), ScreenY(base, block, kSquareRowY - h), WorldSquareColour(i));
        DrawQuad(ctx, base, block + kScreenQuad);
    }
}

void DrawTexts(X86Context& ctx, uint8_t* base, uint32_t block) {
    const std::string counter = std::to_string(W(base, kFrameCounter));
    std::memcpy(base + block + kCounterString, counter.c_str(), counter.size() + 1);
    const uint32_t text = block + kText;
    SetW(base, text + kTextColour, kCounterColour);
    ThisCall(ctx, base, kTextRoutine, text,
             {std::bit_cast<uint32_t>(kCounterX), std::bit_cast<uint32_t>(kCounterY), block + kCounterString, 1});
    SetW(base, text + kTextColour, kScoreColour);
    ThisCall(ctx, base, kTextRoutine, text,
             {std::bit_cast<uint32_t>(kScoreX), std::bit_cast<uint32_t>(kScoreY), block + kScoreString, 0});
}

void DrawSprites(X86Context& ctx, uint8_t* base, uint32_t block) {
    ThisCall(ctx, base, kSpriteBuildRoutine, block + kBatch, {});
    for (uint32_t i = 0; i < kSpriteCount; ++i)
        DrawQuad(ctx, base, block + kBatchVertices + 4 * kScreenVertexStride * i);
    WriteScreenQuad(base, block + kCentredQuad, 0, 0, 0, 0, kCentredSpriteColour);
    Cdecl(ctx, base, kCentredSpriteRoutine,
          {block + kCentredQuad, block + kCentredCentre, std::bit_cast<uint32_t>(kSpriteSide)});
    DrawQuad(ctx, base, block + kCentredQuad);
}

void DrawImmediateQuads(X86Context& ctx, uint8_t* base, uint32_t block) {
    WriteScreenQuad(base, block + kImmediateDrawer, kImmediateLeft, kImmediateTop, kImmediateLeft + kImmediateSide,
                    kImmediateTop + kImmediateSide, kImmediateQuadColour);
    ThisCall(ctx, base, kImmediateQuadsRoutine, block + kImmediateObject, {W(base, block + kImmediateObject + 0x30)});
}

void DrawPictureModel(X86Context& ctx, uint8_t* base, uint32_t block) {
    RebuildPictureMesh(base, block);
    ThisCall(ctx, base, kObjectDrawRoutine, block + kPictureObject, {});
}

// A textured quad 64 units wide drawn 2 units off its place, as the game's
// scaled UI images are: the routine turns the offset into a texture shift.
void DrawTexelQuad(X86Context& ctx, uint8_t* base) {
    const auto w = [](float value) { return std::bit_cast<uint32_t>(value); };
    Cdecl(ctx, base, kTexturedQuadRoutine, {w(2), w(0), w(64), w(64), w(0), w(0), w(1), w(1)});
}

// The menu's panels in the game's menu mode: one through the menu 3D draw,
// one through it inside the exempt routine. The current transform maps the
// world as the camera does.
void DrawMenu(X86Context& ctx, uint8_t* base, uint32_t block) {
    std::memset(base + kCurrentTransform, 0, 64);
    SetF(base, kCurrentTransform, F(base, block + kCamera + 0x70));
    SetF(base, kCurrentTransform + 0x14, F(base, block + kCamera + 0x74));
    SetF(base, kCurrentTransform + 0x28, 1.0f);
    SetF(base, kCurrentTransform + 0x3C, 1.0f);
    LayPanel(base, block + kMenuVertices, kMenuPanelY, kMenuPanelColour);
    LayPanel(base, block + kExemptVertices, kExemptPanelY, kExemptPanelColour);
    SetW(base, block + kState + kStatePanel, block + kMenuVertices);
    Cdecl(ctx, base, kMenuDrawRoutine, {});
    SetW(base, block + kState + kStateExemptPanel, block + kExemptVertices);
    Cdecl(ctx, base, kExemptRoutine, {});
    SetW(base, block + kState + kStatePanel, 0);
    SetW(base, block + kState + kStateExemptPanel, 0);
}

// The movie through the movie quad draw, at the game's placement (0, 0, 1, 1)
// with the movie player and the movie's camera current.
void DrawMovie(X86Context& ctx, uint8_t* base, uint32_t block) {
    if (W(base, block + kState + kStateTexture) == 0) return;
    const uint32_t savedPlayer = W(base, demo::kMoviePlayerPointer), savedCamera = W(base, kCurrentCameraWord);
    SetW(base, demo::kMoviePlayerPointer, block + kMoviePlayer);
    SetW(base, kCurrentCameraWord, block + kMovieCamera);
    Cdecl(ctx, base, kMovieQuadRoutine, {0, 0, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(1.0f)});
    SetW(base, demo::kMoviePlayerPointer, savedPlayer);
    SetW(base, kCurrentCameraWord, savedCamera);
}

} // namespace

// ------------------------------------------------------------ the game's routines

// The object draw: a picture model of the scene goes to the first model pass.
void sub_0x0001FE00(X86Context& ctx, uint8_t* base) {
    if (Marked(base, ctx.ecx, kObjectMagic)) Cdecl(ctx, base, kFirstModelPass, {W(base, ctx.ecx + kObjectDrawArg)});
    RunStandIn(0x0001FE00, ctx, base);
}
TW_TRANSLATED_FUNCTION(0x0001FE00, sub_0x0001FE00)

// The movie quad draw: the movie player's texture over the placement (x, y
// in raster pixels, the scales of the 640 x 480 raster), with the player's
// corner texture coordinates.
void sub_0x00024CF0(X86Context& ctx, uint8_t* base) {
    const uint32_t player = W(base, demo::kMoviePlayerPointer);
    const uint32_t block = Block(base);
    if (block != 0 && Marked(base, player, kMoviePlayerMagic)) {
        using namespace movie_aspect;
        const float x = float(int32_t(GuestArg(ctx, base, 0))), y = float(int32_t(GuestArg(ctx, base, 1)));
        const float sx = std::bit_cast<float>(GuestArg(ctx, base, 2)),
                    sy = std::bit_cast<float>(GuestArg(ctx, base, 3));
        const uint32_t corners[4] = {kCornerTopLeft, kCornerTopRight, kCornerBottomRight, kCornerBottomLeft};
        float uv[8];
        for (uint32_t i = 0; i < 4; ++i) {
            uv[2 * i] = F(base, player + corners[i]);
            uv[2 * i + 1] = F(base, player + corners[i] + 4);
        }
        WriteScreenQuad(base, block + kMovieQuad, x, y, x + 640.0f * sx, y + 480.0f * sy, 0xFFFFFF, uv);
        Cdecl(ctx, base, kScreenShaderRoutine, {});
        Cdecl(ctx, base, kScreenStatesRoutine, {});
        CallGuestFromGuest(ctx, base, kSetTextureRoutine, {0, W(base, player + kMoviePlayerTexture)},
                           GuestConvention::Stdcall);
        if (uint32_t* stage = GuestTextureStageStates) {
            for (uint32_t word : {0u, 1u, 2u}) stage[word] = kXboxAddressClamp;
            stage[3] = stage[4] = kXboxFilterPoint;
            std::copy(kSelectTexture.begin(), kSelectTexture.end(), stage + kStageWordColourOp);
        }
        DrawVerticesUPImpl(xbox_primitive::kQuadList, kQuadVertices, base + block + kMovieQuad, kScreenVertexStride);
        CallGuestFromGuest(ctx, base, kSetTextureRoutine, {0, 0}, GuestConvention::Stdcall);
    }
    RunStandIn(0x00024CF0, ctx, base);
}
TW_TRANSLATED_FUNCTION(0x00024CF0, sub_0x00024CF0)

// The sprite laid about its centre: a square of the size given.
void sub_0x00268FD0(X86Context& ctx, uint8_t* base) {
    const uint32_t quad = GuestArg(ctx, base, 0), centre = GuestArg(ctx, base, 1);
    if (quad != 0 && centre != 0) {
        const float h = std::bit_cast<float>(GuestArg(ctx, base, 2)) / 2;
        const float cx = F(base, centre), cy = F(base, centre + 4);
        const float xs[4] = {cx - h, cx + h, cx + h, cx - h}, ys[4] = {cy - h, cy - h, cy + h, cy + h};
        for (uint32_t i = 0; i < 4; ++i) {
            SetF(base, quad + kScreenVertexStride * i, xs[i]);
            SetF(base, quad + kScreenVertexStride * i + 4, ys[i]);
        }
    }
    RunStandIn(0x00268FD0, ctx, base);
}
TW_TRANSLATED_FUNCTION(0x00268FD0, sub_0x00268FD0)

// The numeric text draw: each digit, ":" and "/" as a glyph quad laid out
// from the text's position and alignment, through the glyph transform
// compiled in here, then drawn; spaces are skipped.
void sub_0x00281550(X86Context& ctx, uint8_t* base) {
    const uint32_t text = ctx.ecx;
    const uint32_t string = GuestArg(ctx, base, 2);
    if (Marked(base, text, kTextMagic) && string != 0) {
        const float x = std::bit_cast<float>(GuestArg(ctx, base, 0)), y = std::bit_cast<float>(GuestArg(ctx, base, 1));
        const uint32_t alignment = GuestArg(ctx, base, 3);
        const char* chars = reinterpret_cast<const char*>(base + string);
        const size_t n = std::strlen(chars);
        const float gw = F(base, text + ui_text::kGlyphWidth) * F(base, text + ui_text::kScaleX);
        const float gh = F(base, text + ui_text::kGlyphHeight) * F(base, text + ui_text::kScaleY);
        const float spacing = F(base, text + ui_text::kSpacing);
        const float w = float(n) * gw + (float(n) - 1) * spacing;
        const float left = x - (alignment == 1 ? w / 2 : alignment == 2 ? w : 0.0f);
        const uint32_t quad = text + kTextGlyphQuad;
        for (size_t i = 0; i < n; ++i) {
            const char c = chars[i];
            if (!((c >= '0' && c <= '9') || c == ':' || c == '/')) continue;
            const float gx = left + float(i) * (gw + spacing);
            WriteScreenQuad(base, quad, gx, y, gx + gw, y + gh, W(base, text + kTextColour));
            TransformTextGlyph(base + quad);
            const uint32_t saved = ctx.ecx;
            DrawQuad(ctx, base, quad);
            ctx.ecx = saved;
        }
    }
    RunStandIn(0x00281550, ctx, base);
}
TW_TRANSLATED_FUNCTION(0x00281550, sub_0x00281550)

// The routine exempt from the menu stretch: the scene's exempt panel through
// the menu 3D draw.
void sub_0x0029A850(X86Context& ctx, uint8_t* base) {
    const uint32_t block = Block(base);
    if (block != 0 && W(base, block + kState + kStateExemptPanel) != 0) {
        const uint32_t saved = W(base, block + kState + kStatePanel);
        SetW(base, block + kState + kStatePanel, W(base, block + kState + kStateExemptPanel));
        Cdecl(ctx, base, kMenuDrawRoutine, {});
        SetW(base, block + kState + kStatePanel, saved);
    }
    RunStandIn(0x0029A850, ctx, base);
}
TW_TRANSLATED_FUNCTION(0x0029A850, sub_0x0029A850)

// The first immediate-quad drawer: its quad through the immediate quad draw.
void sub_0x0029DEC0(X86Context& ctx, uint8_t* base) {
    if (Marked(base, ctx.ecx, kDrawerMagic)) {
        const uint32_t saved = ctx.ecx;
        DrawQuad(ctx, base, ctx.ecx);
        ctx.ecx = saved;
    }
    RunStandIn(0x0029DEC0, ctx, base);
}
TW_TRANSLATED_FUNCTION(0x0029DEC0, sub_0x0029DEC0)

// The model draw: the mesh's four positions, placed where the model stands,
// through the scene's camera, in the model's colour.
void sub_0x0029EB20(X86Context& ctx, uint8_t* base) {
    const uint32_t arg = GuestArg(ctx, base, 0), block = Block(base);
    const bool marked = block != 0 && Marked(base, arg, kDrawArgMagic);
    const uint32_t mesh = marked ? W(base, arg + picture_model::kMesh) : 0;
    const uint32_t data = mesh ? W(base, mesh + picture_model::kMeshData) : 0;
    if (const uint32_t positions = data ? W(base, data + picture_model::kPositions) : 0; positions != 0) {
        const float px = F(base, arg + kDrawArgPlace), py = F(base, arg + kDrawArgPlace + 4);
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        for (uint32_t i = 0; i < 4; ++i) {
            const float sx = ScreenX(base, block, px + F(base, positions + 12 * i));
            const float sy = ScreenY(base, block, py + F(base, positions + 12 * i + 4));
            left = std::min(left, sx), right = std::max(right, sx);
            top = std::min(top, sy), bottom = std::max(bottom, sy);
        }
        WriteScreenQuad(base, block + kScreenQuad, left, top, right, bottom, W(base, arg + kDrawArgColour));
        DrawQuad(ctx, base, block + kScreenQuad);
    }
    RunStandIn(0x0029EB20, ctx, base);
}
TW_TRANSLATED_FUNCTION(0x0029EB20, sub_0x0029EB20)

// The vertex array draw: the scene's 36-byte vertices through the current
// transform, as a screen quad in the first vertex's colour.
void sub_0x002E1890(X86Context& ctx, uint8_t* base) {
    const uint32_t vertices = GuestArg(ctx, base, 0), count = GuestArg(ctx, base, 1), block = Block(base);
    if (block != 0 && count == kQuadVertices && vertices >= block && vertices < block + kBlockSize) {
        const float m11 = F(base, kCurrentTransform), m22 = F(base, kCurrentTransform + 0x14);
        const float m41 = F(base, kCurrentTransform + 0x30), m42 = F(base, kCurrentTransform + 0x34);
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t v = vertices + kArrayVertexStride * i;
            const float sx = 320.0f + 320.0f * (F(base, v) * m11 + m41);
            const float sy = 240.0f - 240.0f * (F(base, v + 4) * m22 + m42);
            left = std::min(left, sx), right = std::max(right, sx);
            top = std::min(top, sy), bottom = std::max(bottom, sy);
        }
        WriteScreenQuad(base, block + kScreenQuad, left, top, right, bottom, W(base, vertices + 12));
        DrawQuad(ctx, base, block + kScreenQuad);
    }
    RunStandIn(0x002E1890, ctx, base);
}
TW_TRANSLATED_FUNCTION(0x002E1890, sub_0x002E1890)

// The menu 3D draw: the panel the scene names through the vertex array draw.
void sub_0x003065C0(X86Context& ctx, uint8_t* base) {
    const uint32_t block = Block(base);
    if (block != 0) {
        if (const uint32_t panel = W(base, block + kState + kStatePanel); panel != 0)
            Cdecl(ctx, base, kVertexArrayRoutine, {panel, kQuadVertices});
    }
    RunStandIn(0x003065C0, ctx, base);
}
TW_TRANSLATED_FUNCTION(0x003065C0, sub_0x003065C0)

// The sprite batch build: a quad of the batch's side about each centre.
void sub_0x00323990(X86Context& ctx, uint8_t* base) {
    const uint32_t batch = ctx.ecx;
    if (Marked(base, batch, kBatchMagic)) {
        const uint32_t vertices = W(base, batch + 0x28);
        const uint32_t count = W(base, batch + 0x24);
        const float h = kSpriteSide / 2;
        for (uint32_t i = 0; i < count; ++i) {
            const float cx = F(base, batch + kBatchCentres + 8 * i), cy = F(base, batch + kBatchCentres + 8 * i + 4);
            WriteScreenQuad(base, vertices + 4 * kScreenVertexStride * i, cx - h, cy - h, cx + h, cy + h,
                            kSpriteColour);
        }
    }
    RunStandIn(0x00323990, ctx, base);
}
TW_TRANSLATED_FUNCTION(0x00323990, sub_0x00323990)

// ------------------------------------------------------------ the scene

void StartDemoAspectScene(X86Context& ctx, uint8_t* base, uint32_t flags) {
    if (!(flags & (kConfigFlagAspectScene | kConfigFlagAspectMenu | kConfigFlagAspectMovie))) return;
    if (!HostDevice) return;
    auto* memory = static_cast<uint8_t*>(GuestHeap::Alloc(kBlockSize));
    if (!memory) {
        LogError("Demo", "No memory for the aspect scene.");
        return;
    }
    std::memset(memory, 0, kBlockSize);
    const uint32_t block = HostToGuest(memory);
    SetW(base, block + kState + kStateMagic, kSceneMagic);
    SetW(base, block + kState + kStateFlags, flags);
    // The game's data the scene's camera reads (the immediate quad draw's
    // primitive types are the demo drawing's).
    SetF(base, kProjectionConstant, kProjectionK);
    // The camera's view window through the game's routine, which leaves the
    // scales the projection is built from.
    SetF(base, block + kWindow, kViewWindowWidth);
    SetF(base, block + kWindow + 4, kViewWindowHeight);
    Cdecl(ctx, base, kCameraWindowRoutine, {block + kCamera, block + kWindow});
    LayText(base, block);
    LaySprites(base, block);
    LayPictureModel(base, block);
    LayImmediateQuads(base, block);
    if (flags & kConfigFlagAspectMovie) LayMovie(ctx, base, block);
    // The menus: the game mode word the per-frame hook mirrors.
    if (flags & kConfigFlagAspectMenu) GuestStore<int32_t>(base, kGameMode, -1);
    SetW(base, kAspectSceneWord, block);
    LogInfo("Demo", "Aspect scene set up: view scales {:.4f} x {:.4f}", F(base, block + kCamera + 0x70),
            F(base, block + kCamera + 0x74));
}

void DrawDemoAspectScene(X86Context& ctx, uint8_t* base) {
    const uint32_t block = Block(base);
    if (block == 0) return;
    const uint32_t flags = W(base, block + kState + kStateFlags);
    WriteScreenQuad(base, block + kScreenQuad, 0, 0, 640, 480, kAspectBackdrop);
    DrawQuad(ctx, base, block + kScreenQuad);
    if (flags & kConfigFlagAspectMovie) {
        DrawMovie(ctx, base, block);
    } else if (flags & kConfigFlagAspectMenu) {
        DrawMenu(ctx, base, block);
    } else {
        DrawWorld(ctx, base, block);
        DrawPictureModel(ctx, base, block);
        DrawImmediateQuads(ctx, base, block);
        DrawSprites(ctx, base, block);
        DrawTexts(ctx, base, block);
        DrawTexelQuad(ctx, base);
    }
    const uint32_t drawn = W(base, block + kState + kStateDrawn) + 1;
    SetW(base, block + kState + kStateDrawn, drawn);
    if (drawn == 1) LogInfo("Demo", "Aspect scene drawn");
}

void StopDemoAspectScene(X86Context& ctx, uint8_t* base) {
    const uint32_t block = Block(base);
    if (block == 0) return;
    if (const uint32_t texture = W(base, block + kState + kStateTexture); texture != 0) {
        FreeDemoTextureData(GuestToHost<GuestTexture>(texture));
        const uint32_t savedEsi = ctx.esi;
        ctx.esi = texture;
        ReleaseResourceRecord(ctx);
        ctx.esi = savedEsi;
    }
    SetW(base, kAspectSceneWord, 0);
    GuestHeap::Free(base + block);
}
