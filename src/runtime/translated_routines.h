// The game-facing interface of the runtime: the translated game routines
// that host code calls by name. A host hook that wraps a game routine runs it
// with its own context and base, as sub_0x<address>(ctx, base). The game
// library defines them (in the shipped program the translation tool's
// output; here the demo's own code in guest/ or a stand-in, stand_in.h) and
// links only into the executable and the tests that drive it, so a host
// library that calls one leaves the symbol to that final link.
#pragma once

#include "runtime/x86_context.h"

#define TW_DECLARE_TRANSLATED(address) void sub_##address(X86Context& ctx, uint8_t* base)

// The demo game (demo_game.cpp).
TW_DECLARE_TRANSLATED(0x002AFB53); // start-up routine, the executable's entry point
TW_DECLARE_TRANSLATED(0x002AFADF); // game-loop thread
TW_DECLARE_TRANSLATED(0x00011AD0); // game main routine
TW_DECLARE_TRANSLATED(0x00057630); // frame routine
TW_DECLARE_TRANSLATED(0x00058A00); // worker thread
TW_DECLARE_TRANSLATED(0x002A4420); // save read (demo_file_access.cpp)
TW_DECLARE_TRANSLATED(0x002AEC9A); // save write (demo_file_access.cpp)
TW_DECLARE_TRANSLATED(0x003DDAB0); // CreateDevice (demo_device.cpp)
TW_DECLARE_TRANSLATED(0x002DDC00); // loading screen, run inside the present-mode scope (demo_device.cpp)
TW_DECLARE_TRANSLATED(0x003DC790); // SetPixelShaderConstant (demo_shader_tiles.cpp)
TW_DECLARE_TRANSLATED(0x002DDC50); // push-buffer quad, four-dword vertices (demo_push_buffer.cpp)
TW_DECLARE_TRANSLATED(0x002ED400); // push-buffer quad, six-dword vertices (demo_push_buffer.cpp)
TW_DECLARE_TRANSLATED(0x002F0CF0); // push-buffer node (demo_push_buffer.cpp)
TW_DECLARE_TRANSLATED(0x0029E960); // boot step, this-call on the boot sequence (demo_boot.cpp)
TW_DECLARE_TRANSLATED(0x0005C5E0); // game start with a state number (demo_boot.cpp)
TW_DECLARE_TRANSLATED(0x000113B0); // makes the object a direct start needs (demo_boot.cpp)
TW_DECLARE_TRANSLATED(0x0023BF90); // event fetch (demo_boot.cpp)
TW_DECLARE_TRANSLATED(0x0023C410); // event dequeue (demo_boot.cpp)
TW_DECLARE_TRANSLATED(0x0028C180); // end of the event sequence (demo_boot.cpp)
TW_DECLARE_TRANSLATED(0x00021C70); // object link, this-call with the parent (demo_shared_objects.cpp)
TW_DECLARE_TRANSLATED(0x00021A30); // object unlink, this-call (demo_shared_objects.cpp)
TW_DECLARE_TRANSLATED(0x002B4440); // UI-scene update (demo_shared_objects.cpp)
TW_DECLARE_TRANSLATED(0x0024B6F0); // object update, this-call with the f32 step (demo_timing.cpp)
TW_DECLARE_TRANSLATED(0x0024B5F0); // routine after the object update (demo_timing.cpp)
TW_DECLARE_TRANSLATED(0x0024C190); // extra routine after the object update (demo_timing.cpp)
TW_DECLARE_TRANSLATED(0x00178850); // routine meant for one call per 60 Hz tick (demo_timing.cpp)
TW_DECLARE_TRANSLATED(0x0001A6D0); // UI scene project load, the load record at esp+4 (demo_ui_scenes.cpp)
TW_DECLARE_TRANSLATED(0x002B4AC0); // UI scene project creation by load key, this-call (demo_ui_scenes.cpp)
TW_DECLARE_TRANSLATED(0x002B47C0); // UI scene project creation by path, this-call (demo_ui_scenes.cpp)
TW_DECLARE_TRANSLATED(0x0038B5E0); // UI scene draw, the scene at esp+4 (demo_ui_scenes.cpp)
TW_DECLARE_TRANSLATED(0x0028E770); // title menu (demo_title_menu.cpp)
TW_DECLARE_TRANSLATED(0x0028F6A0); // title options screen (demo_title_menu.cpp)
TW_DECLARE_TRANSLATED(0x0028D8B0); // music manager: stop (3) or prepare (0), this-call (demo_title_menu.cpp)
TW_DECLARE_TRANSLATED(
    0x0025BE10); // music track start by file name, this-call on the sound system (demo_title_menu.cpp)
