// The switch of the running game's voice language, which the options menu
// asks for when the player confirms a changed VoiceLanguage.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

class IConfigDef;

// The game's data and routines of the voice-archive reload.
constexpr uint32_t kVoiceStopRoutine = 0x0025C750;
constexpr uint32_t kVoiceArchiveLanguageWord = 0x0054DD8C;
constexpr uint32_t kVoiceArchivePathEnglish = 0x0051DDA0; // u32: the path's address
constexpr uint32_t kVoiceArchivePathJapanese = 0x0051DD9C;
constexpr uint32_t kVoiceArchiveOpenRoutine = 0x00328980;
constexpr uint32_t kVoiceArchivePollRoutine = 0x00328420;
constexpr uint32_t kArchiveServiceRoutine = 0x0032AB90;
constexpr uint32_t kArchiveYieldRoutine = 0x0032F6E0;
constexpr uint32_t kVoiceLanguageInUseWord = 0x0051DD80; // written last
// Polls of the reload before it is given up (then a warning).
constexpr int kVoiceArchivePollLimit = 5000;

// Switches the running game to the VoiceLanguage value: returns at once
// unless `definition` is VoiceLanguage. Stops the voices, writes the
// language, opens the language's voice archive and polls it until it is
// read (at most 5000 polls, then one warning), then writes the language the
// game's voices use. Every game call runs on a fresh register record from
// `context` (the calling guest thread's), at stack positions below its esp;
// synchronous. Game thread, inside the UI frame.
void ApplyVoiceLanguage(X86Context& context, const IConfigDef* definition);
