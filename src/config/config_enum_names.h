// The name tables of the enumerated settings and key bindings: the names
// config.toml uses for their values. Built before the first definition and
// never changed.
#pragma once

#include "config/config_enums.h"
#include "config/enum_name_table.h"

extern const EnumNameTable<ELanguage> LanguageNames;
extern const EnumNameTable<ECameraRotationMode> CameraRotationModeNames;
extern const EnumNameTable<EControllerIcons> ControllerIconsNames;
extern const EnumNameTable<EPadButton> PadButtonNames;
extern const EnumNameTable<SDL3Scancode> ScancodeNames;
extern const EnumNameTable<EVoiceLanguage> VoiceLanguageNames;
extern const EnumNameTable<EGraphicsAPI> GraphicsAPINames;
extern const EnumNameTable<EWindowState> WindowStateNames;
extern const EnumNameTable<EAspectRatio> AspectRatioNames;
extern const EnumNameTable<ETripleBuffering> TripleBufferingNames;
extern const EnumNameTable<EFMVAspectRatio> FMVAspectRatioNames;
extern const EnumNameTable<ECutsceneFramerate> CutsceneFramerateNames;