TW_DECLARE_TRANSLATED(0x0001F360); // archive load, the object at esp+4 (demo_archives.cpp)
TW_DECLARE_TRANSLATED(0x0001F470); // archive read completion (object, bytes, value) (demo_archives.cpp)
TW_DECLARE_TRANSLATED(0x0001F570); // archive member read, this-call with four arguments (demo_archives.cpp)
TW_DECLARE_TRANSLATED(0x0001F7F0); // archive open by name, this-call with the name (demo_archives.cpp)
TW_DECLARE_TRANSLATED(0x0032A860); // voice stream start by index (esi stream, ebx mode, edi index) (demo_archives.cpp)
TW_DECLARE_TRANSLATED(
    0x0032A920); // voice stream start by name (esi stream, edi name; two arguments) (demo_archives.cpp)
TW_DECLARE_TRANSLATED(0x0005AEE0); // pause-menu update, this-call (demo_pause_menu.cpp)
TW_DECLARE_TRANSLATED(0x0005AAF0); // pause-menu input, this-call; eax the result 0-4 (demo_pause_menu.cpp)
TW_DECLARE_TRANSLATED(0x0005A240); // pause button check, this-call; al (demo_pause_menu.cpp)
TW_DECLARE_TRANSLATED(0x002A7F30); // held-button test, cdecl (buttons, pad); al (demo_pause_menu.cpp)

// The demo's channel sound start (demo_game_sound.cpp): stdcall (sound, flags,
// channel group, channel low part, pan switch).
TW_DECLARE_TRANSLATED(0x0025F120);
// The demo's idle-music routines (demo_game_sound.cpp), one stack argument.
TW_DECLARE_TRANSLATED(0x0025A720);
TW_DECLARE_TRANSLATED(0x0025A790);
// Routines with the host's sound code compiled in (game_sound_routines.cpp),
// the object in esi.
TW_DECLARE_TRANSLATED(0x0020DA10);
TW_DECLARE_TRANSLATED(0x0020E2E0);
TW_DECLARE_TRANSLATED(0x003313C0);

