/*
 * Draws the System and Audio rows and handles accept on the sound test. Setting rows go to
 * DrawConfigOption with a running index, while the sound test's row and its track list are drawn
 * here from the shared State. RowCursor has already been moved when the rows are drawn, so the row
 * under it writes DescriptionText and consumes AcceptPressed in the same pass. An accepted track
 * leaves through SoundTestRequest, and while SoundTestOpen is set the track list stands in for the
 * Audio rows.
 */
#include "ui/option_categories.h"

#include <cfloat>
#include <functional>

#include "audio/media_playback.h"
#include "base/log.h"
#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "locale/locale.h"
#include "ui/imgui_utils.h"
#include "ui/option_list.h"
#include "ui/option_rows.h"
#include "ui/options_menu.h"
#include "ui/options_menu_state.h"

namespace {

using OptionsMenu::State;

// Design units of the rows drawn here (the setting rows' own are in
// option_rows.cpp).
constexpr float kNameLeft = 160, kTextDrop = 8;
constexpr float kTrackNameRight = 140; // the track name's room ends this far left of the panel's right
constexpr float kValueCentre = 77.5f, kValueWidth = 105, kValueSizeLess = 5.33f, kNameSizeLess = 4;
constexpr float kUnderlayOffset = 2, kOutline = 1;
// Follows from DrawAudioRows: five volumes take rows 0 to 4 and three switches rows 5 to 7. A row
// added before the sound test must raise this too, since it fixes both the place and the returned
// count.
constexpr int kSoundTestRow = 8;

const ImU32 kSelectedName = IM_COL32(255, 255, 98, 255);
const ImU32 kSelectedUnderlay = IM_COL32(0, 0, 93, 255);
const ImU32 kWhite = IM_COL32(255, 255, 255, 255);
const ImU32 kBlack = IM_COL32(0, 0, 0, 255);
const ImU32 kGreyName = IM_COL32(127, 127, 127, 255);

std::optional<bool> gMediaQueryOverride;

// The override is looked at before the cached answer, so a test can change it at any time, even
// after the system has been asked.
bool MediaQuerySupported() {
    if (gMediaQueryOverride) return *gMediaQueryOverride;
    static const bool supported = IsMediaQuerySupported();
    return supported;
}

// Depends on RowScroll, so ApplyRowScroll has to run first in the same row; otherwise the text
// would sit at the previous scroll position.
float TextY(ImVec2 rowOrigin, int row) {
    return OptionRowTop(rowOrigin, row) + kTextDrop * OptionsMenu::CurrentFrame().s;
}

void DrawName(const std::string& text, float x, float y, bool selected, ImU32 colour) {
    DrawTextWithUnderlay(OptionsMenu::Font(), UiFontSize - kNameSizeLess, ImVec2(x, y), colour, text.c_str(),
                         kUnderlayOffset, kOutline, selected ? kSelectedUnderlay : kBlack);
}

// The sound test's row: a name and a description, no value.
void DrawSoundTestRow(X86Context* context, ImVec2 rowOrigin, const std::string& notAvailable) {
    ApplyRowScroll();
    const float s = OptionsMenu::CurrentFrame().s;
    const bool selected = State.RowCursor == kSoundTestRow && State.MenuFocus == kFocusRows;
    // From the pause menu the name stays grey even under the cursor; only the underlay then shows
    // the selection.
    const ImU32 colour = State.OpenedFromPause ? kGreyName : selected ? kSelectedName : kWhite;
    DrawName(Localise("Options_Name_SoundTest"), rowOrigin.x - kNameLeft * s, TextY(rowOrigin, kSoundTestRow), selected,
             colour);
    // From here on only the row under the cursor acts: it owns the description and may take the
    // accept.
    if (State.RowCursor != kSoundTestRow) return;
    State.DescriptionText = State.OpenedFromPause ? notAvailable : Localise("Options_Desc_SoundTest");
    if (!State.AcceptPressed) return;
    // Cleared before either outcome, so one press is answered once and nothing drawn later in the
    // frame sees it.
    State.AcceptPressed = false;
    if (State.OpenedFromPause) {
        OptionsMenu::PlayCue(context, "cannot_decide");
        LogInfo("OptionsMenu", "The sound test cannot be opened now");
        return;
    }
    OptionsMenu::PlayCue(context, "decide");
    const std::function<void()> action = BuildSoundTestTrackList;
    action();
}

// The open track list: one row per track, "playing" beside the one last
// started; accept asks the title menu's hook for the track.
int DrawTrackList(ImVec2 rowOrigin, ImVec2 panelMax) {
    const float s = OptionsMenu::CurrentFrame().s;
    ImFont* font = OptionsMenu::Font();
    const int count = static_cast<int>(State.SoundTestTracks.size());
    for (int i = 0; i < count; ++i) {
        ApplyRowScroll();
        const float y = TextY(rowOrigin, i);
        const bool selected = State.RowCursor == i && State.MenuFocus == kFocusRows;
        const int32_t track = State.SoundTestTracks[i];
        const float nameX = rowOrigin.x - kNameLeft * s;
        const float nameSize = UiFontSize - kNameSizeLess;
        // The room for a name runs from its own left edge to 140 units short of the panel's right,
        // which leaves the value column free for the playing label.
        const std::string name = TruncateWithEllipsis(font, nameSize, State.SoundTestTrackNames[i],
                                                      panelMax.x - kTrackNameRight * s - nameX);
        DrawName(name, nameX, y, selected, selected ? kSelectedName : kWhite);
        if (track == State.SoundTestPlayingTrack) {
            const float size = UiFontSize - kValueSizeLess * s;
            const std::string playing =
                TruncateWithEllipsis(font, size, Localise("Options_Value_Playing"), kValueWidth * s);
            // The measured width is halved below to centre the label 77.5 units left of the
            // panel's right edge.
            const float width = font->CalcTextSizeA(size, FLT_MAX, 0, playing.c_str()).x;
            DrawTextWithUnderlay(font, size, ImVec2(panelMax.x - kValueCentre * s - width / 2, y), kSelectedName,
                                 playing.c_str(), kUnderlayOffset, kOutline, kSelectedUnderlay);
        }
        if (State.RowCursor != i) continue;
        State.DescriptionText = Localise("Options_Desc_SoundTest_Track");
        if (!State.AcceptPressed) continue;
        State.AcceptPressed = false;
        // The row's label was decided above, so a newly accepted track shows as playing from the
        // next frame on.
        State.SoundTestPlayingTrack = track;
        SoundTestRequest.exchange(track);
        // Tells CloseSoundTestList that a stop request is due when the list closes.
        State.SoundTestPlaying = true;
        LogInfo("OptionsMenu", "Sound test: track {} requested", track);
    }
    State.RowCount = count;
    return count;
}

} // namespace

