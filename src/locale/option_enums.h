// The setting enumerations whose values the options menu labels in every
// language. They live beside the option texts, which are keyed by them; the
// configuration holds settings of these types. Numbers are part of the
// config.toml format and of every reader of the settings: never renumber.
#pragma once

#include <cstdint>

// Language of the game's voices. Japanese is 0 here, not 2 as in ELanguage.
enum class EVoiceLanguage : uint32_t {
    Japanese = 0,
    English = 1,
};

// Direction in which a player's camera turns left and right.
enum class ECameraRotationMode : uint32_t {
    Normal = 0,
    Reverse = 1,
};

// Which controller's button pictures the game shows.
enum class EControllerIcons : uint32_t {
    Auto = 0,
    Xbox = 1,
    PlayStation2 = 2,
    Gamecube = 3,
};

// Aspect ratio of the game image.
enum class EAspectRatio : uint32_t {
    Auto = 0,
    Ratio4x3 = 1,
    Ratio16x9 = 2,
    Ratio16x10 = 3,
    Ratio5x4 = 4,
    Ratio21x9 = 5,
};

// How full-motion video is fitted to the output.
enum class EFMVAspectRatio : uint32_t {
    Stretched = 0, // stretched over the whole output
    Fit = 1,       // the video's own aspect ratio, with black borders
    Fill = 2,      // the video's own aspect ratio, cropped and zoomed to cover the output
};

// Frame rate of the cutscenes the game renders in real time.
enum class ECutsceneFramerate : uint32_t {
    Original = 0, // 30 frames per second
    Unlocked = 1,
};

// Rendering back end.
enum class EGraphicsAPI : uint32_t {
    Auto = 0,
    D3D12 = 1,
    Vulkan = 2,
};
