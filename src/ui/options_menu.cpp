/*
 * Runs the options menu from Open until it hides itself. Open takes a snapshot of the settings and
 * enters ZoomIn from the pause menu or Intro from the title menu; after that Draw advances
 * everything once per UI frame. SequenceStep moves between states and reads the controller only in
 * Idle, NavigationStep spends presses on the strip or the rows, and the layers are then drawn back
 * to front. Rows act on the presses still left while they are drawn, so EndFrameInput has to clear
 * them last. Leaving goes through RestartCheckAndClose, which either raises the restart prompt or
 * starts Closing.
 */
#include "ui/options_menu.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "base/process_exit.h"
#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "kernel/interface_sound.h"
#include "locale/locale.h"
#include "res/ui_images.h"
#include "runtime/guest_memory.h"
#include "ui/background_animation.h"
#include "ui/button_guide.h"
#include "ui/embedded_texture.h"
#include "ui/fader.h"
#include "ui/game_controller_record.h"
#include "ui/game_patch_state.h"
#include "ui/message_window.h"
#include "ui/option_list.h"
#include "ui/options_menu_boxes.h"
#include "ui/options_menu_state.h"
#include "ui/ui_font_atlas.h"

std::atomic<bool> OptionsMenuVisible {false};
// Holds one request at a time, so a newer one replaces it: a track number from the list, or -2
// when the list closes after a track was requested.
std::atomic<int32_t> SoundTestRequest {0};

namespace OptionsMenu {
OptionsMenuFields State;
OptionsMenuArt Art;
} // namespace OptionsMenu

namespace {

using OptionsMenu::Art;
using OptionsMenu::State;

// Durations in frames of 1/60 s.
constexpr double kFramesPerSecond = 60.0;
constexpr double kZoomFrames = 20.0;
constexpr double kSlideFrames = 15.0;
// Matches the banner's flicker-out: its delay of 0.25 s is 15 frames and its last key is at frame
// 19, so 15 + 19 = 34 and the banner reaches alpha 0 as the closing ends.
constexpr double kCloseFrames = 34.0;
constexpr double kPreviewFadeFrames = 24.0;
// The strip (and input) show from this much of the slide on.
constexpr float kStripFromSlide = 0.8f;
// Key repeat: after this long a held direction repeats at this rate.
constexpr double kRepeatDelay = 0.3;
constexpr double kRepeatInterval = 1.0 / 6.5;
// A stick counts as a direction beyond this deflection.
constexpr float kStickThreshold = 0.5f;
// The restart: the fade to black and the wait after it.
constexpr float kRestartFadeSeconds = 1.0f;
constexpr float kRestartDelaySeconds = 0.75f;
// The value the title menu's options state word takes when the menu starts
// closing: the game's options screen then leaves to the title menu.
constexpr uint32_t kTitleOptionsLeaving = 5;
// The zoom starts from this fraction of the display.
constexpr float kZoomSmallest = 0.2f;
// The background image's shown part: its top 480 of 512 rows.
constexpr float kBackgroundShownV = 0.9375f;
// The banner: design rectangle and its part of the banner atlas.
constexpr float kBannerTop = 10, kBannerBottom = 471, kBannerWidth = 136.5f;
const ImVec2 kBannerUv {0.287109375f, 0.875f};
// The panel: its share of the UI band, its top, its part of the panel atlas.
constexpr float kPanelShare = 0.55f;
constexpr float kPanelTop = 136;
const ImVec2 kPanelUv0 {0, 0.482421875f}, kPanelUv1 {0.53515625f, 0.998046875f};
// The option list's window inside the panel (design units).
constexpr float kListTop = 15, kListBottom = 255, kListIndent = 170, kListFloor = 15;
// The version label from the title menu: white at most this alpha.
constexpr float kVersionAlpha = 70;
// The button guide of the menu (design units from the display centre).
constexpr float kGuideLeftAnchor = -229.5f, kGuideRightAnchor = 201.5f, kGuideRowY = 404.5f;

// The banner's flicker: alpha keys in frames.
struct BannerKey {
    // Frames must rise strictly from key to key, because PiecewiseLinear divides by their
    // difference.
    double frame;
    double alpha;
};
constexpr BannerKey kBannerIn[] = {{0, 0}, {6, 93}, {12, 38}, {18, 152}};
constexpr BannerKey kBannerOut[] = {{0, 120}, {7, 39}, {13, 88}, {19, 0}};
// The flicker-out starts this long into the closing.
constexpr double kBannerOutDelay = 0.25;

OptionsMenuCuePlayer gCuePlayer = nullptr;
OptionsMenuRestarter gRestarter = nullptr;

constexpr const char* StateName(OptionsMenuState state) {
    switch (state) {
    case OptionsMenuState::ZoomIn: return "ZoomIn";
    case OptionsMenuState::Intro: return "Intro";
    case OptionsMenuState::Idle: return "Idle";
    case OptionsMenuState::Closing: return "Closing";
    case OptionsMenuState::ZoomOut: return "ZoomOut";
    case OptionsMenuState::RestartPrompt: return "RestartPrompt";
    }
    return "?";
}

constexpr const char* FocusName(int32_t focus) {
    switch (focus) {
    case kFocusStrip: return "strip";
    case kFocusRows: return "rows";
    case kFocusEdit: return "edit";
    default: return "?";
    }
}

// State and focus changes are logged: tests and players follow the menu by them.
void SetMenuState(OptionsMenuState state) {
    if (State.MenuState != state) LogInfo("OptionsMenu", "State {}", StateName(state));
    State.MenuState = state;
}

void SetFocus(int32_t focus) {
    if (State.MenuFocus != focus) LogInfo("OptionsMenu", "Focus {}", FocusName(focus));
    State.MenuFocus = focus;
}

// ImGui's clock moves once per frame, so calls within one frame agree, and a time stamped in this
// frame has an elapsed time of 0.
double Now() {
    return ImGui::GetTime();
}

// Elapsed frames of 1/60 s since `start`, as a fraction of `frames`, 0..1.
float Progress(double start, double frames) {
    // For example, 0.125 s after the start is 7.5 frames, which is 0.5 of a 15-frame slide. A
    // start far in the past gives 1, which is how a finished animation stays finished.
    return static_cast<float>(std::clamp((Now() - start) * kFramesPerSecond / frames, 0.0, 1.0));
}

// Holds the first alpha before the first key and the last one after the last key. Between keys it
// interpolates: frame 9 of kBannerIn lies halfway between 93 and 38 and gives 65.5. The span must
// not be empty.
double PiecewiseLinear(std::span<const BannerKey> keys, double frame) {
    if (frame < keys.front().frame) return keys.front().alpha;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (frame < keys[i].frame) {
            const BannerKey& a = keys[i - 1];
            const BannerKey& b = keys[i];
            return a.alpha + (b.alpha - a.alpha) * (frame - a.frame) / (b.frame - a.frame);
        }
    }
    return keys.back().alpha;
}

