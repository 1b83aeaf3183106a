// The option texts: for every setting the options menu lists, its name and
// description in each language, and for the enumerations it labels, each
// value's label and description. 57 constant tables, built before main in the
// order below, never changed, read only through the setting definitions' text
// operations (which fall back to English).
#pragma once

#include "locale/language.h"
#include "locale/option_enums.h"
#include "locale/option_text_types.h"

// Declares the tables from which the options menu takes its words; including this header creates
// none of them. Two shapes are used: an OptionTextMap holds one setting's own name and
// description, and an EnumValueTextMap<E> holds the labels for the values of one enumeration, so
// the compiler keeps tables of different enumerations apart. Settings that exist once per player
// have four tables, 1P to 4P, while value labels exist once per enumeration. The extern is needed
// on each line because a const at namespace scope is otherwise private to its source file.
extern const OptionTextMap LanguageOptionTexts;
extern const EnumValueTextMap<ELanguage> LanguageValueTexts;
// Stands beside the other language table, away from VoiceLanguageOptionTexts further down. A new
// voice language needs its label here and not in LanguageValueTexts, because ELanguage and
// EVoiceLanguage are separate types.
extern const EnumValueTextMap<EVoiceLanguage> VoiceLanguageValueTexts;
extern const OptionTextMap HintsOptionTexts;
extern const OptionTextMap AchievementNotificationsOptionTexts;
extern const OptionTextMap ConfirmationPromptOptionTexts;
extern const OptionTextMap ControllerIconsOptionTexts;
extern const EnumValueTextMap<EControllerIcons> ControllerIconsValueTexts;
extern const OptionTextMap HorizontalCamera1POptionTexts;
extern const OptionTextMap HorizontalCamera2POptionTexts;
extern const OptionTextMap HorizontalCamera3POptionTexts;
extern const OptionTextMap HorizontalCamera4POptionTexts;
// Labels go by enumeration, not by setting: the four HorizontalCamera tables have no value table
// each, so a label changed here changes for every setting that reads this table.
extern const EnumValueTextMap<ECameraRotationMode> CameraRotationModeValueTexts;
extern const OptionTextMap Vibration1POptionTexts;
extern const OptionTextMap Vibration2POptionTexts;
extern const OptionTextMap Vibration3POptionTexts;
extern const OptionTextMap Vibration4POptionTexts;
extern const OptionTextMap AllowBackgroundInputOptionTexts;
extern const OptionTextMap StickDeadzone1POptionTexts;
extern const OptionTextMap StickDeadzone2POptionTexts;
extern const OptionTextMap StickDeadzone3POptionTexts;
extern const OptionTextMap StickDeadzone4POptionTexts;
extern const OptionTextMap StickSensitivity1POptionTexts;
extern const OptionTextMap StickSensitivity2POptionTexts;
extern const OptionTextMap StickSensitivity3POptionTexts;
extern const OptionTextMap StickSensitivity4POptionTexts;
// The volume settings have no value table in this list, so only their names and descriptions need
// translating here.
extern const OptionTextMap MasterVolumeOptionTexts;
extern const OptionTextMap MusicVolumeOptionTexts;
extern const OptionTextMap EffectsVolumeOptionTexts;
extern const OptionTextMap VoicesVolumeOptionTexts;
extern const OptionTextMap CutsceneVolumeOptionTexts;
extern const OptionTextMap MusicAttenuationOptionTexts;
extern const OptionTextMap MuteOnFocusLostOptionTexts;
extern const OptionTextMap IdleVantorPowersMusicOptionTexts;
extern const OptionTextMap VantorPowerLEDSyncOptionTexts;
extern const OptionTextMap ControllerLEDBrightnessOptionTexts;
extern const OptionTextMap VoiceLanguageOptionTexts;
extern const OptionTextMap SubtitlesOptionTexts;
extern const OptionTextMap GraphicsAPIOptionTexts;
extern const EnumValueTextMap<EGraphicsAPI> GraphicsAPIValueTexts;
extern const OptionTextMap WindowSizeOptionTexts;
extern const OptionTextMap MonitorOptionTexts;
extern const OptionTextMap AspectRatioOptionTexts;
extern const EnumValueTextMap<EAspectRatio> AspectRatioValueTexts;
extern const OptionTextMap FMVAspectRatioOptionTexts;
extern const EnumValueTextMap<EFMVAspectRatio> FMVAspectRatioValueTexts;
extern const OptionTextMap ResolutionScaleOptionTexts;
extern const OptionTextMap FullscreenOptionTexts;
extern const OptionTextMap VSyncOptionTexts;
extern const OptionTextMap FPSOptionTexts;
extern const OptionTextMap CutsceneFramerateOptionTexts;
extern const EnumValueTextMap<ECutsceneFramerate> CutsceneFramerateValueTexts;
extern const OptionTextMap ShowFPSOptionTexts;
extern const OptionTextMap BrightnessOptionTexts;
extern const OptionTextMap BloomIntensityOptionTexts;
extern const OptionTextMap EnablePartnerIntroOptionTexts;
extern const OptionTextMap MaxHUDWidthOptionTexts;