// Stand-ins (stand_in_routines.cpp).
TW_DECLARE_TRANSLATED(0x00055BE0); // voice-language set-up
TW_DECLARE_TRANSLATED(0x00055A80); // sound-system creation
TW_DECLARE_TRANSLATED(0x0008D1B0); // character effect scope
TW_DECLARE_TRANSLATED(0x0038F810); // effect set-up by name
TW_DECLARE_TRANSLATED(0x0025BF20); // interface cue start
TW_DECLARE_TRANSLATED(0x0025CBB0); // named sound-object start (cutscene sound names)
TW_DECLARE_TRANSLATED(0x0020D980); // object routine after which its one-shot sound may play again (this-call)
TW_DECLARE_TRANSLATED(0x0020E260); // second such routine (this-call)
TW_DECLARE_TRANSLATED(0x0025A960); // music update, cdecl
TW_DECLARE_TRANSLATED(0x0025F420); // stage sound-bank set-up, cdecl (kind, stage)
TW_DECLARE_TRANSLATED(0x003DA010); // texture-level surface creation
TW_DECLARE_TRANSLATED(0x003DA0A0); // surface creation
TW_DECLARE_TRANSLATED(0x003D5140); // default surfaces
TW_DECLARE_TRANSLATED(0x003D0040); // SetRenderTarget
TW_DECLARE_TRANSLATED(0x003D0680); // SetViewport
TW_DECLARE_TRANSLATED(0x003D08B0); // SetLight
TW_DECLARE_TRANSLATED(0x003D0B70); // LightEnable
TW_DECLARE_TRANSLATED(0x003CFCD0); // SetTransform
TW_DECLARE_TRANSLATED(0x003D5F10); // resource release
TW_DECLARE_TRANSLATED(0x003D1E10); // SetStreamSource
TW_DECLARE_TRANSLATED(0x003D2010); // SetShaderConstantMode
TW_DECLARE_TRANSLATED(0x003D2280); // SetVertexShader
TW_DECLARE_TRANSLATED(0x003DC590); // SetPixelShader
TW_DECLARE_TRANSLATED(0x002E6140); // resource destruction
TW_DECLARE_TRANSLATED(0x002E6750); // buffer pass-through
TW_DECLARE_TRANSLATED(0x002E67D0); // pending buffer registration
TW_DECLARE_TRANSLATED(0x003D5FE0); // resource preparation for writing
TW_DECLARE_TRANSLATED(0x002DF9F0); // locked raster (palette)
TW_DECLARE_TRANSLATED(0x002DF870); // texture lock
TW_DECLARE_TRANSLATED(0x0040B363); // locked texture upload
TW_DECLARE_TRANSLATED(0x002DFE20); // render-target surface
TW_DECLARE_TRANSLATED(0x002ED0D0); // texture fill
TW_DECLARE_TRANSLATED(0x00349450); // error report
TW_DECLARE_TRANSLATED(0x002D8D80); // routine run with the thread's value
TW_DECLARE_TRANSLATED(0x002D8470); // forwarded routine
TW_DECLARE_TRANSLATED(0x00059BB0); // routine run with the update-thread mark
TW_DECLARE_TRANSLATED(0x00059AE0); // routine whose field +0x28 is kept
TW_DECLARE_TRANSLATED(0x00126AF0); // live-object constructor
TW_DECLARE_TRANSLATED(0x00125F50); // live-object destructor
TW_DECLARE_TRANSLATED(0x00125DA0); // call on a live object
TW_DECLARE_TRANSLATED(0x001269D0); // another call on a live object
TW_DECLARE_TRANSLATED(0x002B39A0); // UI-scene node transformation
TW_DECLARE_TRANSLATED(0x002DD080); // camera frustum test of a sphere
TW_DECLARE_TRANSLATED(0x002549F0); // second object update, this-call with the f32 step
TW_DECLARE_TRANSLATED(0x002546B0); // routine after the second object update
TW_DECLARE_TRANSLATED(0x00178AD0); // second routine meant for one call per tick
TW_DECLARE_TRANSLATED(0x00075B70); // state change, this-call with the f32 step
TW_DECLARE_TRANSLATED(0x00075390); // end of a held state, this-call
TW_DECLARE_TRANSLATED(0x0009FA10); // update publishing the stamp key, this-call
TW_DECLARE_TRANSLATED(0x002704F0); // object update time stamp
TW_DECLARE_TRANSLATED(0x000995C0); // routine reading the recent object, this-call
TW_DECLARE_TRANSLATED(0x00374A60); // routine on an object (first argument)
TW_DECLARE_TRANSLATED(0x0007EED0); // object sample (six arguments)
TW_DECLARE_TRANSLATED(0x000A4700); // per-player routine, the player id word as its argument
TW_DECLARE_TRANSLATED(0x0025E860); // distance to the nearest of the game's players (x87 result)
TW_DECLARE_TRANSLATED(0x00173B30); // stat table reset, this-call
TW_DECLARE_TRANSLATED(0x002DB9C0); // routine run with the widened view window (eax = camera)
TW_DECLARE_TRANSLATED(0x0029A850); // routine exempt from the menu stretch (A)
TW_DECLARE_TRANSLATED(0x0029C830); // routine exempt from the menu stretch (B)
TW_DECLARE_TRANSLATED(0x002924B0); // routine exempt from the menu stretch (C)
TW_DECLARE_TRANSLATED(0x003065C0); // menu 3D draw run with the stretch
TW_DECLARE_TRANSLATED(0x00304E70); // second menu 3D draw run with the stretch
TW_DECLARE_TRANSLATED(0x002E1890); // vertex array draw (vertices, count)
TW_DECLARE_TRANSLATED(0x00323990); // sprite batch build, this-call
TW_DECLARE_TRANSLATED(0x00281550); // numeric text draw, this-call (x, y, text, alignment)
TW_DECLARE_TRANSLATED(0x00019730); // fixed quad draw, this-call
TW_DECLARE_TRANSLATED(0x0001FE00); // picture-model object draw, this-call
TW_DECLARE_TRANSLATED(0x0029EB20); // model draw (object)
TW_DECLARE_TRANSLATED(0x00024CF0); // movie quad draw (x, y, scale x, scale y)
TW_DECLARE_TRANSLATED(0x003258A0); // textured 2D quad draw (offset, size, texture coordinates)
TW_DECLARE_TRANSLATED(0x00268FD0); // sprite quad about a centre (quad, centre, f32 size)

