// The UI images drawn at build time by tools/make_ui_images.cpp, as
// zstd-compressed PNG files (see DecodeEmbeddedImage).
#pragma once

#include "res/embedded_image.h"

// The program's emblem, 128 x 128 RGBA: the game window's icon.
extern const EmbeddedBlob GameIconImage;
// The button guide's icon sheet, 114 x 120 RGBA: three styles of the face
// buttons in 35x30 cells (see ui/button_guide.h for the layout).
extern const EmbeddedBlob ButtonIconsImage;
// The options menu's banner atlas, 512 x 512 RGBA: the banner (x 0-147,
// y 0-448) and a flipbook of 16 flames in the top-right 128 x 128.
extern const EmbeddedBlob OptionsBannerImage;
// The options menu's panel atlas, 512 x 512 RGBA: the panel (x 0-274,
// y 247-511) and two light strips (x 437-459, y 17-503; x 464-486, y 121-503).
extern const EmbeddedBlob OptionsPanelImage;

// The arrows, 48 x 48 RGBA in four 24 x 24 cells: left and right on the top
// row, up and down on the bottom row, each clear of its cell's edges.
extern const EmbeddedBlob ArrowImage;

// The options menu's background, 512 x 512 RGBA, opaque; the menu shows its
// top 480 rows over the whole display.
extern const EmbeddedBlob OptionsBackgroundImage;
// The options menu's category icons, 165 x 494 RGBA: per row (83 texels
// apart from y 0.5; 0 System, 1 Input and gamepads, 2 Audio, 3 Video,
// 4 unused, 5 keyboard) an 81-texel icon at x 0.5 and its selected form at
// x 83.5, each with a texel of clear gutter round it.
extern const EmbeddedBlob CategoryIconsImage;
// The options menu's preview gauge, 128 x 128 RGBA: the fill band (rows
// 98-107), the top strip (1-4) and the lower strip (15-20) across the width,
// the left cap (x 5-52, y 22-55) and the right cap (x 79-127, y 56-88).
extern const EmbeddedBlob GaugeImage;
// The installer wizard's background, 512 x 512 RGBA (the wizard shows its
// top 480 rows).
extern const EmbeddedBlob InstallerBackgroundImage;
// The maker's emblem of the installer's last page, 640 x 512 RGBA, the emblem
// within texels (71, 17) to (591, 499), transparent elsewhere.
extern const EmbeddedBlob InstallerLogoImage;

// The split-screen HUD's images (ExtendedMultiplayerHud's texture slots 1-7):
// counter A's icon, 40 x 40 RGBA (a gold coin, opaque to 3 texels from the
// edge, its centre (1.0, 0.93, 0.55));
extern const EmbeddedBlob MpCounterIconImage;
// the character icon for values outside 1..6, 40 x 40 RGBA;
extern const EmbeddedBlob MpCharacterIconImage;
// the character icons of values 1..6, 252 x 42 RGBA, six 42 x 42 icons;
extern const EmbeddedBlob MpCharacterIconsImage;
// the digit font, 64 x 64 RGBA: 16 x 18 cells four to a row, the digits 0-9,
// a colon, a slash; white ink on transparent texels;
extern const EmbeddedBlob MpDigitFontImage;
// the two top gauges' parts, 128 x 128 RGBA: bar segment (texels 0-44, rows
// 1-21, a frame round a clear middle), fill band (0-82, rows 23-35, white),
// end caps (46-54, 56-64), emblems (84-127, rows 0-48 and 50-98);
extern const EmbeddedBlob MpGaugeImage;
// the shared counters' emblem, 64 x 128 RGBA (a white shield);
extern const EmbeddedBlob MpCounterEmblemImage;
// the wide gauge panel's parts, 128 x 128 RGBA.
extern const EmbeddedBlob MpGaugePanelImage;

// The achievement icons, 128 x 128 RGBA: a medal per achievement 1 to 17
// (its id on a face of its own hue; 17 gold with a ring of stars) and the
// default one (a grey medal with a question mark) for any other id.
extern const EmbeddedBlob AchievementIcon1Image;
extern const EmbeddedBlob AchievementIcon2Image;
extern const EmbeddedBlob AchievementIcon3Image;
extern const EmbeddedBlob AchievementIcon4Image;
extern const EmbeddedBlob AchievementIcon5Image;
extern const EmbeddedBlob AchievementIcon6Image;
extern const EmbeddedBlob AchievementIcon7Image;
extern const EmbeddedBlob AchievementIcon8Image;
extern const EmbeddedBlob AchievementIcon9Image;
extern const EmbeddedBlob AchievementIcon10Image;
extern const EmbeddedBlob AchievementIcon11Image;
extern const EmbeddedBlob AchievementIcon12Image;
extern const EmbeddedBlob AchievementIcon13Image;
extern const EmbeddedBlob AchievementIcon14Image;
extern const EmbeddedBlob AchievementIcon15Image;
extern const EmbeddedBlob AchievementIcon16Image;
extern const EmbeddedBlob AchievementIcon17Image;
extern const EmbeddedBlob AchievementIconDefaultImage;

// The achievement menu's images: the backdrop, 512 x 256 RGB (drawn over the
// whole window);
extern const EmbeddedBlob AchievementBackgroundImage;
// the frame pieces, 512 x 370 RGBA: a side bar at texels (505, 0) to
// (511, 325) and the top strip at (0, 329) to (512, 339), clear elsewhere;
extern const EmbeddedBlob AchievementFrameImage;
// the titles, 350 x 350 RGBA: the word for the list in each language's
// region (x, y, width, height): English and Japanese (79, 0, 187, 58),
// German (123, 119, 104, 57), French (129, 186, 95, 41), Spanish
// (127, 242, 96, 55), Italian (121, 300, 114, 50); clear elsewhere.
extern const EmbeddedBlob AchievementTitlesImage;
