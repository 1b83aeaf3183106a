#include "ui/ui_components.h"

#include "base/error.h"
#include "base/log.h"
#include "gpu/texture_loader.h"
#include "res/ui_images.h"
#include "ui/background_animation.h"
#include "ui/embedded_texture.h"

namespace {

// The options menu's images loaded so far.
HostTexturePtr BannerTexture;
HostTexturePtr PanelTexture;

HostTexturePtr LoadMenuImage(const EmbeddedBlob& blob, const char* name) {
    Error error;
    HostTexturePtr texture = LoadEmbeddedTexture(blob, &error);
    if (!texture) LogError("OptionsMenu", "The {} image is not shown: {}", name, error.Message());
    return texture;
}

} // namespace

bool OptionsMenu::IsOpen = false;

void OptionsMenu::Init() {
    BannerTexture = LoadMenuImage(OptionsBannerImage, "banner");
    PanelTexture = LoadMenuImage(OptionsPanelImage, "panel");
    // The flames are in the banner atlas, the streaks in the panel atlas.
    BackgroundFlameTexture = BannerTexture.get();
    BackgroundStreakTexture = PanelTexture.get();
}

void OptionsMenu::Draw(X86Context*) {
}

void ReleaseUiComponentTextures() {
    BackgroundFlameTexture = nullptr;
    BackgroundStreakTexture = nullptr;
    BannerTexture.reset();
    PanelTexture.reset();
    ReleaseButtonGuideTexture();
}