// Cutscenes (demo_scenes.cpp).
TW_DECLARE_TRANSLATED(0x00228740); // cutscene routine (the cutscene object in esi)
TW_DECLARE_TRANSLATED(0x0022A240); // track evaluation (cdecl: track, f32 frame)
TW_DECLARE_TRANSLATED(0x00379D20); // key interpolation (cdecl: key A, key B, f32 frame; x87 result)
// Player objects (demo_scenes.cpp).
TW_DECLARE_TRANSLATED(0x00084E50); // player movement (cdecl: address of the player pointer)

// Stand-ins of the cutscene, tween and player patches (stand_in_routines.cpp).
TW_DECLARE_TRANSLATED(0x00023950); // cutscene key firing (key list at esp+8, f32 frame at esp+12)
TW_DECLARE_TRANSLATED(0x002280D0); // cutscene logic step, this-call with the f32 step
TW_DECLARE_TRANSLATED(0x00315220); // float tween step, this-call with the f32 step
TW_DECLARE_TRANSLATED(0x00316240); // three-value float tween step, this-call with the f32 step
TW_DECLARE_TRANSLATED(0x00076DE0); // player slot selection, this-call
TW_DECLARE_TRANSLATED(0x0006D700); // player slot activation, this-call
TW_DECLARE_TRANSLATED(0x00076B20); // player slot time, this-call with the f32 time
TW_DECLARE_TRANSLATED(0x00076A70); // player slot release, this-call
TW_DECLARE_TRANSLATED(0x00080BA0); // player update with delta capture
TW_DECLARE_TRANSLATED(0x00087760); // nested player update
TW_DECLARE_TRANSLATED(0x00076FD0); // move step, this-call
TW_DECLARE_TRANSLATED(0x0008E690); // player creation (four arguments)
TW_DECLARE_TRANSLATED(0x0008E9A0); // end of a player creation, this-call
TW_DECLARE_TRANSLATED(0x00096AD0); // player object set-up, this-call
TW_DECLARE_TRANSLATED(0x00096B50); // player object destruction, this-call
TW_DECLARE_TRANSLATED(0x002CB040); // spawned object hand-over (one argument)
TW_DECLARE_TRANSLATED(0x0036C600); // cutscene sync
TW_DECLARE_TRANSLATED(0x0037E229); // object free (cdecl, the block)