ImU32 White(int alpha) {
    return IM_COL32(255, 255, 255, std::clamp(alpha, 0, 255));
}

// Only borrows the pointer; the image lives as long as the Art member that owns it.
ImTextureID TextureOf(const HostTexturePtr& texture) {
    return static_cast<ImTextureID>(texture.get());
}

// ---------------------------------------------------------------- images

HostTexturePtr LoadMenuImage(const EmbeddedBlob& blob, const char* name) {
    Error error;
    HostTexturePtr texture = LoadEmbeddedTexture(blob, &error);
    // A failed image is logged and stays null; the layers test each image before drawing it, so
    // the menu runs on without it.
    if (!texture) LogError("OptionsMenu", "The {} image is not shown: {}", name, error.Message());
    return texture;
}

void FindMenuFont() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    Error error;
    ImFont* font = FindUiFont(atlas, kUiFontFile, &error);
    if (error) LogWarning("OptionsMenu", "The options menu's font is not used: {}", error.Message());
    else if (!font) LogWarning("OptionsMenu", "The options menu's font {} is not in the font atlas", kUiFontFile);
    // May be null after a miss; OptionsMenu::Font then falls back to another font on every call.
    Art.Font = font;
}

// ---------------------------------------------------------------- input

struct Directions {
    bool up = false, down = false, left = false, right = false;
};

