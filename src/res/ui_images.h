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

// The installer wizard's background, 512 x 512 RGBA (the wizard shows its
// top 480 rows).
extern const EmbeddedBlob InstallerBackgroundImage;
// The maker's emblem of the installer's last page, 640 x 512 RGBA, the emblem
// within texels (71, 17) to (591, 499), transparent elsewhere.
extern const EmbeddedBlob InstallerLogoImage;