// Game routines whose per-step rules the delta-time patches scale
// (stand-ins with the game's one-step rules, guest/delta_time_routines.cpp).
TW_DECLARE_TRANSLATED(0x0007ED90); // blend of an object, cdecl (object pointer address, value, blend)
TW_DECLARE_TRANSLATED(0x0008EB00); // rate accumulation, object in esi
TW_DECLARE_TRANSLATED(0x000A0CD0); // restarting timer at +0x10, this-call with the step
TW_DECLARE_TRANSLATED(0x000A1740); // second restarting timer at +0x10
TW_DECLARE_TRANSLATED(0x000A1C10); // restarting timer at +0x14
TW_DECLARE_TRANSLATED(0x000C23B0); // physics angle step, this-call
TW_DECLARE_TRANSLATED(0x000C3580); // physics angle step toward a direction, this-call with the vector
TW_DECLARE_TRANSLATED(0x00115A50); // oscillation, this-call
TW_DECLARE_TRANSLATED(0x001AD1A0); // one move by the velocity, this-call
TW_DECLARE_TRANSLATED(0x001B12D0); // damped motion step, object in esi
TW_DECLARE_TRANSLATED(0x001CD350); // move toward a point, this-call (three arguments, the step third)
TW_DECLARE_TRANSLATED(0x001E1730); // decaying value, object in esi
TW_DECLARE_TRANSLATED(0x00242240); // part direction set, this-call (word, part, vector)
TW_DECLARE_TRANSLATED(0x00242470); // part pushed along a vector, this-call (word, part, vector)
TW_DECLARE_TRANSLATED(0x00243BB0); // four eased values, this-call
TW_DECLARE_TRANSLATED(0x002443F0); // countdown at +0x2A4, this-call
TW_DECLARE_TRANSLATED(0x00245FB0); // part move, this-call (step, part, other point)
TW_DECLARE_TRANSLATED(0x00246120); // part velocities and the angular rate, this-call with the step
TW_DECLARE_TRANSLATED(0x0024B880); // eased value at a rate, this-call with the rate
TW_DECLARE_TRANSLATED(0x0024BA90); // second eased value at a rate
TW_DECLARE_TRANSLATED(0x0024BEC0); // follow point, this-call with the step
TW_DECLARE_TRANSLATED(0x0024C600); // turn toward a direction, this-call (step, vector)
TW_DECLARE_TRANSLATED(0x00255780); // second turn, this-call with the step
TW_DECLARE_TRANSLATED(0x0025E2C0); // 16-bit frame counter, object in esi
TW_DECLARE_TRANSLATED(0x00268C40); // two restarting timers, this-call with the step
TW_DECLARE_TRANSLATED(0x00291B70); // counter step, this-call
TW_DECLARE_TRANSLATED(0x002A7560); // hold test, this-call (pad selector, buttons); al
TW_DECLARE_TRANSLATED(0x002C9B50); // key interpolation of an angle and five values, cdecl
TW_DECLARE_TRANSLATED(0x002CA020); // key interpolation of six values, cdecl
TW_DECLARE_TRANSLATED(0x003899C0); // value between integer key frames, cdecl (out, key a, key b, frame)

