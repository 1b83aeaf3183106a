// Every setting of the program, and loading and saving config.toml.
//
// Each setting is one global definition, `Config::<Key>`, built before main
// with its default, in the order of config.toml. Code that needs a setting
// reads its `Value` (on the thread that changes it, or before other threads
// run) or `ReadValue()` (on any other thread); generic code walks
// ConfigDefinitions through IConfigDef.
#pragma once

#include <cmath>

#include "config/config_def.h"

// SDL's "centred" window position: the default of WindowX and WindowY. A
// position of this value or'ed with a display index centres on that display.
constexpr int kWindowPositionCentred = 0x2FFF0000;

namespace Config {

// Installs the change callbacks (first call only), then reads config.toml:
// a missing file is created with the current values; a file that does not
// parse is reported ("Failed to parse configuration: ...") and changes
// nothing; otherwise every definition reads its value from it. Main
// thread, once at start-up, before anything reads a setting.
void Load();

// Writes every setting that is not omitted to config.toml. The file is
// replaced whole or not at all: a failure logs "Failed to write
// configuration." and leaves the old file as it was. Any thread; saves
// from several threads run one after the other.
void Save();

// Puts the change callbacks on the settings that act on the running
// program as soon as they change. Called by the first Load.
void CreateCallbacks();

// The value of a float setting for arithmetic: its value, or its default when
// the value is not finite. The file may hold nan or inf (they are kept and
// written back as given), but no size, volume, scale or intensity can be
// worked out from them. Every reader that computes with a float setting takes
// it through here. Any thread.
inline float FiniteValue(const ConfigDef<float>& def) {
    const float value = def.ReadValue();
    return std::isfinite(value) ? value : def.DefaultValue;
}

// [System]
extern ConfigDef<ELanguage> Language;
extern ConfigDef<EVoiceLanguage> VoiceLanguage;
extern ConfigDef<bool> Subtitles;
extern ConfigDef<bool> Hints;
extern ConfigDef<bool> AchievementNotifications;
extern ConfigDef<bool> ConfirmationPrompt;
extern ConfigDef<bool> EnablePartnerIntro;
extern ConfigDef<bool> ShowConsole;

// [Input]
extern ConfigDef<ECameraRotationMode> HorizontalCamera1P;
extern ConfigDef<ECameraRotationMode> HorizontalCamera2P;
extern ConfigDef<ECameraRotationMode> HorizontalCamera3P;
extern ConfigDef<ECameraRotationMode> HorizontalCamera4P;
extern ConfigDef<bool> Vibration1P;
extern ConfigDef<bool> Vibration2P;
extern ConfigDef<bool> Vibration3P;
extern ConfigDef<bool> Vibration4P;
extern ConfigDef<bool> AllowBackgroundInput;
extern ConfigDef<EControllerIcons> ControllerIcons;
extern ConfigDef<bool> VantorPowerLEDSync;
extern ConfigDef<float> ControllerLEDBrightness;
extern ConfigDef<float> StickDeadzone1P;
extern ConfigDef<float> StickDeadzone2P;
extern ConfigDef<float> StickDeadzone3P;
extern ConfigDef<float> StickDeadzone4P;
extern ConfigDef<float> StickSensitivity1P;
extern ConfigDef<float> StickSensitivity2P;
extern ConfigDef<float> StickSensitivity3P;
extern ConfigDef<float> StickSensitivity4P;

// [Bindings]
extern ConfigDef<SDL3Scancode> Key_A;
extern ConfigDef<SDL3Scancode> Key_B;
extern ConfigDef<SDL3Scancode> Key_X;
extern ConfigDef<SDL3Scancode> Key_Y;
extern ConfigDef<SDL3Scancode> Key_DPadUp;
extern ConfigDef<SDL3Scancode> Key_DPadDown;
extern ConfigDef<SDL3Scancode> Key_DPadLeft;
extern ConfigDef<SDL3Scancode> Key_DPadRight;
extern ConfigDef<SDL3Scancode> Key_Start;
extern ConfigDef<SDL3Scancode> Key_Back;
extern ConfigDef<SDL3Scancode> Key_LeftTrigger;
extern ConfigDef<SDL3Scancode> Key_RightTrigger;
extern ConfigDef<SDL3Scancode> Key_LeftBumper;
extern ConfigDef<SDL3Scancode> Key_RightBumper;
extern ConfigDef<SDL3Scancode> Key_LeftThumb;
extern ConfigDef<SDL3Scancode> Key_RightThumb;
extern ConfigDef<SDL3Scancode> Key_LeftStickUp;
extern ConfigDef<SDL3Scancode> Key_LeftStickDown;
extern ConfigDef<SDL3Scancode> Key_LeftStickLeft;
extern ConfigDef<SDL3Scancode> Key_LeftStickRight;
extern ConfigDef<SDL3Scancode> Key_RightStickUp;
extern ConfigDef<SDL3Scancode> Key_RightStickDown;
extern ConfigDef<SDL3Scancode> Key_RightStickLeft;
extern ConfigDef<SDL3Scancode> Key_RightStickRight;

// [Bindings1P]
extern ConfigDef<EPadButton> Pad1P_A;
extern ConfigDef<EPadButton> Pad1P_B;
extern ConfigDef<EPadButton> Pad1P_X;
extern ConfigDef<EPadButton> Pad1P_Y;
extern ConfigDef<EPadButton> Pad1P_LeftTrigger;
extern ConfigDef<EPadButton> Pad1P_RightTrigger;
extern ConfigDef<EPadButton> Pad1P_Start;
extern ConfigDef<EPadButton> Pad1P_Back;
extern ConfigDef<EPadButton> Pad1P_DPadUp;
extern ConfigDef<EPadButton> Pad1P_DPadDown;
extern ConfigDef<EPadButton> Pad1P_DPadLeft;
extern ConfigDef<EPadButton> Pad1P_DPadRight;
extern ConfigDef<EPadButton> Pad1P_White;
extern ConfigDef<EPadButton> Pad1P_Black;
extern ConfigDef<EPadButton> Pad1P_LeftThumb;
extern ConfigDef<EPadButton> Pad1P_RightThumb;

// [Bindings2P]
extern ConfigDef<EPadButton> Pad2P_A;
extern ConfigDef<EPadButton> Pad2P_B;
extern ConfigDef<EPadButton> Pad2P_X;
extern ConfigDef<EPadButton> Pad2P_Y;
extern ConfigDef<EPadButton> Pad2P_LeftTrigger;
extern ConfigDef<EPadButton> Pad2P_RightTrigger;
extern ConfigDef<EPadButton> Pad2P_Start;
extern ConfigDef<EPadButton> Pad2P_Back;
extern ConfigDef<EPadButton> Pad2P_DPadUp;
extern ConfigDef<EPadButton> Pad2P_DPadDown;
extern ConfigDef<EPadButton> Pad2P_DPadLeft;
extern ConfigDef<EPadButton> Pad2P_DPadRight;
extern ConfigDef<EPadButton> Pad2P_White;
extern ConfigDef<EPadButton> Pad2P_Black;
extern ConfigDef<EPadButton> Pad2P_LeftThumb;
extern ConfigDef<EPadButton> Pad2P_RightThumb;

// [Bindings3P]
extern ConfigDef<EPadButton> Pad3P_A;
extern ConfigDef<EPadButton> Pad3P_B;
extern ConfigDef<EPadButton> Pad3P_X;
extern ConfigDef<EPadButton> Pad3P_Y;
extern ConfigDef<EPadButton> Pad3P_LeftTrigger;
extern ConfigDef<EPadButton> Pad3P_RightTrigger;
extern ConfigDef<EPadButton> Pad3P_Start;
extern ConfigDef<EPadButton> Pad3P_Back;
extern ConfigDef<EPadButton> Pad3P_DPadUp;
extern ConfigDef<EPadButton> Pad3P_DPadDown;
extern ConfigDef<EPadButton> Pad3P_DPadLeft;
extern ConfigDef<EPadButton> Pad3P_DPadRight;
extern ConfigDef<EPadButton> Pad3P_White;
extern ConfigDef<EPadButton> Pad3P_Black;
extern ConfigDef<EPadButton> Pad3P_LeftThumb;
extern ConfigDef<EPadButton> Pad3P_RightThumb;

// [Bindings4P]
extern ConfigDef<EPadButton> Pad4P_A;
extern ConfigDef<EPadButton> Pad4P_B;
extern ConfigDef<EPadButton> Pad4P_X;
extern ConfigDef<EPadButton> Pad4P_Y;
extern ConfigDef<EPadButton> Pad4P_LeftTrigger;
extern ConfigDef<EPadButton> Pad4P_RightTrigger;
extern ConfigDef<EPadButton> Pad4P_Start;
extern ConfigDef<EPadButton> Pad4P_Back;
extern ConfigDef<EPadButton> Pad4P_DPadUp;
extern ConfigDef<EPadButton> Pad4P_DPadDown;
extern ConfigDef<EPadButton> Pad4P_DPadLeft;
extern ConfigDef<EPadButton> Pad4P_DPadRight;
extern ConfigDef<EPadButton> Pad4P_White;
extern ConfigDef<EPadButton> Pad4P_Black;
extern ConfigDef<EPadButton> Pad4P_LeftThumb;
extern ConfigDef<EPadButton> Pad4P_RightThumb;

// [Audio]
extern ConfigDef<float> MasterVolume;
extern ConfigDef<float> MusicVolume;
extern ConfigDef<float> EffectsVolume;
extern ConfigDef<float> VoicesVolume;
extern ConfigDef<float> CutsceneVolume;
extern ConfigDef<bool> MuteOnFocusLost;
extern ConfigDef<bool> IdleVantorPowersMusic;
extern ConfigDef<bool> MusicAttenuation;

// [Video]
extern ConfigDef<std::string> GraphicsDevice;
extern ConfigDef<int> WindowX;
extern ConfigDef<int> WindowY;
extern ConfigDef<int> WindowWidth;
extern ConfigDef<int> WindowHeight;
extern ConfigDef<EWindowState> WindowState;
extern ConfigDef<int> Monitor;
extern ConfigDef<bool> Fullscreen;
extern ConfigDef<EAspectRatio> AspectRatio;
extern ConfigDef<int> WindowSize;
extern ConfigDef<float> ResolutionScale;
extern ConfigDef<EFMVAspectRatio> FMVAspectRatio;
extern ConfigDef<float> MaxHUDWidth;
extern ConfigDef<bool> VSync;
extern ConfigDef<ETripleBuffering> TripleBuffering;
extern ConfigDef<int> FPS;
extern ConfigDef<ECutsceneFramerate> CutsceneFramerate;
extern ConfigDef<float> Brightness;
extern ConfigDef<float> BloomIntensity;
extern ConfigDef<unsigned int> AnisotropicFiltering;
extern ConfigDef<EGraphicsAPI> GraphicsAPI;
extern ConfigDef<bool> ShowFPS;
extern ConfigDef<float> ProfilerFontScale;
extern ConfigDef<unsigned int> MaxFrameLatency;

// [Codes]
extern ConfigDef<bool, kConfigHidden> QuickBoot;
extern ConfigDef<bool, kConfigHidden> InfiniteLives;
extern ConfigDef<bool, kConfigHidden> AllStagesUnlocked;
extern ConfigDef<bool, kConfigHidden> UseOfficialTitleOnTitleBar;
extern ConfigDef<bool, kConfigHidden> EasyCaldrisUnlock;
extern ConfigDef<bool, kConfigHidden> InfiniteAmmo;
extern ConfigDef<bool, kConfigHidden> FillVantorControlGaugeOnInput;
extern ConfigDef<bool, kConfigHidden> FillVantorBlastGaugeOnInput;
extern ConfigDef<bool, kConfigHidden> VacuumAnyEnemy;
extern ConfigDef<bool, kConfigHidden> VacuumGivePointsOnFireSuck;
extern ConfigDef<bool, kConfigHidden> XboxEarlyTargetBehavior;
extern ConfigDef<bool, kConfigHidden> HoldLTForceJumpDash;
extern ConfigDef<bool, kConfigHidden> OstrelMod;
extern ConfigDef<bool, kConfigHidden> OstrelModOriginalExpertRingDropBehavior;
extern ConfigDef<bool, kConfigHidden> OstrelOriginalElecCodeEnemySpeed;
extern ConfigDef<bool, kConfigHidden> ExtendedMultiplayer;
extern ConfigDef<unsigned int, kConfigHidden> ExtendedMultiplayerPlayerCount;
extern ConfigDef<int, kConfigHidden> ExtendedMultiplayerP1CharId;
extern ConfigDef<int, kConfigHidden> ExtendedMultiplayerP2CharId;
extern ConfigDef<int, kConfigHidden> ExtendedMultiplayerP3CharId;
extern ConfigDef<int, kConfigHidden> ExtendedMultiplayerP4CharId;
extern ConfigDef<bool, kConfigHidden> PlayAsBattleCharacters;
extern ConfigDef<bool, kConfigHidden> CorvaneAndroidsNoEmbeddedWeapons;
extern ConfigDef<bool, kConfigHidden> SelectModeExpertStages;
extern ConfigDef<bool, kConfigHidden> SelectModeEnableCaldrisSkorrelSlots;
extern ConfigDef<bool, kConfigHidden> SkipLoadingAnyEvents;
extern ConfigDef<bool, kConfigHidden> SingleFrameInvulnRecovery;
extern ConfigDef<bool, kConfigHidden> AllPartnersCanHomingAttack;

// [Update]
extern ConfigDef<bool> CheckForUpdates;
extern ConfigDef<long long> LastChecked;
} // namespace Config