// Reads the controller record of MenuPlayer: sets the frame's presses and
// returns the directions held now.
Directions ReadInput() {
    // Directions become presses by comparison with the previous frame's Held fields, so a stick
    // kept at 0.6 presses once. Buttons need no such comparison, as the record has its own mask of
    // new presses.
    const uint32_t record = GameControllerRecordAddress(static_cast<uint32_t>(State.MenuPlayer));
    const uint32_t held = GuestLoad<uint32_t>(GuestMemoryBase, record + kRecordButtonsHeld);
    const uint32_t pressed = GuestLoad<uint32_t>(GuestMemoryBase, record + kRecordButtonsPressed);
    const float stickX = GuestLoad<float>(GuestMemoryBase, record + kRecordStickX);
    const float stickY = GuestLoad<float>(GuestMemoryBase, record + kRecordStickY);
    Directions d;
    d.up = (held & kRecordUp) || stickY < -kStickThreshold;
    d.down = (held & kRecordDown) || stickY > kStickThreshold;
    d.left = (held & kRecordLeft) || stickX < -kStickThreshold;
    d.right = (held & kRecordRight) || stickX > kStickThreshold;
    State.UpPressed = d.up && !State.UpHeld;
    State.DownPressed = d.down && !State.DownHeld;
    State.LeftPressed = d.left && !State.LeftHeld;
    State.RightPressed = d.right && !State.RightHeld;
    if (pressed & (kRecordAccept | kRecordStart)) State.AcceptPressed = true;
    if (pressed & kRecordCancel) State.CancelPressed = true;
    // The close button counts as a cancel as well, so focus by focus it steps back just as cancel
    // does.
    if (pressed & kRecordClose) State.CancelPressed = State.ClosePressed = true;
    if (pressed & kRecordReset) State.ResetPressed = true;
    return d;
}

void EndFrameInput(const Directions& found) {
    // Held must change only after navigation and drawing, which still compare with the previous
    // frame. Outside Idle `found` is empty, so a direction already held when Idle begins counts as
    // a new press.
    State.UpHeld = found.up;
    State.DownHeld = found.down;
    State.LeftHeld = found.left;
    State.RightHeld = found.right;
    State.UpPressed = State.DownPressed = State.LeftPressed = State.RightPressed = false;
    State.AcceptPressed = State.CancelPressed = State.ClosePressed = State.ResetPressed = false;
}

// ---------------------------------------------------------------- closing

void ResetRowCursor(bool) {
    // The unused parameter lets MoveSelection call this as its onMove. RowScroll needs no reset,
    // because ApplyRowScroll brings it to 0 once the cursor is on row 0.
    State.RowCursor = 0;
    State.EditedDefinition = nullptr;
    State.ShowResetButton = false;
    State.ScrollArrows = {};
}

void PulseScrollArrow(bool down) {
    (down ? State.ScrollArrows.downTime : State.ScrollArrows.upTime) = Now();
}

void RestartWithQuickBoot() {
    const std::vector<std::string> args {"--quickboot"};
    if (gRestarter) {
        gRestarter(args);
        return;
    }
    RestartProcess(args);
}

void Close() {
    State.ShowExitSelectButtons = false;
    // The HUD is given back here, so a preview that hid it cannot leave the game without one after
    // the menu has closed.
    if (State.HudHiddenForPreview) {
        ShowGameHud(GuestMemoryBase);
        State.HudHiddenForPreview = false;
    }
    if (State.SoundTestOpen) OptionsMenu::CloseSoundTestList();
    // Addresses of 0 mean there is no title menu to tell, so neither the write below nor the one
    // at the end of Closing takes place.
    if (State.OpenedFromPause) TitleMenuField = TitleMenuOwner = 0;
    TitleOptionsOpened = false;
    if (TitleMenuOwner != 0) {
        GuestStore<uint32_t>(GuestMemoryBase, TitleMenuOwner, kTitleOptionsLeaving);
        // The leaving value is written once. TitleMenuField is kept, as SequenceStep clears the
        // word it points to only when the closing animation is over.
        TitleMenuOwner = 0;
    }
    SetMenuState(OptionsMenuState::Closing);
    ButtonGuide::IsVisible = false;
    // Times the panel's slide out, the banner's flicker and the length of the closing.
    State.CloseStartTime = Now();
    Config::Save();
}

// From the title menu a changed setting that needs a restart raises the
// prompt instead; from the pause menu such settings cannot be edited, and
// one changed anyway takes effect at the next start.
void RestartCheckAndClose() {
    // Changes are measured against the snapshot taken in Open, so only those made since this
    // opening count.
    const bool restart = std::any_of(ConfigDefinitions.begin(), ConfigDefinitions.end(), [](const IConfigDef* def) {
        return def->NeedsRestart() && def->ChangedSinceSnapshot();
    });
    if (restart && !State.OpenedFromPause) {
        SetMenuState(OptionsMenuState::RestartPrompt);
        return;
    }
    Close();
}