// Routines the gameplay codes, the tilted-player fix and the alternative
// gameplay wrap (stand_in_routines.cpp; 0x977D0 is the demo's own jump,
// demo_gameplay.cpp).
TW_DECLARE_TRANSLATED(0x0007FA10); // rotation toward a vector, cdecl (out quaternion, in vector); eax = out
TW_DECLARE_TRANSLATED(0x0007FB30); // targeting routine (address of the object word)
TW_DECLARE_TRANSLATED(0x000908C0); // targeting routine, this-call
TW_DECLARE_TRANSLATED(0x000977D0); // jump, this-call (two words: the second the jump kind)
TW_DECLARE_TRANSLATED(0x0009FC00); // ammunition change, this-call with the s32 change
TW_DECLARE_TRANSLATED(0x000CCC90); // target update, this-call
TW_DECLARE_TRANSLATED(0x000CEED0); // vacuum, this-call
TW_DECLARE_TRANSLATED(0x002621A0); // routine reading the f32 at 0x5247B4
TW_DECLARE_TRANSLATED(0x0028D950); // stage lock test (three words, the third the lock byte)
TW_DECLARE_TRANSLATED(0x0028D9E0); // second stage lock test (three words)
TW_DECLARE_TRANSLATED(0x0028DA70); // third stage lock test (two words, the second the lock byte)
TW_DECLARE_TRANSLATED(0x00377720); // animation table set-up (cdecl: the table)
// Extended multiplayer's per-player hooks: the routines they stand in for
// and the game routines they run (stand-ins, stand_in_routines.cpp, unless
// the demo's own, demo_player_hooks.cpp).
TW_DECLARE_TRANSLATED(0x00012070); // weak reference release, this-call on the record
TW_DECLARE_TRANSLATED(0x00012350); // use release, this-call on the record
TW_DECLARE_TRANSLATED(0x000124F0); // manager position of a player, this-call with the index (demo_player_hooks.cpp)
TW_DECLARE_TRANSLATED(0x0002E0E0); // held pair for a player (out pair, 0, player index)
TW_DECLARE_TRANSLATED(0x0004F6F0); // the game's allocation (size; eax the block) (demo_player_hooks.cpp)
TW_DECLARE_TRANSLATED(0x00058050); // action for a player (one argument)
TW_DECLARE_TRANSLATED(0x0006DC20); // player state routine, this-call with the f32 step (demo_player_hooks.cpp)
TW_DECLARE_TRANSLATED(0x00091D30); // per-player variant, this-call (argument, player index)
TW_DECLARE_TRANSLATED(0x00091F90); // routine with a player variant, this-call (two arguments)
TW_DECLARE_TRANSLATED(0x000A45B0); // respawn (id word, position, record block) (demo_player_hooks.cpp)
TW_DECLARE_TRANSLATED(0x000CD080); // held resource copy, this-call (source)
TW_DECLARE_TRANSLATED(0x0016DB80); // mode state-change request, this-call (state, sub-state)
TW_DECLARE_TRANSLATED(0x00177F70); // proximity scan; al
TW_DECLARE_TRANSLATED(0x00181F80); // players-away test (position, f32 squared distance); al
TW_DECLARE_TRANSLATED(0x00199DC0); // call for a player (object, held object) (A)
TW_DECLARE_TRANSLATED(0x00199F30); // call for a player (object, held object) (B)
TW_DECLARE_TRANSLATED(0x0019A180); // object teardown, this-call (A)
TW_DECLARE_TRANSLATED(0x0019A420); // per-player slot routine, this-call (one argument)
TW_DECLARE_TRANSLATED(0x001FB940); // routine as the slot player, this-call
TW_DECLARE_TRANSLATED(0x001FBD60); // object teardown, this-call (B)
TW_DECLARE_TRANSLATED(0x0022D3C0); // stat counter reset, this-call on the counter word (demo_player_hooks.cpp)
TW_DECLARE_TRANSLATED(0x0023F7F0); // object owner set-up, this-call (holder)
TW_DECLARE_TRANSLATED(0x002595A0); // proximity test (holder of the object); al (demo_player_hooks.cpp)
TW_DECLARE_TRANSLATED(0x002CB460); // spawn for a new object (object); eax
TW_DECLARE_TRANSLATED(0x0031C720); // routine of the two-player game

