// The demo game's aspect scene (written with --aspect-scene, --aspect-menu or
// --aspect-movie): what the game draws that the host fits to images wider or
// narrower than 4:3, drawn over everything else on a dark backdrop, every
// element a flat-coloured screen quad on the 640x480 design screen drawn
// through the game's immediate quad draw (0x2ECC80).
//
// The world: a camera whose view window goes through the game's camera
// routine (0x2DD1C0), its projection built from the scales that routine
// leaves (+0x70, +0x74), and a row of unit squares 0.8 wide at x = -5 ... 5.
// The 2D content: the frame counter as a numeric text at (320, 41), centred,
// and a score at (600, 200) through the numeric text routine (0x281550), a
// sprite batch built by 0x323990, a sprite laid about its centre by 0x268FD0,
// and an immediate quad through 0x29CB50. A picture model (the table's
// "demo_picture.xno", part "picture", x 1.6), its four-vertex mesh rebuilt
// before each draw, drawn by the object draw (0x1FE00) through the first
// model pass (0x261A0), which draws it with the model draw (0x29EB20). A
// textured quad with a 2-pixel offset goes through 0x3258A0.
//
// The menu (--aspect-menu, the game mode word -1): a panel as wide as the
// world's 4:3 view drawn through the menu 3D draw (0x3065C0) and the vertex
// array draw (0x2E1890), and another inside the exempt routine 0x29A850.
//
// The movie (--aspect-movie): a 640x480 frame of eight horizontal stripes in
// a 1024x512 swizzled texture (the texels past the frame in kMovieStaleColour)
// drawn by the movie quad draw (0x24CF0) with the movie player at 0x541808.
//
// The routines the demo gives these addresses act on the scene's own data
// only (marked by kSceneMagic), and are recorded like the stand-ins they
// share the addresses with, so the patch tests still script them.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

namespace demo {

// The scene's colours (0xRRGGBB).
constexpr uint32_t kAspectBackdrop = 0x101010;
constexpr uint32_t kWorldSquareCount = 11; // x = -5 ... 5
constexpr int32_t kFirstWorldSquare = -5;
constexpr uint32_t WorldSquareColour(uint32_t i) {
    return (0x40u + 0x10u * i) << 16 | 0xC000u | (0x20u + 0x08u * i);
}
constexpr uint32_t kCounterColour = 0xF0F0F0;
constexpr uint32_t kScoreColour = 0xF0D020;
constexpr uint32_t kSpriteColour = 0x30E0E0;
constexpr uint32_t kCentredSpriteColour = 0xE030E0;
constexpr uint32_t kImmediateQuadColour = 0x8080FF;
constexpr uint32_t kPictureColour = 0xFF6040;
constexpr uint32_t kMenuPanelColour = 0x4080F0;
constexpr uint32_t kExemptPanelColour = 0xF08040;

// The camera's view window and the game's projection constant: scales
// K / 8 = 0.25 and K / 6 = 1/3, so the 4:3 view spans x -4 ... 4 and
// y -3 ... 3 world units; a point maps to the design screen at
// (320 + 320 x sx, 240 - 240 y sy).
constexpr float kViewWindowWidth = 8.0f, kViewWindowHeight = 6.0f;
constexpr float kProjectionK = 2.0f;
// The squares' row: centres at y 1.2, sides 0.8.
constexpr float kSquareRowY = 1.2f, kSquareSide = 0.8f;
// The picture model: built 1 x 1 about its origin, standing at (-2.5, -1.2).
constexpr float kPictureX = -2.5f, kPictureY = -1.2f, kPictureSide = 1.0f;
// The texts: glyphs 10 x 20 design units, 2 apart.
constexpr float kGlyphWidth = 10.0f, kGlyphHeight = 20.0f, kGlyphSpacing = 2.0f;
constexpr float kCounterX = 320.0f, kCounterY = 41.0f;
constexpr float kScoreX = 600.0f, kScoreY = 200.0f;
constexpr const char* kScoreText = "12345";
// The sprites: a batch of three 30 x 30 quads from (100, 420), 50 apart,
// and one laid about (300, 435) with size 30.
constexpr float kSpriteSide = 30.0f, kSpriteLeft = 100.0f, kSpriteTop = 420.0f, kSpriteStep = 50.0f;
constexpr uint32_t kSpriteCount = 3;
constexpr float kCentredSpriteX = 300.0f, kCentredSpriteY = 435.0f;
// The immediate quad: 40 x 40 design units at (300, 300).
constexpr float kImmediateLeft = 300.0f, kImmediateTop = 300.0f, kImmediateSide = 40.0f;
// The menu panels: world x -4 ... 4 (the 4:3 view's width); y -0.5 ... 0.5
// and, inside the exempt routine, -2.5 ... -1.5.
constexpr float kPanelHalfWidth = 4.0f;
constexpr float kMenuPanelY = 0.0f, kExemptPanelY = -2.0f, kPanelHalfHeight = 0.5f;

// The movie: the frame, its texture, its stripes and what lies past it.
constexpr uint32_t kMovieWidth = 640, kMovieHeight = 480;
constexpr uint32_t kMovieTextureWidth = 1024, kMovieTextureHeight = 512;
constexpr uint32_t kMovieStripes = 8;
constexpr uint32_t MovieStripeColour(uint32_t i) {
    return (0x20u + 0x1Cu * i) << 16 | (0xE0u - 0x18u * i) << 8 | (i % 2 ? 0xF0u : 0x30u);
}
constexpr uint32_t kMovieStaleColour = 0xFF00FF;

} // namespace demo

// Sets the scene up when the demo was written with it (`flags` the
// configuration's): its block, the camera through 0x2DD1C0, the game data
// its routines read, the movie texture; the game mode word -1 for the menu.
// Logs "[Demo] Aspect scene set up". Game-loop thread, device up.
void StartDemoAspectScene(X86Context& ctx, uint8_t* base, uint32_t flags);
// Draws the scene over the frame; logs "[Demo] Aspect scene drawn" after the
// first. Nothing without the scene.
void DrawDemoAspectScene(X86Context& ctx, uint8_t* base);
// Releases the movie texture and frees the block.
void StopDemoAspectScene(X86Context& ctx, uint8_t* base);
