// The translation between SDL2's scancodes and the SDL3 numbering of the
// key bindings.
#include <gtest/gtest.h>

#include "config/config.h"
#include "config/config_enum_names.h"
#include "config/sdl2_scancode.h"

TEST(SDL2Scancode, KeysBelow258AreNumberedAlike) {
    // The bound is exclusive: 257 is the last code with the same number on both sides, and 258 is
    // already SDL3's SLEEP, checked in MovedKeys.
    for (uint32_t code = 0; code < 258; ++code) {
        EXPECT_EQ(static_cast<uint32_t>(ScancodeFromSDL2(static_cast<SDL_Scancode>(code))), code);
        EXPECT_EQ(static_cast<uint32_t>(ScancodeToSDL2(MakeSDL3Scancode(code))), code);
    }
    // Ties the translation to the default bindings: changing the default of Key_Start or Key_A
    // fails here even when the translation itself is unchanged.
    EXPECT_EQ(ScancodeFromSDL2(SDL_SCANCODE_RETURN), Config::Key_Start.DefaultValue);
    EXPECT_EQ(ScancodeFromSDL2(SDL_SCANCODE_X), Config::Key_A.DefaultValue);
}

TEST(SDL2Scancode, MovedKeys) {
    struct Case {
        SDL_Scancode sdl2;
        uint32_t sdl3;
        const char* name; // the binding's name in config.toml
    } cases[] = {
        {SDL_SCANCODE_SLEEP, 258, "SLEEP"},
        {SDL_SCANCODE_AUDIOPLAY, 262, "AUDIO PLAY"},
        {SDL_SCANCODE_AUDIOFASTFORWARD, 265, "AUDIO FAST FORWARD"},
        {SDL_SCANCODE_AUDIOREWIND, 266, "AUDIO REWIND"},
        {SDL_SCANCODE_AUDIONEXT, 267, "AUDIO NEXT"},
        {SDL_SCANCODE_AUDIOPREV, 268, "AUDIO PREV"},
        {SDL_SCANCODE_AUDIOSTOP, 269, "AUDIO STOP"},
        {SDL_SCANCODE_EJECT, 270, "EJECT"},
        {SDL_SCANCODE_MEDIASELECT, 272, "MEDIA SELECT"},
        {SDL_SCANCODE_AC_SEARCH, 280, "AC SEARCH"},
        {SDL_SCANCODE_AC_BOOKMARKS, 286, "AC BOOKMARKS"},
        {SDL_SCANCODE_SOFTLEFT, 287, "SOFT LEFT"},
        {SDL_SCANCODE_ENDCALL, 290, "END CALL"},
    };
    // Each row needs three things to agree: both directions of the translation and the name table.
    // For SLEEP, the SDL2 key gives 258, 258 gives the SDL2 key back, and the name finds 258.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<uint32_t>(ScancodeFromSDL2(c.sdl2)), c.sdl3);
        EXPECT_EQ(ScancodeToSDL2(MakeSDL3Scancode(c.sdl3)), c.sdl2);
        SDL3Scancode named;
        ASSERT_TRUE(ScancodeNames.Find(c.name, named));
        EXPECT_EQ(static_cast<uint32_t>(named), c.sdl3);
    }
    // SDL2's second mute key is SDL3's only one.
    EXPECT_EQ(static_cast<uint32_t>(ScancodeFromSDL2(SDL_SCANCODE_AUDIOMUTE)), 127u);
    // Two SDL2 keys land on 127, so the way back has to pick one: AUDIOMUTE goes to 127 and
    // returns as MUTE.
    EXPECT_EQ(ScancodeToSDL2(MakeSDL3Scancode(127)), SDL_SCANCODE_MUTE);
}

TEST(SDL2Scancode, KeysOnlyOneVersionHas) {
    // The casts of 300 and 511 add numbers without a named SDL2 key; they have to give Unknown and
    // not pass through unchanged.
    for (SDL_Scancode dropped :
         {SDL_SCANCODE_WWW, SDL_SCANCODE_MAIL, SDL_SCANCODE_CALCULATOR, SDL_SCANCODE_COMPUTER,
          SDL_SCANCODE_BRIGHTNESSDOWN, SDL_SCANCODE_BRIGHTNESSUP, SDL_SCANCODE_DISPLAYSWITCH,
          SDL_SCANCODE_KBDILLUMTOGGLE, SDL_SCANCODE_KBDILLUMDOWN, SDL_SCANCODE_KBDILLUMUP, SDL_SCANCODE_APP1,
          SDL_SCANCODE_APP2, static_cast<SDL_Scancode>(300), static_cast<SDL_Scancode>(511)}) {
        EXPECT_EQ(ScancodeFromSDL2(dropped), SDL3Scancode::Unknown) << dropped;
    }
    // 512 is the first number past the range 0 to 511, so the function has to answer for input
    // outside it as well.
    for (uint32_t added : {259u, 260u, 261u, 263u, 264u, 271u, 273u, 279u, 291u, 512u}) {
        EXPECT_EQ(ScancodeToSDL2(MakeSDL3Scancode(added)), SDL_SCANCODE_UNKNOWN) << added;
    }
    // Every named binding above 257 has an SDL2 key, and back.
    ScancodeNames.ForEach([](const std::string& name, SDL3Scancode code) {
        // Lower codes are left out because KeysBelow258AreNumberedAlike covers them in both
        // directions.
        if (static_cast<uint32_t>(code) < 258) return;
        SDL_Scancode sdl2 = ScancodeToSDL2(code);
        EXPECT_NE(sdl2, SDL_SCANCODE_UNKNOWN) << name;
        EXPECT_EQ(ScancodeFromSDL2(sdl2), code) << name;
    });
}