// Stand-ins of the game and stage fixes and the motion swap (stand_in_routines.cpp).
TW_DECLARE_TRANSLATED(0x0001E5A0); // routine skipped once after the movie overlay
TW_DECLARE_TRANSLATED(0x00027250); // routine run once a frame per object
TW_DECLARE_TRANSLATED(0x00059430); // movie overlay routine
TW_DECLARE_TRANSLATED(0x00082AD0); // segment test
TW_DECLARE_TRANSLATED(0x00093190); // object motion set
TW_DECLARE_TRANSLATED(0x000934D0); // second object motion set
TW_DECLARE_TRANSLATED(0x0009C420); // model change
TW_DECLARE_TRANSLATED(0x000BF050); // routine after the state setter
TW_DECLARE_TRANSLATED(0x000C0DC0); // routine whose field +52 is cleared after
TW_DECLARE_TRANSLATED(0x00114650); // routine of a value snapped to a step
TW_DECLARE_TRANSLATED(0x001715B0); // routine whose byte +24 is cleared after
TW_DECLARE_TRANSLATED(0x00173A20); // routine whose second argument is cleared
TW_DECLARE_TRANSLATED(0x0017A5C0); // routine applying a member's kind
TW_DECLARE_TRANSLATED(0x0017C130); // group update switching members on
TW_DECLARE_TRANSLATED(0x0017C1C0); // group update switching members off
TW_DECLARE_TRANSLATED(0x0017E290); // routine scaled by the frame time
TW_DECLARE_TRANSLATED(0x001F89B0); // routine after the timer trigger
TW_DECLARE_TRANSLATED(0x00226B00); // routine whose byte +8 is cleared after
TW_DECLARE_TRANSLATED(0x00252EA0); // routine before the range flag
TW_DECLARE_TRANSLATED(0x00269E90); // numbered routine
TW_DECLARE_TRANSLATED(0x002CFF30); // vertex data packing
TW_DECLARE_TRANSLATED(0x00366B60); // motion data load
TW_DECLARE_TRANSLATED(0x00369BB0); // skeleton set-up
TW_DECLARE_TRANSLATED(0x0036E3B0); // motion state set with its linked state
TW_DECLARE_TRANSLATED(0x0036FC90); // motion state set
TW_DECLARE_TRANSLATED(0x00376DC0); // layer motion set
TW_DECLARE_TRANSLATED(0x00376FE0); // second layer motion set
// The achievement detectors run these (achievements/unlock_conditions.h).
TW_DECLARE_TRANSLATED(0x001B2C30); // collection table update (stand-in)
TW_DECLARE_TRANSLATED(0x002378B0); // stage clear (stand-in)
TW_DECLARE_TRANSLATED(0x001D0900); // player state change, one stack argument (stand-in)
// Game routines the menu, message and title hooks wrap (the demo's own in
// demo_title_menu.cpp; stand-ins in stand_in_routines.cpp).
TW_DECLARE_TRANSLATED(0x00282F80); // drawing routine run with the coordinate nudge
TW_DECLARE_TRANSLATED(0x0001E930); // screen coordinate routine, f32 fifth stack argument
TW_DECLARE_TRANSLATED(0x002A6530); // menu state update, this-call on the state record
TW_DECLARE_TRANSLATED(0x0005A7B0); // pause menu's quit confirmation state, this-call
TW_DECLARE_TRANSLATED(0x0005A750); // pause menu's restart confirmation state, this-call
TW_DECLARE_TRANSLATED(0x002A6D00); // prompt by id, the id at esp+4
TW_DECLARE_TRANSLATED(0x002A5B60); // prompt routine, three stack arguments, answer in eax
TW_DECLARE_TRANSLATED(0x002A6020); // message text routine
TW_DECLARE_TRANSLATED(0x002A57E0); // message window fade colour
TW_DECLARE_TRANSLATED(0x002A5DD0); // message window update, this-call on the window
TW_DECLARE_TRANSLATED(0x00292CF0); // title screen update, this-call on the title object (demo_title_menu.cpp)
TW_DECLARE_TRANSLATED(0x00017ED0); // title input query, bool in al (demo_title_menu.cpp)
TW_DECLARE_TRANSLATED(0x001A1E60); // hint update, this-call with one stack argument
TW_DECLARE_TRANSLATED(0x0017AC60); // hint finish, this-call on the hint's target

#undef TW_DECLARE_TRANSLATED
