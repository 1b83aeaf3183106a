// The option-text tables. They are defined in the order they must be built
// (one pass during static initialisation, destroyed in reverse at exit); the
// stick tables of players 2 to 4 are copies of the player-1 table and follow
// it. Within a table the languages are listed English, Japanese, German,
// French, Spanish, Italian. Only English is filled in so far: every lookup
// in another language falls back to it.
#include "locale/option_texts.h"

namespace {

constexpr ELanguage En = ELanguage::English;

} // namespace

const OptionTextMap LanguageOptionTexts = {
    {En, {"Language", "Change the language used for text."}},
};

// Each language named in its own script; English alone, so every interface
// language shows these labels.
const EnumValueTextMap<ELanguage> LanguageValueTexts = {
    {En,
     {
         {ELanguage::English, {"ENGLISH", ""}},
         {ELanguage::Japanese, {"日本語", ""}},
         {ELanguage::German, {"DEUTSCH", ""}},
         {ELanguage::French, {"FRANÇAIS", ""}},
         {ELanguage::Spanish, {"ESPAÑOL", ""}},
         {ELanguage::Italian, {"ITALIANO", ""}},
     }},
};

const EnumValueTextMap<EVoiceLanguage> VoiceLanguageValueTexts = {
    {En,
     {
         {EVoiceLanguage::English, {"ENGLISH", ""}},
         {EVoiceLanguage::Japanese, {"JAPANESE", ""}},
     }},
};

const OptionTextMap HintsOptionTexts = {
    {En, {"Hints", "Show hints during gameplay."}},
};

const OptionTextMap AchievementNotificationsOptionTexts = {
    {En,
     {"Achievement Notifications",
      "Show notifications for unlocking achievements. Achievements will still be rewarded with notifications "
      "disabled."}},
};

const OptionTextMap ConfirmationPromptOptionTexts = {
    {En,
     {"Confirmation Prompts",
      "Shows confirmation prompts when loading a save file, exiting to the menu, restarting, and in other similar "
      "situations. Disabling this option replicates the behavior of the GameCube version."}},
};

const OptionTextMap ControllerIconsOptionTexts = {
    {En, {"Controller Icons", "Change the icons to match your controller."}},
};

const EnumValueTextMap<EControllerIcons> ControllerIconsValueTexts = {
    {En,
     {
         {EControllerIcons::Auto,
          {"AUTO", "The game will determine which icons to use based on the current input device."}},
         {EControllerIcons::Xbox, {"XBOX", ""}},
         {EControllerIcons::PlayStation2, {"PS2", ""}},
         {EControllerIcons::Gamecube, {"GAMECUBE", ""}},
     }},
};

const OptionTextMap HorizontalCamera1POptionTexts = {
    {En, {"1P Horizontal Camera", "Change how the camera moves left and right."}},
};

const OptionTextMap HorizontalCamera2POptionTexts = {
    {En, {"2P Horizontal Camera", "Change how the camera moves left and right."}},
};

const OptionTextMap HorizontalCamera3POptionTexts = {
    {En, {"3P Horizontal Camera", "Change how the camera moves left and right."}},
};

const OptionTextMap HorizontalCamera4POptionTexts = {
    {En, {"4P Horizontal Camera", "Change how the camera moves left and right."}},
};

// Shared by the four HorizontalCamera settings.
const EnumValueTextMap<ECameraRotationMode> CameraRotationModeValueTexts = {
    {En,
     {
         {ECameraRotationMode::Normal, {"NORMAL", ""}},
         {ECameraRotationMode::Reverse, {"REVERSE", ""}},
     }},
};

const OptionTextMap Vibration1POptionTexts = {
    {En, {"1P Vibration", "Toggle controller vibration."}},
};

const OptionTextMap Vibration2POptionTexts = {
    {En, {"2P Vibration", "Toggle controller vibration."}},
};

const OptionTextMap Vibration3POptionTexts = {
    {En, {"3P Vibration", "Toggle controller vibration."}},
};

const OptionTextMap Vibration4POptionTexts = {
    {En, {"4P Vibration", "Toggle controller vibration."}},
};

const OptionTextMap AllowBackgroundInputOptionTexts = {
    {En, {"Allow Background Input", "Allow controller input while the game window is unfocused."}},
};

// The stick settings are shown on one controller port's page at a time, so
// their names carry no player number: ports 2 to 4 copy port 1.
const OptionTextMap StickDeadzone1POptionTexts = {
    {En, {"Stick Deadzone", "Adjust analog deadzone."}},
};
const OptionTextMap StickDeadzone2POptionTexts = StickDeadzone1POptionTexts;
const OptionTextMap StickDeadzone3POptionTexts = StickDeadzone1POptionTexts;
const OptionTextMap StickDeadzone4POptionTexts = StickDeadzone1POptionTexts;

const OptionTextMap StickSensitivity1POptionTexts = {
    {En, {"Stick Sensitivity", "Adjust analog sensitivity."}},
};
const OptionTextMap StickSensitivity2POptionTexts = StickSensitivity1POptionTexts;
const OptionTextMap StickSensitivity3POptionTexts = StickSensitivity1POptionTexts;
const OptionTextMap StickSensitivity4POptionTexts = StickSensitivity1POptionTexts;

const OptionTextMap MasterVolumeOptionTexts = {
    {En, {"Master Volume", "Adjust the overall volume."}},
};

const OptionTextMap MusicVolumeOptionTexts = {
    {En, {"Music Volume", "Adjust the volume for music."}},
};

const OptionTextMap EffectsVolumeOptionTexts = {
    {En, {"Effects Volume", "Adjust the volume for sound effects."}},
};

const OptionTextMap VoicesVolumeOptionTexts = {
    {En, {"Voices Volume", "Adjust the volume for voices."}},
};