void RestartPromptStep() {
    const std::string message = Localise("Options_Message_Restart");
    const std::array<std::string, 1> buttons {Localise("Common_Ok")};
    // After OK the state stays RestartPrompt during the fade while the result is already back at
    // -1; without this test the next frame would ask the question again.
    if (State.RestartPending) return;
    if (!MessageWindow::Open(message, &State.RestartPromptResult, buttons, 0, 1, false, false, State.MenuPlayer))
        return;
    if (State.RestartPromptResult == 0) {
        LogInfo("OptionsMenu", "Restarting to apply the changed settings");
        // This path never reaches Close, so the settings are saved here, before the fade's
        // callback restarts the process.
        Config::Save();
        Fader::FadeOut(kRestartFadeSeconds, RestartWithQuickBoot, kRestartDelaySeconds);
        State.RestartPending = true;
    } else {
        // The old start time makes the next frame Idle at once, the strip
        // still focused; the changes stay, so Back asks again.
        SetMenuState(OptionsMenuState::Intro);
    }
    // Back to -1 as MessageWindow::Open requires; with an old answer left in place, the next
    // prompt would count as answered at once.
    State.RestartPromptResult = -1;
}

// ---------------------------------------------------------------- steps

Directions SequenceStep() {
    // Filled only in Idle. In the other states it stays empty, so the menu takes no input while it
    // moves or while the prompt is open.
    Directions found;
    switch (State.MenuState) {
    case OptionsMenuState::ZoomIn:
        if (Progress(State.ZoomStartTime, kZoomFrames) >= 1) OptionsMenu::BeginIntro();
        break;
    case OptionsMenuState::Intro:
        // More than 0.8 of 15 frames is 12 frames: input starts about 0.2 s into the slide, before
        // the panel has arrived. Reading begins with the next frame.
        if (Progress(State.IntroStartTime, kSlideFrames) > kStripFromSlide) SetMenuState(OptionsMenuState::Idle);
        break;
    case OptionsMenuState::Idle: found = ReadInput(); break;
    case OptionsMenuState::Closing:
        if ((Now() - State.CloseStartTime) * kFramesPerSecond < kCloseFrames) break;
        // From the pause menu the picture still has to shrink, so ZoomOut follows and reuses the
        // zoom's start time.
        if (State.OpenedFromPause) {
            SetMenuState(OptionsMenuState::ZoomOut);
            State.ZoomStartTime = Now();
            break;
        }
        if (TitleMenuField != 0) {
            GuestStore<uint32_t>(GuestMemoryBase, TitleMenuField, 0);
            TitleMenuField = 0;
        }
        // Takes effect from the next Draw; the layers of the current frame are still drawn.
        OptionsMenuVisible.store(false, std::memory_order_relaxed);
        LogInfo("OptionsMenu", "Closed");
        break;
    case OptionsMenuState::ZoomOut:
        if (Progress(State.ZoomStartTime, kZoomFrames) >= 1) {
            OptionsMenuVisible.store(false, std::memory_order_relaxed);
            LogInfo("OptionsMenu", "Closed");
        }
        break;
    case OptionsMenuState::RestartPrompt: RestartPromptStep(); break;
    }
    return found;
}

