// The stand-in game routines: every game routine that a host hook runs and
// the demo does not implement itself. The hooks that call them are listed
// beside each; where the game routine's convention is not fixed by its hook,
// the one given here is the stand-in's own.
#include "guest/demo_layout.h"
#include "guest/stand_in.h"
#include "runtime/translated_routines.h"

namespace {

constexpr GuestConvention kCdecl = GuestConvention::Cdecl;
constexpr GuestConvention kStdcall = GuestConvention::Stdcall;

// Ascending by address.
constexpr StandInRoutine kRoutines[] = {
    // The extended multiplayer's per-player slots drop a held object's weak
    // reference through this, and uses through 0x12350 (this-calls on the
    // reference-count record); ApplyEarlyTargetBehavior releases the previous
    // target through 0x12350 too (fresh).
    {0x00012070, "weak reference release", 0, kStdcall, false, 0},
    {0x00012350, "use release", 0, kStdcall, false, 0},
    // DrawFixedQuadScaled runs this this-call with the object's quad squeezed.
    {0x00019730, "fixed quad draw", 0, kStdcall, false, 0},
    // PatchStageSoundBank loads the extra bank through this (this-call on the
    // loader object with the name and 0; eax the bank, 0 when none).
    {0x0001A330, "sound bank load", 2, kStdcall, true, 0},
    // SkipOnceFlag returns at once while the skip flag is set, else runs this.
    {0x0001E5A0, "routine skipped once after the movie overlay", 3, kStdcall, false, 0},
    // AdjustScreenCoordForAspect runs this with its fifth argument moved.
    {0x0001E930, "screen coordinate routine", 5, kCdecl, false, 0},
    // SelectPictureModelScale runs this this-call with the model's scale selected.
    {0x0001FE00, "object draw", 0, kStdcall, false, 0},
    // FireCutsceneKeysAcrossFrames snaps the frame at esp+12, then runs this.
    {0x00023950, "cutscene key firing", 3, kCdecl, false, 0},
    // ApplyMovieAspectRatio runs this with the movie quad's placement fitted.
    {0x00024CF0, "movie quad draw", 4, kCdecl, false, 0},
    // RunOncePerFrameForObject runs this unless the object ran in this frame's other numbered call.
    {0x00027250, "routine run once a frame per object", 2, kCdecl, true, 0},
    // MpApplyObjectOwner has this make a held pair for the owner into its out words.
    {0x0002E0E0, "held pair for a player", 3, kCdecl, false, 0},
    // The interface-cue capture stores the object this returns.
    {0x00055A80, "sound-system creation", 0, kCdecl, true, demo::kSoundSystemObject},
    // ApplyVoiceLanguageHook runs this, then writes the configured language.
    {0x00055BE0, "voice-language set-up", 0, kCdecl, false, 0},
    // MpRepeatForTrackedPlayers runs this once per pending player.
    {0x00058050, "action for a player", 1, kCdecl, false, 0},
    // RefreshMovieOverlayColours runs this with the colours refreshed and CoordCentreFlag set.
    {0x00059430, "movie overlay routine", 0, kCdecl, false, 0},
    // The thread-safety patches run these inside their locks and guards; the
    // member functions among them (ecx = the object) remove their stack
    // arguments. The constructor's script returns the object it made.
    {0x00059AE0, "routine keeping field +0x28", 0, kStdcall, true, 0},
    {0x00059BB0, "routine with the update-thread mark", 0, kCdecl, true, 0},
    // The confirmation-skip wrappers run the pause menu's confirmation states.
    {0x0005A750, "restart confirmation state", 0, kStdcall, false, 0},
    // The demo's own (demo_pause_menu.cpp); a test's script replaces it.
    {0x0005A7B0, "quit confirmation state", 0, kStdcall, false, 0},
    // ApplyVacuumPointsCode awards the points through this.
    {0x0005C4D0, "points award", 2, kCdecl, false, 0},
    // The player tick slots' companion hooks run these after their slot work
    // (this-calls; the player object at [ecx+4]).
    {0x0006D700, "player slot activation", 0, kStdcall, false, 0},
    // ForgetHeldState runs this, then forgets the object's hold record.
    {0x00075390, "end of a held state", 0, kStdcall, false, 0},
    // HoldStateForOneTick runs this after it may have held the state change back.
    {0x00075B70, "state change", 1, kStdcall, false, 0},
    {0x00076A70, "player slot release", 0, kStdcall, false, 0},
    {0x00076B20, "player slot time", 1, kStdcall, false, 0},
    {0x00076DE0, "player slot selection", 0, kStdcall, false, 0},
    // ClampMoveStepInNestedUpdate keeps the body's velocity around this.
    {0x00076FD0, "move step", 0, kStdcall, false, 0},
    // RecordObjectSample records its arguments, then runs this.
    {0x0007EED0, "object sample", 6, kCdecl, false, 0},
    // RotateTowardsForTiltedPlayer runs this (its result, out, only a script sets).
    {0x0007FA10, "rotation toward a vector", 2, kCdecl, false, 0},
    // The targeting routines, run with CurrentTargetingObject set.
    {0x0007FB30, "targeting routine", 1, kCdecl, false, 0},
    // RunWithDeltaFlag and RunWithNestedUpdateCounter run these with their flag.
    {0x00080BA0, "player update with delta capture", 0, kCdecl, true, 0},
    // ProbeSideWalls calls this by address for its four side tests; the results go to its record.
    {0x00082AD0, "segment test", 7, kCdecl, false, 0},
    {0x00087760, "nested player update", 0, kCdecl, true, 0},
    // ScopeCharacterColourSlot runs this this-call with the character set.
    {0x0008D1B0, "character effect scope", 0, kCdecl, false, 0},
    // The player-slot hooks record what these did.
    {0x0008E690, "player creation", 4, kStdcall, true, 0},
    {0x0008E9A0, "end of a player creation", 0, kStdcall, true, 0},
    {0x000908C0, "targeting routine of a member", 0, kStdcall, false, 0},
    // ApplyGaugeFillCodes runs these after 0x98570 (this-calls).
    {0x00091530, "fifth gauge routine", 0, kStdcall, false, 0},
    // MpCallWithPlayerOverride runs the per-player variant with the override
    // instead of the routine itself (this-calls with two arguments).
    {0x00091D30, "per-player variant", 2, kStdcall, true, 0},
    {0x00091F90, "routine with a player variant", 2, kStdcall, true, 0},
    // The motion-swap wrappers run these with the chosen ids in the motion slots.
    {0x00093190, "object motion set", 0, kStdcall, false, 0},
    {0x000934D0, "second object motion set", 0, kStdcall, false, 0},
    {0x00096AD0, "player object set-up", 0, kStdcall, false, 0},
    {0x00096B50, "player object destruction", 0, kStdcall, false, 0},
    {0x00098320, "second gauge routine", 0, kStdcall, false, 0},
    {0x000983A0, "third gauge routine", 0, kStdcall, false, 0},
    {0x000984B0, "fourth gauge routine", 0, kStdcall, false, 0},
    // RunWithRecentObjectStamp runs this with the recent value published.
    {0x000995C0, "routine reading the recent object", 0, kStdcall, true, 0},
    // NoteModelChange runs this with ModelChangeFlag raised for a changing model.
    {0x0009C420, "model change", 0, kStdcall, false, 0},
    // PublishStampKey runs this with the stamp key published.
    {0x0009FA10, "update publishing the stamp key", 0, kStdcall, true, 0},
    // ApplyInfiniteAmmo runs this with the change it may have cleared.
    {0x0009FC00, "ammunition change", 1, kStdcall, false, 0},
    // MpForEachExtraPlayer runs this with a player's id word.
    {0x000A4700, "per-player routine", 1, kCdecl, false, 0},
    // CallStateSetterBeforeRoutine calls the state setter four times, then runs this.
    {0x000BF050, "routine after the state setter", 0, kCdecl, false, 0},
    // The field clears run these (this-calls), then clear their field.
    {0x000C0DC0, "routine whose field +52 is cleared after", 0, kStdcall, false, 0},
    // ApplyEarlyTargetBehavior runs this first, then refreshes the target
    // through the object's slot 27 and this search.
    {0x000CCC90, "target update", 0, kStdcall, false, 0},
    {0x000CD080, "held resource copy", 1, kStdcall, false, 0},
    {0x000CE6C0, "target search", 3, kCdecl, false, 0},
    // ApplyVacuumAnyEnemyCode runs this, then clears the node tree.
    {0x000CEED0, "vacuum", 0, kStdcall, false, 0},
    // SnapValueToStep runs this with its second argument snapped.
    {0x00114650, "routine of a value snapped to a step", 2, kCdecl, false, 0},
    // The thread-safety patches' live-object routines.
    {0x00125DA0, "call on a live object", 1, kStdcall, true, 0},
    {0x00125F50, "live-object destructor", 0, kStdcall, false, 0},
    {0x001269D0, "another call on a live object", 1, kStdcall, true, 0},
    {0x00126AF0, "live-object constructor", 0, kStdcall, true, 0}, // 0: nothing made
    // The knock-out of the demo's state routine asks this for state 9 unless
    // the extended multiplayer takes the player down itself.
    {0x0016DB80, "mode state-change request", 2, kStdcall, false, 0},
    {0x001715B0, "routine whose byte +24 is cleared after", 0, kStdcall, false, 0},
    {0x00173A20, "routine whose second argument is cleared", 2, kStdcall, false, 0},
    // MpResetPlayerStats runs this (this-call on the stat table), then resets
    // the extra records.
    {0x00173B30, "stat table reset", 0, kStdcall, false, 0},
    // MpCollectTriggeringPlayers runs the proximity scan (al the answer).
    {0x00177F70, "proximity scan", 0, kCdecl, true, 0},
    // RunAtTickRate runs this once a tick has accumulated.
    {0x00178AD0, "second routine per tick", 1, kStdcall, false, 0},
    // The member-kind hooks run these around the group and member updates.
    {0x0017A5C0, "routine applying a member's kind", 1, kCdecl, false, 0},
    // SkipHintWhenHintsOff finishes a hint through this (this-call on its target).
    {0x0017AC60, "hint finish", 0, kStdcall, false, 0},
    {0x0017C130, "group update switching members on", 0, kStdcall, false, 0},
    {0x0017C1C0, "group update switching members off", 0, kStdcall, false, 0},
    // ScaleFieldByFrameTime runs this with the field at +72 scaled.
    {0x0017E290, "routine scaled by the frame time", 1, kStdcall, false, 0},
    // MpProximityRelease runs this (position, f32 distance; al 1 when every
    // tested player is that far).
    {0x00181F80, "players-away test", 2, kCdecl, true, 1},
    // The foreign-object skips run these unless the call belongs to another player.
    {0x00199DC0, "call for a player (A)", 2, kCdecl, false, 0},
    {0x00199F30, "call for a player (B)", 2, kCdecl, false, 0},
    // The per-player slot rows run these (this-calls on the object).
    {0x0019A180, "object teardown (A)", 0, kStdcall, false, 0},
    {0x0019A420, "per-player slot routine", 1, kStdcall, false, 0},
    // SkipHintWhenHintsOff runs this unless hints are off.
    {0x001A1E60, "hint update", 1, kStdcall, false, 0},
    // The achievement detectors run these first (UnlockAchievementOnTableComplete,
    // ...OnPlayerState after reading its argument) and keep their eax and esp.
    {0x001B2C30, "collection table update", 0, kCdecl, true, 0x1B2C},
    {0x001D0900, "player state change", 1, kStdcall, true, 0x1D09},
    // TriggerOnTimerThreshold runs this after the trigger.
    {0x001F89B0, "routine after the timer trigger", 0, kStdcall, false, 0},
    {0x001FB940, "routine as the slot player", 0, kStdcall, false, 0},
    {0x001FBD60, "object teardown (B)", 0, kStdcall, false, 0},
    // ForgetOneShotSoundObject runs these (this-calls) after the object may
    // play its one-shot sound again.
    {0x0020D980, "routine releasing a one-shot sound (A)", 0, kStdcall, false, 0},
    {0x0020E260, "routine releasing a one-shot sound (B)", 0, kStdcall, false, 0},
    {0x00226B00, "routine whose byte +8 is cleared after", 0, kStdcall, false, 0},
    // ThrottleCutsceneLogic runs this when the step is due.
    {0x002280D0, "cutscene logic step", 1, kStdcall, false, 0},
    // UnlockAchievementOnStageClear runs this first; the demo's stage-result
    // routine 0x16EDE0 calls it.
    {0x002378B0, "stage clear", 0, kCdecl, true, 0x2378},
    // MpRecordObjectOwner records the owner, then runs this.
    {0x0023F7F0, "object owner set-up", 1, kStdcall, false, 0},
    // FlagOutOfRange runs this, then sets the range flag.
    {0x00252EA0, "routine before the range flag", 0, kStdcall, false, 0},
    // SkipReplayedUpdate runs this unless the object ran it inside its steps.
    {0x002546B0, "routine after the second object update", 1, kStdcall, false, 0},
    // RunUpdateAtFixedRate (sub-object at +0xA8) runs this per step.
    {0x002549F0, "second object update", 1, kStdcall, false, 0},
    // ApplyIdleMusicOption runs this after it brought the idle music to the
    // setting.
    {0x0025A960, "music update", 0, kCdecl, false, 0},
    // Interface cues: called this-call on the sound-system object with cue, 0, 0;
    // the caller writes into the cue object it returns.
    {0x0025BF20, "interface cue start", 3, kStdcall, true, demo::kCueObject},
    // PlayOneShotSoundOnce plays the one-shot sound through this (the sound
    // id its one argument, the object in esi).
    {0x0025BFD0, "game sound start by id", 1, kCdecl, false, 0},
    // ApplyVoiceLanguage stops the voices through this first.
    {0x0025C750, "voice playback stop", 0, kCdecl, false, 0},
    // RecordCutsceneSoundName runs this with the sound object in ecx.
    {0x0025CBB0, "named sound-object start", 0, kStdcall, false, 0},
    // MpNearestPlayerDistance runs this with the code off; its result is an
    // x87 value, which only a script pushes (PushX87).
    {0x0025E860, "distance to the nearest of the game's players", 1, kCdecl, false, 0},
    // PatchStageSoundBank runs this with the kind and the stage.
    {0x0025F420, "stage sound-bank set-up", 2, kCdecl, false, 0},
    // ScaleFloatForAltGameplay runs this with the value at 0x5247B4 doubled.
    {0x002621A0, "routine reading the doubled value", 0, kCdecl, false, 0},
    // ScaleSpriteAroundCentre runs this with the size shrunk for the player's viewport.
    {0x00268FD0, "sprite quad about a centre", 3, kCdecl, false, 0},
    // NumberRoutineCalls runs this with its call serial.
    {0x00269E90, "numbered routine", 0, kCdecl, false, 0},
    // StampObjectUpdateTime stamps the published key, then runs this.
    {0x002704F0, "object update time stamp", 0, kCdecl, false, 0},
    // AnchorUiTextDraw runs this this-call with the glyph transform set.
    {0x00281550, "numeric text draw", 4, kStdcall, false, 0},
    // RunWithCoordNudgeFlag runs this with the nudge flag up.
    {0x00282F80, "drawing routine with the coordinate nudge", 0, kStdcall, false, 0},
    // The stage unlock runs these with the lock byte of their arguments cleared.
    {0x0028D950, "stage lock test", 3, kStdcall, true, 0},
    {0x0028D9E0, "second stage lock test", 3, kStdcall, true, 0},
    {0x0028DA70, "third stage lock test", 2, kStdcall, true, 0},
    // The world-stretch patches: the exempt routines and the immediate
    // quads' two drawers (this-call with one argument).
    {0x002924B0, "routine exempt from the stretch (C)", 0, kCdecl, false, 0},
    {0x0029A850, "routine exempt from the stretch (A)", 0, kCdecl, false, 0},
    {0x0029C830, "routine exempt from the stretch (B)", 0, kCdecl, false, 0},
    {0x0029DEC0, "first immediate-quad drawer", 1, kStdcall, false, 0},
    {0x0029E1B0, "second immediate-quad drawer", 1, kStdcall, false, 0},
    // ScalePictureModelThenDraw runs this with the model widened.
    {0x0029EB20, "model draw", 1, kCdecl, false, 0},
    // The message hooks run the game's message routines.
    {0x002A57E0, "message window fade colour", 0, kStdcall, false, 0},
    {0x002A5B60, "prompt routine", 3, kStdcall, true, 0}, // the demo's own, as 0x5A7B0
    {0x002A5DD0, "message window update", 0, kStdcall, false, 0},
    {0x002A6020, "message text routine", 0, kStdcall, false, 0},
    {0x002A6530, "menu state update", 0, kStdcall, false, 0},
    {0x002A6D00, "prompt by id", 1, kStdcall, true, 0},
    // More routines the thread-safety patches run (see above).
    {0x002B39A0, "UI-scene node transformation", 0, kCdecl, true, 0},
    // The end of a creation hands a spawned object to this, on a fresh call.
    {0x002CB040, "spawned object hand-over", 1, kStdcall, false, 0},
    // MpRecordSpawnedObject has this spawn for a new object.
    {0x002CB460, "spawn for a new object", 1, kCdecl, true, 0},
    // PackNormalsNormPacked3 runs this for formats other than 4.
    {0x002CFF30, "vertex data packing", 5, kCdecl, true, 0},
    {0x002D8470, "forwarded routine", 0, kCdecl, true, 0},
    {0x002D8D80, "routine with the thread's value", 0, kCdecl, true, 0},
    // CallWithWidenedViewWindow runs this with eax = the camera.
    {0x002DB9C0, "routine with the widened view window", 0, kCdecl, false, 0},
    {0x002DD080, "camera frustum test of a sphere", 2, kCdecl, true, 0},
    {0x002DF870, "texture lock", 2, kStdcall, true, 0},
    {0x002DFE20, "render-target surface", 1, kStdcall, true, 0}, // 0: no surface
    // StretchVerticesForAspect runs this with the vertices stretched.
    {0x002E1890, "vertex array draw", 2, kCdecl, false, 0},
    {0x002E6140, "resource destruction", 1, kStdcall, false, 0},
    {0x002E6750, "buffer pass-through", 0, kCdecl, false, 0},
    {0x002E67D0, "pending buffer registration", 0, kCdecl, false, 0},
    {0x002ED0D0, "texture fill", 0, kCdecl, true, 1}, // filled; ecx names the loader (0: none)
    // RunWithWidescreenStretch runs these with the menu stretch set.
    {0x00304E70, "menu 3D draw", 0, kCdecl, false, 0},
    {0x003065C0, "second menu 3D draw", 0, kCdecl, false, 0},
    // The tilted player's turn and rotation call these on fresh registers.
    {0x0030F010, "vector turn", 3, kCdecl, false, 0},
    {0x0030FDB0, "quaternion to matrix", 2, kCdecl, false, 0},
    {0x003100F0, "matrix inverse", 1, kStdcall, false, 0},
    // FixPartialStepByDelta runs these float tween steps first (this-call, the
    // f32 step; eax 1 while running, 0 when ended).
    {0x00315220, "float tween step", 1, kStdcall, true, 1},
    {0x00316240, "three-value float tween step", 1, kStdcall, true, 1},
    // MpSkipWhenExtendedA runs this with the code off.
    {0x0031C720, "routine of the two-player game", 0, kCdecl, false, 0},
    // ShrinkSpriteQuads runs this this-call on the batch, then shrinks its quads.
    {0x00323990, "sprite batch build", 0, kStdcall, false, 0},
    // FixScaledUiTexCoords runs this with its texture coordinates shifted.
    {0x003258A0, "textured 2D quad draw", 8, kCdecl, false, 0},
    // ApplyVoiceLanguage's reload of the voice archive: the poll answers 3 or
    // 4 once the archive is read (the stand-in's at once), the open takes 17
    // words, the other two run between polls.
    {0x00328420, "voice archive poll", 3, kCdecl, true, 3},
    {0x00328980, "voice archive open", 17, kCdecl, false, 0},
    {0x0032AB90, "archive service step", 0, kCdecl, false, 0},
    {0x0032F6E0, "archive thread yield", 0, kCdecl, false, 0},
    {0x00349450, "error report", 2, kCdecl, false, 0}, // the object-selection patch reports through it
    // FillMissingMotionSkeletonIds runs this, then fills the skeleton ids (1: loaded).
    {0x00366B60, "motion data load", 0, kCdecl, true, 1},
    // UseMainSkeletonWhileChanging runs this with the skeleton id chosen.
    {0x00369BB0, "skeleton set-up", 1, kCdecl, false, 0},
    // The cutscene's sync routine, which an unlocked cutscene skips.
    {0x0036C600, "cutscene sync", 0, kCdecl, false, 0},
    {0x0036E3B0, "motion state set with its linked state", 2, kCdecl, false, 0},
    {0x0036FC90, "motion state set", 2, kCdecl, false, 0},
    // FlagRecentObject runs this with the recent object flagged.
    {0x00374A60, "routine on an object", 1, kCdecl, true, 0},
    {0x00376DC0, "layer motion set", 2, kCdecl, false, 0},
    {0x00376FE0, "second layer motion set", 2, kCdecl, false, 0},
    // AltGameplayAnimationSwap runs this, then changes the table.
    {0x00377720, "animation table set-up", 1, kCdecl, false, 0},
    // EndCutscene frees the cutscene object through this.
    {0x0037E229, "object free", 1, kCdecl, false, 0},
    // ApplyCharacterColour runs this this-call (the effect's name), then colours the effect.
    {0x0038F810, "effect set-up by name", 1, kStdcall, false, 0},
    {0x003CFCD0, "SetTransform", 2, kStdcall, true, 0},
    {0x003D0040, "SetRenderTarget", 2, kStdcall, true, 0}, // its hook takes 12 back off esp
    {0x003D0680, "SetViewport", 1, kStdcall, true, 0},
    // The light entries run these first, then keep the light on the host.
    {0x003D08B0, "SetLight", 2, kStdcall, true, 0},
    {0x003D0B70, "LightEnable", 2, kStdcall, true, 0},
    {0x003D1E10, "SetStreamSource", 3, kStdcall, true, 0},
    // The vertex-shader entries store the mode first, or set the shader after.
    {0x003D2010, "SetShaderConstantMode", 1, kStdcall, false, 0},
    {0x003D2280, "SetVertexShader", 1, kStdcall, false, 0},
    {0x003D5140, "default surfaces", 0, kCdecl, true, 0}, // this-call on the device; not negative
    {0x003D5F10, "resource release", 1, kStdcall, true, 0},
    {0x003D5FE0, "resource preparation for writing", 2, kStdcall, true, 0},
    {0x003DA010, "texture-level surface creation", 4, kStdcall, true, 0}, // 0: no object
    {0x003DA0A0, "surface creation", 4, kStdcall, true, 0},               // 0: no object
    // D3DDevice_SetPixelShader reads its handle first, then runs this.
    {0x003DC590, "SetPixelShader", 1, kStdcall, false, 0},
    {0x0040B363, "locked texture upload", 8, kCdecl, false, 0},
};

} // namespace