const OptionTextMap CutsceneVolumeOptionTexts = {
    {En, {"Cutscene Volume", "Adjust the volume for cutscenes."}},
};

const OptionTextMap MusicAttenuationOptionTexts = {
    {En, {"Music Attenuation", "Fade out the game's music when external media is playing."}},
};

const OptionTextMap MuteOnFocusLostOptionTexts = {
    {En, {"Mute on Focus Lost", "Mute the game's audio when the window is not in focus."}},
};

const OptionTextMap IdleVantorPowersMusicOptionTexts = {
    {En,
     {"Vantor Power Music",
      "Play the theme when either vantor gauge is full. 'OFF' will continue to play the stage music instead."}},
};

const OptionTextMap VantorPowerLEDSyncOptionTexts = {
    {En, {"Vantor Power LED Sync", "Sync controller LED color with the active Vantor Power."}},
};

const OptionTextMap ControllerLEDBrightnessOptionTexts = {
    {En, {"Controller LED Brightness", "LED brightness for compatible controllers."}},
};

const OptionTextMap VoiceLanguageOptionTexts = {
    {En, {"Voice Language", "Change the spoken language."}},
};

const OptionTextMap SubtitlesOptionTexts = {
    {En, {"Subtitles", "Show subtitles during dialogue."}},
};

const OptionTextMap GraphicsAPIOptionTexts = {
    {En,
     {"Rendering Backend",
      "Set graphics API used for rendering. Only change this if you experience visual issues."}},
};

const EnumValueTextMap<EGraphicsAPI> GraphicsAPIValueTexts = {
    {En,
     {
         {EGraphicsAPI::Auto, {"AUTO", "Render using recommended backend."}},
         {EGraphicsAPI::D3D12, {"D3D12", "Render using Direct3D 12."}},
         {EGraphicsAPI::Vulkan, {"VULKAN", "Render using Vulkan."}},
     }},
};

const OptionTextMap WindowSizeOptionTexts = {
    {En, {"Resolution", "Adjust the resolution of the game in windowed mode."}},
};

const OptionTextMap MonitorOptionTexts = {
    {En, {"Monitor", "Change which monitor to display the game on."}},
};

const OptionTextMap AspectRatioOptionTexts = {
    {En, {"Aspect Ratio", "Change the aspect ratio."}},
};

const EnumValueTextMap<EAspectRatio> AspectRatioValueTexts = {
    {En,
     {
         {EAspectRatio::Auto, {"AUTO", "Dynamically adjusts the aspect ratio to the window size."}},
         {EAspectRatio::Ratio4x3, {"4:3 (Original)", "The game's original aspect ratio."}},
         {EAspectRatio::Ratio16x9, {"16:9", "Force a 16:9 aspect ratio."}},
         {EAspectRatio::Ratio16x10, {"16:10", "Force a 16:10 aspect ratio."}},
         {EAspectRatio::Ratio5x4, {"5:4", "Force a 5:4 aspect ratio."}},
         {EAspectRatio::Ratio21x9, {"21:9", "Force a 21:9 aspect ratio."}},
     }},
};

const OptionTextMap FMVAspectRatioOptionTexts = {
    {En, {"FMV Aspect Ratio", "Change how full motion videos (pre-rendered cutscenes) fit the display."}},
};

const EnumValueTextMap<EFMVAspectRatio> FMVAspectRatioValueTexts = {
    {En,
     {
         {EFMVAspectRatio::Stretched, {"STRETCHED", "The video is stretched to fill the display."}},
         {EFMVAspectRatio::Fit, {"FIT", "The video keeps its original aspect ratio with black borders."}},
         {EFMVAspectRatio::Fill, {"FILL", "The video is cropped and zoomed in with its original aspect ratio."}},
     }},
};

const OptionTextMap ResolutionScaleOptionTexts = {
    {En, {"Resolution Scale", "Adjust the internal resolution of the game."}},
};

const OptionTextMap FullscreenOptionTexts = {
    {En, {"Fullscreen", "Toggle between borderless fullscreen or windowed mode."}},
};

const OptionTextMap VSyncOptionTexts = {
    {En, {"V-Sync", "Synchronize the game to the refresh rate of the display to prevent screen tearing."}},
};

const OptionTextMap FPSOptionTexts = {
    {En,
     {"FPS",
      "Set the max frame rate the game can run at. WARNING: this may introduce glitches at frame rates higher "
      "than 60 FPS."}},
};

const OptionTextMap CutsceneFramerateOptionTexts = {
    {En, {"Cutscene Framerate", "Set the frame rate of in-game cutscenes."}},
};

const EnumValueTextMap<ECutsceneFramerate> CutsceneFramerateValueTexts = {
    {En,
     {
         {ECutsceneFramerate::Original, {"ORIGINAL", "In-game cutscenes run at 30 FPS."}},
         {ECutsceneFramerate::Unlocked, {"UNLOCKED", "In-game cutscenes run at target framerate."}},
     }},
};

const OptionTextMap ShowFPSOptionTexts = {
    {En, {"Show FPS", "Shows the framerate counter."}},
};

const OptionTextMap BrightnessOptionTexts = {
    {En, {"Brightness", "Adjust the brightness level."}},
};

const OptionTextMap BloomIntensityOptionTexts = {
    {En, {"Bloom Intensity", "Adjust the intensity of the bloom effect."}},
};

const OptionTextMap EnablePartnerIntroOptionTexts = {
    {En, {"Partner Intro", "Show intro when meeting new partners."}},
};

const OptionTextMap MaxHUDWidthOptionTexts = {
    {En, {"HUD Width", "Constrain HUD to a chosen aspect ratio. Primarily for ultrawide monitors."}},
};