void NavigationStep(X86Context* context) {
    using OptionsMenu::MoveSelection;
    using OptionsMenu::PlayCue;
    // Also runs outside Idle, but changes nothing then, since the Pressed and Held fields are all
    // false.
    switch (State.MenuFocus) {
    case kFocusRows:
        // Uses the RowCount stored while the rows were last drawn, because this frame's rows are
        // drawn only later.
        MoveSelection(context, &State.RowCursor, State.RowCount, PulseScrollArrow);
        // The press is cleared here so that the test below does not see it: one cancel closes the
        // track list, and a second one leaves the rows.
        if (State.SoundTestOpen && State.CancelPressed) {
            State.CancelPressed = false;
            PlayCue(context, "cancel");
            OptionsMenu::CloseSoundTestList();
        }
        if (State.CancelPressed) {
            State.CancelPressed = false;
            PlayCue(context, "cancel");
            SetFocus(kFocusStrip);
        }
        break;
    case kFocusStrip:
        // While the binding pages are open, the strip steps through pages and the break below
        // keeps the category as it is.
        if (State.BindingPagesOpen) {
            const int32_t pages = Config::ExtendedMultiplayer.Value ? 5 : 3;
            const int32_t before = State.BindingPage;
            MoveSelection(context, &State.BindingPage, pages, ResetRowCursor);
            if (State.BindingPage != before) LogInfo("OptionsMenu", "Binding page {}", State.BindingPage);
            if (State.AcceptPressed) {
                State.AcceptPressed = false;
                PlayCue(context, "decide");
                SetFocus(kFocusRows);
            }
            if (State.CancelPressed) {
                State.CancelPressed = false;
                PlayCue(context, "cancel");
                // Leaving the pages gives the focus to the rows, with the cursor on the row
                // remembered in BindingReturnRow.
                State.BindingPagesOpen = false;
                SetFocus(kFocusRows);
                State.ScrollArrows = {};
                State.RowCursor = State.BindingReturnRow;
            }
            break;
        }
        {
            const int32_t before = State.OptionsCategory;
            MoveSelection(context, &State.OptionsCategory, kCategoryCount, ResetRowCursor);
            if (State.OptionsCategory != before)
                LogInfo("OptionsMenu", "Category {}", OptionsCategoryName(State.OptionsCategory));
        }
        if (State.AcceptPressed) {
            // Without this, the row under the cursor would see the same press when it is drawn
            // later in this frame and act on it at once.
            State.AcceptPressed = false;
            PlayCue(context, "decide");
            SetFocus(kFocusRows);
        }
        if (State.CancelPressed || State.ClosePressed) {
            (State.CancelPressed ? State.CancelPressed : State.ClosePressed) = false;
            PlayCue(context, "cancel");
            RestartCheckAndClose();
        }
        break;
    default: break; // the edited row takes the input
    }
}

void PreviewFadeStep() {
    // The fade gains 60 / 24 = 2.5 per second, so it is complete after 0.4 s at any frame rate.
    const float step = ImGui::GetIO().DeltaTime * static_cast<float>(kFramesPerSecond / kPreviewFadeFrames);
    IConfigDef* edited = State.EditedDefinition;
    if (State.OpenedFromPause && State.MenuFocus == kFocusEdit && IsPreviewDefinition(edited)) {
        State.PreviewFade = std::min(1.0f, State.PreviewFade + step);
        // Taken over only when the preview switches to another gauge setting; while the same one
        // is edited, PreviewGaugeValue is left alone.
        if (IsGaugeDefinition(edited) && edited != State.PreviewDefinition)
            State.PreviewGaugeValue = GaugeValueOf(edited);
        State.PreviewDefinition = edited;
        return;
    }
    // PreviewDefinition outlives the editing until the fade reaches 0, as both the preview box and
    // the menu's alpha depend on it while fading.
    State.PreviewFade = std::max(0.0f, State.PreviewFade - step);
    if (State.PreviewFade == 0) State.PreviewDefinition = nullptr;
}

bool Zooming() {
    return State.MenuState == OptionsMenuState::ZoomIn || State.MenuState == OptionsMenuState::ZoomOut;
}

// The rectangle centred on the display with `fraction` of its size.
std::pair<ImVec2, ImVec2> CentredRect(const OptionsMenu::Frame& f, float fraction) {
    // On a 1280 x 720 display a fraction of 0.2 gives the corners (512, 288) and (768, 432).
    const float hw = f.width / 2 * fraction, hh = f.height / 2 * fraction;
    return {ImVec2(f.width / 2 - hw, f.height / 2 - hh), ImVec2(f.width / 2 + hw, f.height / 2 + hh)};
}

// During the first 0.25 s of Closing the frame number is negative, which holds the first key's
// alpha of 120. While zooming the banner is hidden, and in the other states the time since the
// intro leaves it at 152 after 18 frames.
int BannerAlpha(float menuLeft) {
    double v = 0;
    if (State.MenuState == OptionsMenuState::Closing) {
        v = PiecewiseLinear(kBannerOut, (Now() - (State.CloseStartTime + kBannerOutDelay)) * kFramesPerSecond);
    } else if (!Zooming()) {
        v = PiecewiseLinear(kBannerIn, (Now() - State.IntroStartTime) * kFramesPerSecond);
    }
    return static_cast<int>(v * menuLeft);
}

