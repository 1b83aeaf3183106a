/*
 * Frees the components' textures by calling each owner's release routine in turn.
 */
#include "ui/ui_components.h"

void ReleaseUiComponentTextures() {
    ReleaseOptionsMenuTextures();
    ReleaseButtonGuideTexture();
}