std::span<const StandInRoutine> StandInRoutines() {
    return kRoutines;
}

TW_STAND_IN(0x00055A80)
TW_STAND_IN(0x00055BE0)
TW_STAND_IN(0x0008D1B0)
TW_STAND_IN(0x0025BF20)
TW_STAND_IN(0x0025CBB0)
TW_STAND_IN(0x00059AE0)
TW_STAND_IN(0x00059BB0)
TW_STAND_IN(0x00125DA0)
TW_STAND_IN(0x00125F50)
TW_STAND_IN(0x001269D0)
TW_STAND_IN(0x00126AF0)
TW_STAND_IN(0x002B39A0)
TW_STAND_IN(0x002D8470)
TW_STAND_IN(0x002D8D80)
TW_STAND_IN(0x002DD080)
TW_STAND_IN(0x00349450)
TW_STAND_IN(0x002DF870)
TW_STAND_IN(0x002DFE20)
TW_STAND_IN(0x002E6140)
TW_STAND_IN(0x002E6750)
TW_STAND_IN(0x002E67D0)
TW_STAND_IN(0x002ED0D0)
TW_STAND_IN(0x0038F810)
TW_STAND_IN(0x003CFCD0)
TW_STAND_IN(0x003D0040)
TW_STAND_IN(0x003D0680)
TW_STAND_IN(0x003D08B0)
TW_STAND_IN(0x003D0B70)
TW_STAND_IN(0x003D1E10)
TW_STAND_IN(0x003D2010)
TW_STAND_IN(0x003D2280)
TW_STAND_IN(0x003D5140)
TW_STAND_IN(0x003D5F10)
TW_STAND_IN(0x003D5FE0)
TW_STAND_IN(0x003DA010)
TW_STAND_IN(0x003DA0A0)
TW_STAND_IN(0x003DC590)
TW_STAND_IN(0x0040B363)
TW_STAND_IN(0x00075390)
TW_STAND_IN(0x00075B70)
TW_STAND_IN(0x0007EED0)
TW_STAND_IN(0x000995C0)
TW_STAND_IN(0x0009FA10)
TW_STAND_IN(0x00178AD0)
TW_STAND_IN(0x002546B0)
TW_STAND_IN(0x002549F0)
TW_STAND_IN(0x002704F0)
TW_STAND_IN(0x00374A60)
TW_STAND_IN(0x000A4700)
TW_STAND_IN(0x00173B30)
TW_STAND_IN(0x0025E860)
TW_STAND_IN(0x002924B0)
TW_STAND_IN(0x0029C830)
TW_STAND_IN(0x0029E1B0)
TW_STAND_IN(0x002DB9C0)
TW_STAND_IN(0x00304E70)
TW_STAND_IN(0x003258A0)
TW_STAND_IN(0x00019730)
TW_STAND_IN(0x00023950)
TW_STAND_IN(0x0006D700)
TW_STAND_IN(0x00076A70)
TW_STAND_IN(0x00076B20)
TW_STAND_IN(0x00076DE0)
TW_STAND_IN(0x00076FD0)
TW_STAND_IN(0x00080BA0)
TW_STAND_IN(0x00087760)
TW_STAND_IN(0x00096AD0)
TW_STAND_IN(0x00096B50)
TW_STAND_IN(0x002280D0)
TW_STAND_IN(0x002CB040)
TW_STAND_IN(0x00315220)
TW_STAND_IN(0x00316240)
TW_STAND_IN(0x0036C600)
TW_STAND_IN(0x0037E229)
TW_STAND_IN(0x00012350)
TW_STAND_IN(0x0005C4D0)
TW_STAND_IN(0x0007FA10)
TW_STAND_IN(0x0007FB30)
TW_STAND_IN(0x000908C0)
TW_STAND_IN(0x00091530)
TW_STAND_IN(0x00098320)
TW_STAND_IN(0x000983A0)
TW_STAND_IN(0x000984B0)
TW_STAND_IN(0x0009FC00)
TW_STAND_IN(0x000CCC90)
TW_STAND_IN(0x000CE6C0)
TW_STAND_IN(0x000CEED0)
TW_STAND_IN(0x002621A0)
TW_STAND_IN(0x0028D950)
TW_STAND_IN(0x0028D9E0)
TW_STAND_IN(0x0028DA70)
TW_STAND_IN(0x0030F010)
TW_STAND_IN(0x0030FDB0)
TW_STAND_IN(0x003100F0)
TW_STAND_IN(0x00377720)
TW_STAND_IN(0x00012070)
TW_STAND_IN(0x0001E930)
TW_STAND_IN(0x0005A750)
TW_STAND_IN(0x0017AC60)
TW_STAND_IN(0x001A1E60)
TW_STAND_IN(0x00282F80)
TW_STAND_IN(0x002A57E0)
TW_STAND_IN(0x002A5DD0)
TW_STAND_IN(0x002A6020)
TW_STAND_IN(0x002A6530)
TW_STAND_IN(0x002A6D00)
TW_STAND_IN(0x0001E5A0)
TW_STAND_IN(0x00027250)
TW_STAND_IN(0x0002E0E0)
TW_STAND_IN(0x00058050)
TW_STAND_IN(0x00059430)
TW_STAND_IN(0x00082AD0)
TW_STAND_IN(0x00091D30)
TW_STAND_IN(0x00091F90)
TW_STAND_IN(0x000934D0)
TW_STAND_IN(0x0009C420)
TW_STAND_IN(0x000BF050)
TW_STAND_IN(0x000C0DC0)
TW_STAND_IN(0x000CD080)
TW_STAND_IN(0x00114650)
TW_STAND_IN(0x0016DB80)
TW_STAND_IN(0x001715B0)
TW_STAND_IN(0x00173A20)
TW_STAND_IN(0x00177F70)
TW_STAND_IN(0x0017A5C0)
TW_STAND_IN(0x0017C130)
TW_STAND_IN(0x0017C1C0)
TW_STAND_IN(0x0017E290)
TW_STAND_IN(0x00181F80)
TW_STAND_IN(0x00199DC0)
TW_STAND_IN(0x00199F30)
TW_STAND_IN(0x0019A180)
TW_STAND_IN(0x0019A420)
TW_STAND_IN(0x001F89B0)
TW_STAND_IN(0x001FB940)
TW_STAND_IN(0x001FBD60)
TW_STAND_IN(0x00226B00)
TW_STAND_IN(0x0023F7F0)
TW_STAND_IN(0x00252EA0)
TW_STAND_IN(0x00269E90)
TW_STAND_IN(0x002CB460)
TW_STAND_IN(0x002CFF30)
TW_STAND_IN(0x0031C720)
TW_STAND_IN(0x00366B60)
TW_STAND_IN(0x00369BB0)
TW_STAND_IN(0x0036E3B0)
TW_STAND_IN(0x0036FC90)
TW_STAND_IN(0x00376DC0)
TW_STAND_IN(0x00376FE0)
TW_STAND_IN(0x001B2C30)
TW_STAND_IN(0x001D0900)
TW_STAND_IN(0x002378B0)
TW_STAND_IN(0x0001A330)
TW_STAND_IN(0x0020D980)
TW_STAND_IN(0x0020E260)
TW_STAND_IN(0x0025A960)
TW_STAND_IN(0x0025BFD0)
TW_STAND_IN(0x0025C750)
TW_STAND_IN(0x0025F420)
TW_STAND_IN(0x00328420)
TW_STAND_IN(0x00328980)
TW_STAND_IN(0x0032AB90)
TW_STAND_IN(0x0032F6E0)