void BackgroundLayer(float menuLeft) {
    const OptionsMenu::Frame f = OptionsMenu::CurrentFrame();
    auto [min, max] = CentredRect(f, 1);
    float a = 1;
    if (State.OpenedFromPause && Zooming()) {
        const float t = Progress(State.ZoomStartTime, kZoomFrames);
        // One value drives both size and alpha: halfway through the zoom the image has alpha 0.5
        // and covers 0.2 + 0.8 * 0.5 = 0.6 of the display.
        a = State.MenuState == OptionsMenuState::ZoomIn ? t : 1 - t;
        std::tie(min, max) = CentredRect(f, kZoomSmallest + (1 - kZoomSmallest) * a);
    }
    // The preview fade shrinks and fades the background in the same way, uncovering the game
    // behind it.
    if (menuLeft < 1) {
        std::tie(min, max) = CentredRect(f, kZoomSmallest + (1 - kZoomSmallest) * menuLeft);
        a *= menuLeft;
    }
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    if (Art.Background)
        list->AddImage(TextureOf(Art.Background), min, max, ImVec2(0, 0), ImVec2(1, kBackgroundShownV),
                       White(static_cast<int>(a * 255)));
    // Intersects with the clip in force, which keeps the moving sprites inside the rectangle while
    // it is smaller than the display.
    list->PushClipRect(min, max, true);
    DrawBackgroundSprites(min, max, a);
    DrawBackgroundQuads(min, max, a);
    list->PopClipRect();

    const int bannerAlpha = BannerAlpha(menuLeft);
    if (bannerAlpha >= 1 && Art.Banner)
        list->AddImage(TextureOf(Art.Banner), ImVec2(0, f.offY + kBannerTop * f.s),
                       ImVec2(kBannerWidth * f.s, f.offY + kBannerBottom * f.s), ImVec2(0, 0), kBannerUv,
                       White(bannerAlpha));
    if (!State.OpenedFromPause)
        DrawVersionString(OptionsMenu::Font(), White(static_cast<int>(menuLeft * kVersionAlpha)));
}

void MenuLayer(X86Context* context, float menuLeft) {
    const OptionsMenu::Frame f = OptionsMenu::CurrentFrame();
    const float menuAlpha = State.PreviewDefinition ? menuLeft : 1.0f;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    // Marks where this layer's vertices begin, so that the fade at the end leaves the background,
    // drawn earlier into the same list, untouched.
    const int firstVertex = list->VtxBuffer.Size;

    const float introT = Progress(State.IntroStartTime, kSlideFrames);
    const bool stripShown = State.MenuState == OptionsMenuState::Intro || State.MenuState == OptionsMenuState::Idle ||
                            State.MenuState == OptionsMenuState::RestartPrompt;
    if (introT >= kStripFromSlide && stripShown) {
        // The first category is chosen when the strip first shows, not in Open, and before the
        // rows below need it.
        if (State.OptionsCategory == -1) {
            State.OptionsCategory = kCategorySystem;
            LogInfo("OptionsMenu", "Category {}", OptionsCategoryName(State.OptionsCategory));
        }
        DrawCategories(ImVec2(f.x0, 0), ImVec2(f.width - f.x0, f.height));
        if (State.MenuFocus == kFocusStrip) DrawOptionDescription(StripDescription());
        // The button guide was given this flag's address in BeginIntro, so Exit and Select appear
        // together with the strip.
        State.ShowExitSelectButtons = true;
    }

    if (!Zooming()) {
        const bool closing = State.MenuState == OptionsMenuState::Closing;
        float t = Progress(closing ? State.CloseStartTime : State.IntroStartTime, kSlideFrames);
        if (closing) t = 1 - t;
        const float panelW = kPanelShare * f.innerW;
        // Slides from the display's right edge to its place: at a width of 1280 with x0 = 0, t = 0
        // gives 1280 and t = 1 gives 0.45 * 1280 = 576. Closing runs the same path backwards.
        const float left = f.width + t * (f.x0 + (1 - kPanelShare) * f.innerW - f.width);
        const float top = f.offY + kPanelTop * f.s;
        if (Art.Panel)
            list->AddImage(TextureOf(Art.Panel), ImVec2(left, top), ImVec2(left + panelW + f.x0, top + f.height),
                           kPanelUv0, kPanelUv1, White(255));
        // Rows are drawn, and so can act on presses, only with the panel fully in place.
        if (t >= 1) {
            // The window is 255 - 15 = 240 units high, exactly five rows of 48; the two sets of
            // constants must change together.
            DrawConfigOptions(context, ImVec2(left, top + kListTop * f.s),
                              ImVec2(left + panelW, top + kListBottom * f.s),
                              ImVec2(left + kListIndent * f.s, top + kListTop * f.s),
                              ImVec2(left + panelW, top + f.height - kListFloor * f.s));
            // Must follow the rows, since the selected one writes DescriptionText while it is
            // drawn.
            if (State.MenuFocus == kFocusRows || State.MenuFocus == kFocusEdit)
                DrawOptionDescription(State.DescriptionText);
        }
    }

    if (menuAlpha < 1) ScaleVertexAlpha(list, firstVertex, menuAlpha);
    // The guide is not part of this vertex range, so it gets the same alpha separately.
    ButtonGuide::Opacity = menuAlpha;
}