int DrawSystemRows(X86Context* context, ImVec2 rowOrigin, ImVec2 panelMax, const std::string& notAvailable) {
    const bool languagesEnabled = !State.OpenedFromPause;
    DrawConfigOption(context, 0, Config::Language, languagesEnabled, &notAvailable, rowOrigin, panelMax);
    DrawConfigOption(context, 1, Config::VoiceLanguage, languagesEnabled, &notAvailable, rowOrigin, panelMax);
    // Rows 0 and 1 are the languages; the five switches take 2 to 6, so the count returned is 7.
    int row = 2;
    for (ConfigDef<bool>* setting : {&Config::Subtitles, &Config::EnablePartnerIntro, &Config::ConfirmationPrompt,
                                     &Config::Hints, &Config::AchievementNotifications})
        DrawConfigOption(context, row++, *setting, true, nullptr, rowOrigin, panelMax);
    return row;
}

int DrawAudioRows(X86Context* context, ImVec2 rowOrigin, ImVec2 panelMax, const std::string& notAvailable) {
    if (State.SoundTestOpen) return DrawTrackList(rowOrigin, panelMax);
    int row = 0;
    for (ConfigDef<float>* volume : {&Config::MasterVolume, &Config::MusicVolume, &Config::EffectsVolume,
                                     &Config::VoicesVolume, &Config::CutsceneVolume})
        DrawConfigOption(context, row++, *volume, rowOrigin, panelMax, 0.0f, 1.0f);
    // Described with its own text, because this row is disabled by the system and not by the way
    // the menu was opened.
    const std::string& notSupported = Localise("Options_Desc_OSNotSupported");
    DrawConfigOption(context, row++, Config::MusicAttenuation, MediaQuerySupported(), &notSupported, rowOrigin,
                     panelMax);
    DrawConfigOption(context, row++, Config::MuteOnFocusLost, true, nullptr, rowOrigin, panelMax);
    DrawConfigOption(context, row++, Config::IdleVantorPowersMusic, true, nullptr, rowOrigin, panelMax);
    DrawSoundTestRow(context, rowOrigin, notAvailable);
    // Stays 9 even in the frame whose accept opens the track list; DrawConfigOptions then takes
    // the count from SoundTestTracks instead.
    return kSoundTestRow + 1;
}

void SetMediaQuerySupportForTesting(std::optional<bool> supported) {
    gMediaQueryOverride = supported;
}