void PreviewLayer() {
    const float shown = OptionsMenu::Smooth(State.PreviewFade);
    if (!State.PreviewDefinition || !(shown > 0)) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    // Only the preview box is scaled by the fade, so it comes in while the menu beneath it goes
    // out.
    const int firstVertex = list->VtxBuffer.Size;
    DrawPreviewBox();
    ScaleVertexAlpha(list, firstVertex, shown);
}

} // namespace

// ------------------------------------------------------------ shared pieces

OptionsMenu::Frame OptionsMenu::CurrentFrame() {
    // The render size's values may be refitted on another thread; they are
    // written and read as relaxed atomics.
    auto load = [](float& value) { return std::atomic_ref<float>(value).load(std::memory_order_relaxed); };
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // A negative offset counts as 0, so the inner width never exceeds the display. A width of 1600
    // with x0 = 160 leaves 1280.
    const float x0 = std::max(0.0f, load(AspectParams::offsetX));
    return {load(UiScale), load(AspectParams::offsetY), x0, display.x, display.y, display.x - 2 * x0};
}

ImFont* OptionsMenu::Font() {
    // Without the menu's own font the atlas's first one is used, and ImGui's current font when the
    // atlas has none.
    if (Art.Font) return Art.Font;
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->Fonts.empty() ? ImGui::GetFont() : atlas->Fonts[0];
}

void OptionsMenu::PlayCue(X86Context* context, const char* name) {
    if (gCuePlayer) {
        gCuePlayer(context, name);
        return;
    }
    if (context) PlayUiSound(*context, name);
}

void OptionsMenu::MoveSelection(X86Context* context, int32_t* index, int32_t count,
                                const std::function<void(bool)>& onMove) {
    const double now = Now();
    // A new press restarts the delay, which makes `repeat` false below, so the press itself moves
    // the selection at once.
    if (State.UpPressed || State.DownPressed) State.RepeatStartTime = now;
    // A held direction moves again after 0.3 s and then about every 0.154 s. PrevRepeatTime keeps
    // the rate independent of the frame rate.
    const bool repeat = now - State.RepeatStartTime > kRepeatDelay && now - State.PrevRepeatTime >= kRepeatInterval;
    bool up = false, down = false;
    if (repeat) {
        State.PrevRepeatTime = now;
        // Held still has the previous frame's value here; up wins when both directions are held.
        up = State.UpHeld;
        down = !up && State.DownHeld;
    } else {
        up = State.UpPressed;
        down = !up && State.DownPressed;
    }
    // An empty list (the sound test without tracks) has nothing to move to.
    if ((!up && !down) || count <= 0) return;
    const int32_t old = *index;
    // Wraps at both ends: with four entries, up from 0 goes to 3 and down from 3 goes to 0.
    if (up) *index = old <= 0 ? count - 1 : old - 1;
    else *index = old + 1 < count ? old + 1 : 0;
    PlayCue(context, "cursor");
    if (onMove) onMove(down);
}

void OptionsMenu::BeginIntro() {
    // Called by Open from the title menu, and by SequenceStep once the zoom from the pause menu is
    // complete.
    SetMenuState(OptionsMenuState::Intro);
    State.IntroStartTime = Now();
    // The flags are passed by address, so changing them in State shows or hides a button without
    // opening the guide again. State lives as long as the process, so the addresses stay valid.
    const Button buttons[] = {
        {"Common_Exit", 115, EButtonIcon::Y, EButtonAlignment::Left, &State.ShowExitSelectButtons},
        {"Common_Reset", 100, EButtonIcon::X, EButtonAlignment::Right, &State.ShowResetButton},
        {"Common_Select", 75, EButtonIcon::A, EButtonAlignment::Right, &State.ShowExitSelectButtons},
    };
    ButtonGuide::Open(buttons);
    ButtonGuide::UseCentreAnchors = true;
    ButtonGuide::LeftAnchorX = kGuideLeftAnchor;
    ButtonGuide::RightAnchorX = kGuideRightAnchor;
    ButtonGuide::RowY = kGuideRowY;
}

void OptionsMenu::CloseSoundTestList() {
    // Tested before it is cleared below: a stop is requested only if a track was asked for while
    // the list was open.
    if (State.SoundTestPlaying) SoundTestRequest.exchange(-2);
    State.SoundTestPlaying = false;
    State.SoundTestPlayingTrack = -1;
    State.SoundTestOpen = false;
    State.ScrollArrows = {};
    State.RowCursor = State.SoundTestReturnRow;
}

// ------------------------------------------------------------ entry points

void OptionsMenu::Init() {
    State.DescriptionText.clear();
    Art.Background = LoadMenuImage(OptionsBackgroundImage, "background");
    Art.Panel = LoadMenuImage(OptionsPanelImage, "panel");
    Art.CategoryIcons = LoadMenuImage(CategoryIconsImage, "category icon");
    Art.Banner = LoadMenuImage(OptionsBannerImage, "banner");
    Art.ValueArrow = LoadMenuImage(ArrowImage, "value arrow");
    Art.Gauge = LoadMenuImage(GaugeImage, "gauge");
    FindMenuFont();
    // The background's flames are in the banner atlas, its streaks in the
    // panel atlas.
    BackgroundFlameTexture = TextureOf(Art.Banner);
    // Both background pointers are borrowed from Art, which is why ReleaseOptionsMenuTextures
    // clears them before it frees the images.
    BackgroundStreakTexture = TextureOf(Art.Panel);
}

void OptionsMenu::Open(bool isPause, int32_t player) {
    State.OpenedFromPause = isPause;
    State.MenuPlayer = player;
    UpdateUiFontSize();

    State.PreviewFade = 0;
    State.PreviewDefinition = nullptr;
    ButtonGuide::Opacity = 1;
    State.ShowExitSelectButtons = false;
    OptionsMenuVisible.store(true, std::memory_order_relaxed);
    State.BindingPagesOpen = false;
    State.ListenState = 0;
    State.ZoomStartTime = BackgroundAnimationStart = Now();

    // Has to come before ResetRowCursor, because closing the list moves the cursor back to the
    // sound test's row.
    if (State.SoundTestOpen) CloseSoundTestList();
    // Renewed at each opening; RestartCheckAndClose compares the settings with it.
    for (IConfigDef* def : ConfigDefinitions) def->TakeSnapshot();

    State.OptionsCategory = -1;
    ResetRowCursor(false);
    LogInfo("OptionsMenu", "Opened from the {} menu by player {}", isPause ? "pause" : "title", player);
    if (isPause) {
        TitleMenuField = TitleMenuOwner = 0;
        SetMenuState(OptionsMenuState::ZoomIn);
    } else {
        BeginIntro();
    }
}

void OptionsMenu::Draw(X86Context* context) {
    if (!OptionsMenuVisible.load(std::memory_order_relaxed)) return;
    // The order matters: input is read first, navigation consumes its share, the fade is updated,
    // and the layers use the result.
    const Directions found = SequenceStep();
    NavigationStep(context);
    PreviewFadeStep();
    const float menuLeft = 1 - Smooth(State.PreviewFade);
    if (menuLeft > 0) BackgroundLayer(menuLeft);
    // Drawn even when the preview has faded the menu out completely, as the edited row takes its
    // input while being drawn.
    MenuLayer(context, menuLeft);
    PreviewLayer();
    EndFrameInput(found);
}

void ReleaseOptionsMenuTextures() {
    // Cleared before the resets below, so that the background never holds a pointer to a freed
    // image.
    BackgroundFlameTexture = nullptr;
    BackgroundStreakTexture = nullptr;
    Art.Background.reset();
    Art.Panel.reset();
    Art.CategoryIcons.reset();
    Art.Banner.reset();
    Art.ValueArrow.reset();
    Art.Gauge.reset();
    Art.Font = nullptr;
}

void SetOptionsMenuCuePlayer(OptionsMenuCuePlayer player) {
    gCuePlayer = player;
}

void SetOptionsMenuRestarter(OptionsMenuRestarter restarter) {
    gRestarter = restarter;
}
