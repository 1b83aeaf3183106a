// The installer wizard's frame: its background, the panel and the seven
// pages with their buttons and page flow, laid out in a 640 x 480 design
// space centred in the window (one unit is s pixels).
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/frontend_audio.h"
#include "base/log.h"
#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "install/installer.h"
#include "install/installer_wizard_state.h"
#include "install/wizard_buttons.h"
#include "locale/locale.h"
#include "locale/locale_format.h"
#include "ui/annotated_text.h"
#include "ui/background_animation.h"
#include "ui/imgui_effect_blocks.h"
#include "ui/imgui_utils.h"

namespace {

// The design space.
constexpr float kDesignWidth = 640.0f;
// A window rarely has this 4:3 shape, so DrawFrame takes the smaller of the two axis ratios as the
// scale and centres the rest.
constexpr float kDesignHeight = 480.0f;

// Text sizes: f = 18 s; the title f + floor(0.2 f), buttons floor(0.9 f),
// small text floor(0.7 f).
constexpr float kBaseFontSize = 18.0f;
constexpr float kTitleExtra = 0.2f;
constexpr float kButtonFactor = 0.9f;
constexpr float kSmallFactor = 0.7f;

// Layout, design units.
const ImVec2 kPanelMin(21, 54);
const ImVec2 kPanelMax(619, 416);
constexpr float kLeft = 26.0f;
constexpr float kRight = 613.0f;
constexpr float kTop = 59.0f;
constexpr float kContentWidth = kRight - kLeft;
constexpr float kTitleY = 124.0f;
constexpr float kTitleWrap = 457.0f;
constexpr float kButtonRow = 410.0f;
constexpr float kLineSpacing = 5.0f;
// Both button rows hang off kButtonRow, which is also the bottom of the content area: Next spans
// 320 to 340 and Back or Quit 355 to 375.
constexpr float kNextTop = kButtonRow - 90, kNextBottom = kButtonRow - 70;
constexpr float kBackTop = kButtonRow - 55, kBackBottom = kButtonRow - 35;
constexpr float kStandardButtonWidth = 45.0f;
constexpr float kPlayButtonWidth = 75.0f;
constexpr float kRetryButtonWidth = 50.0f;

// Timing.
constexpr double kBlackSeconds = 1.0;    // the first second shows only black
constexpr float kOpenSpeed = 3.3333333f; // open factor per second (0.3 s)
constexpr double kPlayEndSeconds = 1.0;  // the play route's fade-out
constexpr double kDropFlashSpeed = 2.0;  // the drop outline fades in 0.5 s
constexpr double kCreditsDelay = 1.0;    // before the marquee moves
constexpr float kCreditsSpeed = 50.0f;   // design units per second
constexpr float kCreditsGap = 80.0f;     // between repetitions

// Page 2.
constexpr float kPathBoxX = 100, kPathBoxY = 200, kPathBoxWidth = 350, kPathBoxMinHeight = 32;
constexpr float kPathTextInset = 8, kPathTextX = 110, kPathBoxTextMargin = 12;
constexpr float kBrowseX = 465, kBrowseRightMargin = 20, kBrowseMinWidth = 80, kBrowseHeight = 20;
const ImVec2 kMessagePos(32, 65);
constexpr float kMessageWrap = kContentWidth - 12;

// Page 4.
constexpr float kBarLeft = kLeft + 20, kBarRight = kRight - 20, kBarHeight = 24;
// With the values above this is 234.5, halfway down the content area, so the bar follows when kTop
// or kButtonRow changes.
constexpr float kBarCentreY = (kTop + kButtonRow) / 2;
constexpr float kPercentDrop = 24;
const ImVec2 kFileLinePos(46, 69);

// Page 5.
constexpr const char* kMakerName = "Quillfen";
constexpr float kLogoHeightFactor = 1.6f;
constexpr float kLogoAspect = 1.0788382f; // the logo's drawn region, 520 x 482 texels
// The texture coordinates span 0.8125 by 0.94140625, which is 520 x 482 texels in a 640 x 512
// texture. kLogoAspect is the ratio of those two sizes, so the three constants must change
// together or the logo is stretched.
const ImVec2 kLogoUvMin(0.1109375f, 0.033203125f);
const ImVec2 kLogoUvMax(0.9234375f, 0.974609375f);
constexpr float kLogoGap = 8, kNameDrop = 25, kCreditsInset = 40, kCreditsDrop = 10, kCreditsHeight = 1.5f;

// Page 0.
constexpr float kLanguageColumnShare = 0.38f, kLanguageColumnWidth = 75, kLanguageSideShare = 0.3f;
constexpr float kLanguageBottomShare = 0.375f, kLanguageButtonHeight = 22, kLanguageRowStep = 32;
constexpr float kLanguageLabelSize = 18;

// Colours.
constexpr ImU32 kBlack = 0xFF000000;
// ImGui's default packing puts alpha in the top byte, then blue, green and red, so 0xFF00FFFF
// below is opaque yellow and 0xFF6464FF a light red.
constexpr ImU32 kWhite = 0xFFFFFFFF;
constexpr ImU32 kSoftWhite = 0x7FFFFFFF;
constexpr ImU32 kYellow = 0xFF00FFFF;
constexpr ImU32 kUnderlay = 0x7F000000;
constexpr ImU32 kDarkBlue = 0xFF280000;
constexpr ImU32 kLightRed = 0xFF6464FF;
constexpr ImU32 kVersionColour = 0x46FFFFFF;
constexpr float kUnderlayOffset = 1.5f;
constexpr float kUnderlayShaderValue = 1.0f;

// Labels are UTF-8 written as hex escapes. The French literal is split after its escape because
// the following "a" is itself a hex digit and would be read as part of it.
struct LanguageButton {
    const char* label;
    ELanguage language;
};
// clang-format off
constexpr LanguageButton kLanguageButtons[] = {
    {"Fran\xC3\xA7" "ais", ELanguage::French},
    {"Deutsch", ELanguage::German},
    {"English", ELanguage::English},
    {"Espa\xC3\xB1" "ol", ELanguage::Spanish},
    {"Italiano", ELanguage::Italian},
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", ELanguage::Japanese},
};
// clang-format on
constexpr int32_t kDefaultLanguageButton = 2; // English

// DrawPage indexes this array with the page number, so its order must match the values of
// WizardPage. A page number past the end gets no title from there, and DrawInstallFailed draws its
// own text instead.
constexpr const char* kTitleKeys[] = {
    "Installer_Page_SelectLanguage", "Installer_Page_Introduction", "Installer_Page_SelectGame",
    "Installer_Page_CheckSpace",     "Installer_Page_Installing",   "Installer_Page_InstallSucceeded",
};

// What every part of a frame works with.
struct Frame {
    X86Context* context;
    ImDrawList* list;
    ImFont* font;
    // Pixels per design unit. Values named in design units are multiplied by it exactly once,
    // while the font sizes in the wizard state are already in pixels.
    float s;
    ImVec2 viewport; // the main viewport's position
    ImVec2 origin;   // the design origin in pixels
    double time;
};

// Turns design units into screen pixels. With s = 2.25 and an origin of (240, 0), the point (100,
// 200) lands at (465, 450).
ImVec2 At(const Frame& f, float x, float y) {
    return ImVec2(f.origin.x + x * f.s, f.origin.y + y * f.s);
}

void DrawSoftText(const Frame& f, float size, ImVec2 pos, ImU32 colour, const char* text) {
    DrawTextWithUnderlay(f.font, size, pos, colour, text, kUnderlayOffset, kUnderlayShaderValue, kUnderlay);
}

// The title's wrap width in pixels.
float TitleWrap(const Frame& f) {
    // Half a title character size is taken off the wrap width: at s = 2 the title size is 43, so
    // the width is 914 - 21.5 = 892.5 pixels.
    return kTitleWrap * f.s - Wizard().titleFontSize / 2;
}

// Uses the same font size, wrap width and line spacing as DrawTitleParagraph does when drawing. If
// they differed, lines would break elsewhere and the centring based on this size would be off.
ImVec2 MeasureParagraph(const Frame& f, const char* text) {
    return MeasureAnnotatedText(f.font, Wizard().titleFontSize, TitleWrap(f), kLineSpacing, text);
}

// The x at which a paragraph of `width` pixels is centred in the content.
float CentredX(const Frame& f, float width) {
    return At(f, kLeft, 0).x + (kContentWidth * f.s - width) / 2;
}

void DrawWizardParagraph(const Frame& f, const char* text, float wrap, ImVec2 pos) {
    const float size = Wizard().titleFontSize;
    // The annotated text code does the line breaking and calls back for each piece: the first
    // callback draws the text lines at the title size, the second draws annotations at the size it
    // is handed.
    DrawAnnotatedText(
        f.font, size, wrap, pos, kLineSpacing, text,
        [&](const char* line, ImVec2 at) { DrawSoftText(f, size, at, kWhite, line); },
        [&](const char* annotation, float annotationSize, ImVec2 at) {
            DrawSoftText(f, annotationSize, at, kWhite, annotation);
        },
        false);
}

// A paragraph at the title's place; returns its size.
ImVec2 DrawTitleParagraph(const Frame& f, const char* text) {
    const ImVec2 size = MeasureParagraph(f, text);
    DrawWizardParagraph(f, text, TitleWrap(f), ImVec2(CentredX(f, size.x), At(f, 0, kTitleY).y));
    return size;
}

// A button `width` units wide between `top` and `bottom`, centred in the
// content.
bool CentredButton(const Frame& f, float top, float bottom, float width, const char* label, bool enabled,
                   const char* cue, bool isDefault) {
    // The centre is 319.5, so a standard button 45 units wide runs from 297 to 342.
    const float centre = (kLeft + kRight) / 2;
    return WizardButton(f.context, f.font, At(f, centre - width / 2, top), At(f, centre + width / 2, bottom), label,
                        Wizard().buttonFontSize, enabled, cue, isDefault);
}

bool NextButtonActivated(const Frame& f, const char* key, float width, bool enabled, bool isDefault) {
    return CentredButton(f, kNextTop, kNextBottom, width, Localise(key).c_str(), enabled, "decide", isDefault);
}

void NextButton(const Frame& f, bool isDefault) {
    WizardState& w = Wizard();
    // Adding one relies on the WizardPage values being consecutive in the order the pages are
    // visited. Pages that need work before moving on call NextButtonActivated and set the page
    // themselves.
    if (NextButtonActivated(f, "Installer_Button_Next", kStandardButtonWidth, true, isDefault))
        w.page = static_cast<WizardPage>(w.page + 1);
}

void BackButton(const Frame& f, bool enabled) {
    WizardState& w = Wizard();
    if (CentredButton(f, kBackTop, kBackBottom, kStandardButtonWidth, Localise("Installer_Button_Back").c_str(),
                      enabled, "cancel", false))
        w.page = static_cast<WizardPage>(w.page - 1);
}

void QuitButton(const Frame& f) {
    // The button call stands first in the condition so that the button is still drawn and handled
    // after a quit was requested; the second test keeps QuitWizard from being called again from
    // here.
    if (CentredButton(f, kBackTop, kBackBottom, kStandardButtonWidth, Localise("Installer_Button_Quit").c_str(), true,
                      "cancel", false) &&
        !Wizard().quitRequested)
        QuitWizard();
}

// The UI shader's text parameters around one language label.
void SetTextEffects(ImVec2 origin) {
    // Each call hands back a block of floats to be filled in for the text that follows. Pair this
    // with ClearTextEffects after the label.
    float* block = AddImGuiEffectCallback(ImGuiEffect::Origin);
    block[0] = origin.x;
    block[1] = origin.y;
    // No squeeze: min(1, maximum width / label width) without a width limit.
    block = AddImGuiEffectCallback(ImGuiEffect::Scale);
    block[0] = block[1] = 1.0f;
}

void ClearTextEffects() {
    // The neutral scale is 1, not 0, so only the gradient block can be cleared with zeros. The
    // reset keeps one label's origin from applying to whatever is drawn next.
    std::memset(AddImGuiEffectCallback(ImGuiEffect::Gradient), 0, kImGuiEffectBlockBytes);
    float* block = AddImGuiEffectCallback(ImGuiEffect::Scale);
    block[0] = block[1] = 1.0f;
    block = AddImGuiEffectCallback(ImGuiEffect::Origin);
    block[0] = block[1] = 0.0f;
}

// Lays the six languages out as two columns of three, filled from the bottom up: French, German
// and English on the left with English on top, then Spanish, Italian and Japanese on the right.
// Sizes in here scale with UiScale, whereas the rectangle passed in was scaled with the frame's s.
void LanguageButtons(const Frame& f, ImVec2 min, ImVec2 max) {
    WizardState& w = Wizard();
    const float u = UiScale;
    const float width = max.x - min.x, height = max.y - min.y;
    const float column = std::min(kLanguageColumnShare * width, kLanguageColumnWidth * u);
    // The columns are inset by the same share from either side. For an area from x = 26 to 613
    // with UiScale 1, a column is 75 wide and the left edges are 202.1 and 361.9.
    const float columnLeft[2] = {min.x + kLanguageSideShare * width, max.x - kLanguageSideShare * width - column};
    const float lowestBottom = max.y - kLanguageBottomShare * height;
    const float labelSize = kLanguageLabelSize * u;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kLanguageButtons)); ++i) {
        const int row = i % 3; // from the bottom
        const float bottom = lowestBottom - kLanguageRowStep * u * static_cast<float>(row);
        const ImVec2 rectMin(columnLeft[i / 3], bottom - kLanguageButtonHeight * u);
        const ImVec2 rectMax(columnLeft[i / 3] + column, bottom);

        // A selectedLanguage of -1 means that nothing was picked yet. English then counts as
        // selected, so it is highlighted and activating it does nothing more.
        const bool isDefaultEnglish = w.selectedLanguage == -1 && i == kDefaultLanguageButton;
        const bool selected = i == w.selectedLanguage || isDefaultEnglish;
        bool focused = false;
        // Only registers the rectangle and reports focus and activation; the label is drawn
        // further down, since it has its own colours and text effects.
        const bool activated = RegisterWizardButton(rectMin, rectMax, focused, selected);
        bool chosen = false;
        if (!selected && activated) {
            PlayWizardCue(f.context, "decide");
            // Stored at once because the loop also writes the default language. Picking French (0)
            // stops English (2) from counting as the default later in this pass, and picking
            // Spanish (3) writes the setting after English did, so the picked language wins either
            // way.
            w.selectedLanguage = i;
            chosen = true;
        }

        const char* label = kLanguageButtons[i].label;
        const ImVec2 size = f.font->CalcTextSizeA(labelSize, FLT_MAX, 0.0f, label);
        const ImVec2 pos((rectMin.x + rectMax.x - size.x) / 2, (rectMin.y + rectMax.y - size.y) / 2 - u);
        // The effect origin is the top centre of the label, not its left edge.
        SetTextEffects(ImVec2(pos.x + size.x / 2, pos.y));
        if (!selected && !chosen && !focused) {
            DrawSoftText(f, labelSize, pos, kSoftWhite, label);
        } else {
            f.list->AddText(f.font, labelSize, pos, kYellow, label);
        }
        ClearTextEffects();
        // Until a language is chosen every frame of the page says English.
        if (isDefaultEnglish || chosen) Config::Language.SetValue(kLanguageButtons[i].language);
    }
}

void DrawSelectLanguage(const Frame& f) {
    LanguageButtons(f, At(f, kLeft, kTop), At(f, kRight, kButtonRow));
    NextButton(f, false);
    QuitButton(f);
}

void DrawIntroduction(const Frame& f) {
    BackButton(f, true);
    NextButton(f, true);
}

// The source check's result, once its thread has finished.
void CollectSourceCheck() {
    WizardState& w = Wizard();
    // Polled once per frame. The done flag is tested before joining, so the frame does not wait
    // for a check that is still running.
    if (!w.sourceCheckThread || !w.sourceCheckDone.load()) return;
    // The result fields are read only after the join, when the thread can no longer write to them.
    // Dropping the thread object then marks that no check is running, which DrawSelectGame and
    // HandleBackRequest test.
    w.sourceCheckThread->join();
    w.sourceCheckThread.reset();
    if (w.sourceValid) {
        // Ownership of the opened file system moves into checkedSource, so sourceInfo no longer
        // holds it afterwards.
        w.checkedSource = std::move(w.sourceInfo.fileSystem);
        w.selectError.clear();
        w.requiredBytes = w.sourceInfo.totalSize;
        // Takes effect on the next frame: DrawPage has already picked this page, so the rest of
        // the select page is still drawn.
        w.page = kPageCheckSpace;
    } else {
        w.selectError = Localise("Installer_Message_InvalidFileSelected");
    }
}

void DrawSelectGame(const Frame& f) {
    WizardState& w = Wizard();
    CollectSourceCheck();
    // Taken after CollectSourceCheck, so the buttons come back in the same frame in which the
    // result arrives. While it is true, Browse, Back and Next are disabled.
    const bool checking = w.sourceCheckThread != nullptr;
    const bool chosen = !w.sourcePath.empty();
    const float small = w.smallFontSize;
    const float textWidth = (kPathBoxWidth - 2 * kPathTextInset) * f.s;

    // The path box and its text.
    std::string text;
    float boxHeight = kPathBoxMinHeight;
    if (chosen) {
        text = ShortenPathFromFront(w.sourcePath, f.font, small, textWidth);
    } else {
        text = Localise("Installer_Page_NoFileSelected");
        const float height = f.font->CalcTextSizeA(small, FLT_MAX, textWidth, text.c_str()).y;
        // Only the placeholder may wrap and make the box grow. At s = 1 a text 24 high gives a box
        // of 36, while one 12 high stays at the minimum of 32. A chosen path is shortened to one
        // line instead.
        boxHeight = std::max(kPathBoxMinHeight, height / f.s + kPathBoxTextMargin);
    }
    // The origin is passed relative to the viewport because the viewport's position goes in as a
    // separate argument.
    DrawScaledRectFilled(f.list, f.viewport, f.s, f.origin.x - f.viewport.x, f.origin.y - f.viewport.y, kPathBoxX,
                         kPathBoxY, kPathBoxWidth, boxHeight, kDarkBlue);
    const float textHeight = f.font->CalcTextSizeA(small, FLT_MAX, chosen ? 0.0f : textWidth, text.c_str()).y;
    const ImVec2 textPos = At(f, kPathTextX, kPathBoxY + (boxHeight - textHeight / f.s) / 2);
    f.list->AddText(f.font, small, textPos, kSoftWhite, text.c_str(), nullptr, textWidth);

    // The outline that marks a drop, fading over half a second.
    if (w.dropTime >= 0.0) {
        // A quarter of a second after the drop this gives 0.5, hence an alpha of 127.
        const double fade = 1.0 - kDropFlashSpeed * (f.time - w.dropTime);
        if (fade > 0.0) {
            const ImU32 colour = (static_cast<ImU32>(fade * 255.0) << IM_COL32_A_SHIFT) | 0x00FFFF;
            f.list->AddRect(At(f, kPathBoxX, kPathBoxY), At(f, kPathBoxX + kPathBoxWidth, kPathBoxY + boxHeight),
                            colour, 0.0f, 0, 2.0f * f.s);
        } else {
            w.dropTime = -1.0;
        }
    }

    // Browse, with its label shrunk to the room right of the box.
    const char* browse = Localise("Installer_Header_Browse").c_str();
    const float browseSize =
        FitTextSize(f.font, w.buttonFontSize, browse, (kRight - kBrowseRightMargin - kBrowseX) * f.s);
    const float labelWidth = f.font->CalcTextSizeA(browseSize, FLT_MAX, 0.0f, browse).x;
    const float browseWidth = std::max(labelWidth, kBrowseMinWidth * f.s);
    const ImVec2 browseMin = At(f, kBrowseX, kPathBoxY + (boxHeight - kBrowseHeight) / 2);
    const ImVec2 browseMax(browseMin.x + browseWidth, browseMin.y + kBrowseHeight * f.s);
    // Browse is the default button only until a source is chosen; then Next takes over that role.
    // The click just raises a flag and leaves the page as it is.
    if (WizardButton(f.context, f.font, browseMin, browseMax, browse, browseSize, !checking, "decide", !chosen))
        w.browseRequested = true;

    BackButton(f, !checking);

    if (!w.selectError.empty()) {
        const float wrap = kMessageWrap * f.s;
        const float size = FitTextSize(f.font, w.buttonFontSize, w.selectError.c_str(), wrap);
        f.list->AddText(f.font, size, At(f, kMessagePos.x, kMessagePos.y), kLightRed, w.selectError.c_str(), nullptr,
                        wrap);
    }

    // Without a chosen source the short-circuit skips the call, so Next is neither drawn nor able
    // to take focus.
    if (chosen && NextButtonActivated(f, "Installer_Button_Next", kStandardButtonWidth, !checking, true)) {
        // Free space is read here, before the check, so that the figure is ready when
        // CollectSourceCheck switches to the space page.
        w.availableBytes = AvailableBytesFor(w.installFolder);
        w.selectError.clear();
        // The page stays until the check's result is collected.
        StartSourceCheck();
    }
}

void DrawCheckSpace(const Frame& f, ImVec2 titleSize) {
    WizardState& w = Wizard();
    const std::string text = CheckSpaceText();
    const ImVec2 size = MeasureParagraph(f, text.c_str());
    // The text starts one title-size line below the title, however many lines the title wrapped
    // to.
    const float top = At(f, 0, kTitleY).y + titleSize.y + w.titleFontSize;
    DrawWizardParagraph(f, text.c_str(), TitleWrap(f), ImVec2(CentredX(f, size.x), top));

    BackButton(f, true);
    if (NextButtonActivated(f, "Common_Install", kStandardButtonWidth, true, true)) {
        w.page = kPageInstalling;
        // The flags and the progress are reset before the thread starts. Done afterwards, the
        // reset could wipe values the new thread had already written.
        ResetInstallFlags();
        w.installProgress.exchange(0.0f);
        w.installerThread = StartInstallerThread();
    }
}

void DrawInstalling(const Frame& f) {
    WizardState& w = Wizard();
    // Read once so that the title and the file line agree within a frame. The file line is left
    // out while compiling.
    const bool compiling = w.compiling.load();
    DrawTitleParagraph(f, Localise(compiling ? "Installer_Page_Compiling" : "Installer_Page_Installing").c_str());

    const float barTop = kBarCentreY - kBarHeight / 2;
    if (!compiling) {
        // The pointer is loaded once, so the null test and the use below see the same string even
        // if the installer thread moves on. That string must stay valid until the line is built.
        const char* file = w.currentFile.load();
        if (file && *file) {
            // The text and the path joined, never used as a format.
            const std::string line = Localise("Common_File") + ": " + file;
            const float small = w.smallFontSize;
            DrawTextParagraph(
                f.font, small, (kBarRight - kBarLeft) * f.s, At(f, kFileLinePos.x, kFileLinePos.y), kLineSpacing,
                line.c_str(), [&](const char* text, ImVec2 at) { DrawSoftText(f, small, at, kSoftWhite, text); },
                false);
        }
    }

    // One load serves both the bar and the percentage, so they cannot disagree within a frame.
    w.shownProgress = w.installProgress.load();
    f.list->AddRectFilled(At(f, kBarLeft, barTop), At(f, kBarRight, barTop + kBarHeight), kDarkBlue);
    // The fill is capped at the bar's full width; the percentage below prints the progress
    // uncapped.
    const float filled = (kBarRight - kBarLeft) * f.s * std::min(1.0f, w.shownProgress);
    if (filled > 0.0f) {
        const ImVec2 min = At(f, kBarLeft, barTop);
        f.list->AddRectFilled(min, ImVec2(min.x + filled, min.y + kBarHeight * f.s), kYellow);
    }

    std::array<char, 32> percent {};
    std::snprintf(percent.data(), percent.size(), "%.1f%%", w.shownProgress * 100.0f);
    const ImVec2 size = f.font->CalcTextSizeA(w.buttonFontSize, FLT_MAX, 0.0f, percent.data());
    const ImVec2 centre = At(f, (kBarLeft + kBarRight) / 2, kBarCentreY + kPercentDrop);
    DrawSoftText(f, w.buttonFontSize, ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), kWhite, percent.data());

    // installFailed is read only once installFinished is seen, so the installer thread has to
    // store the failure first, or a failed install could be shown as a success.
    if (w.installFinished.load()) w.page = w.installFailed.load() ? kPageInstallFailed : kPageInstallSucceeded;
}

// Shows the credits on one clipped line: centred and still when they fit, otherwise as an endless
// marquee. The text is rebuilt when the current language differs from the one it was built for.
void DrawCredits(const Frame& f, ImVec2 min, ImVec2 max) {
    WizardState& w = Wizard();
    if (w.creditsLanguage != CurrentLanguage()) BuildCreditsText();
    // Negative means not started. The start lies one second ahead, so elapsed is negative at first
    // and the offset stays 0 during the delay.
    if (w.creditsScrollStart < 0.0) w.creditsScrollStart = f.time + kCreditsDelay;
    const float small = w.smallFontSize;
    const ImVec2 size = f.font->CalcTextSizeA(small, FLT_MAX, 0.0f, w.creditsText.c_str());
    const float y = min.y + (max.y - min.y - size.y) / 2;
    f.list->PushClipRect(min, max);
    if (max.x - min.x >= size.x) {
        DrawSoftText(f, small, ImVec2(min.x + (max.x - min.x - size.x) / 2, y), kWhite, w.creditsText.c_str());
    } else {
        // One cycle is the text plus the gap, and a second copy follows one cycle behind. At s = 1
        // a text 900 wide has a cycle of 980; after 20 seconds it has moved 1000, which wraps to
        // an offset of 20. The second copy then stands exactly where the first will be at the
        // wrap, so no jump shows.
        const float cycle = kCreditsGap * f.s + size.x;
        const double elapsed = f.time - w.creditsScrollStart;
        const float offset =
            elapsed > 0.0 ? static_cast<float>(std::fmod(elapsed * kCreditsSpeed * f.s, static_cast<double>(cycle)))
                          : 0.0f;
        DrawSoftText(f, small, ImVec2(min.x - offset, y), kWhite, w.creditsText.c_str());
        DrawSoftText(f, small, ImVec2(min.x - offset + cycle, y), kWhite, w.creditsText.c_str());
    }
    f.list->PopClipRect();
}

void DrawInstallSucceeded(const Frame& f, ImVec2 titleSize) {
    WizardState& w = Wizard();
    const ImVec2 name = f.font->CalcTextSizeA(w.titleFontSize, FLT_MAX, 0.0f, kMakerName);
    const float logoHeight = kLogoHeightFactor * name.y;
    const float logoWidth = logoHeight * kLogoAspect;
    // Logo, gap and name are centred as one group. At s = 1 a name of 60 x 20 gives a logo about
    // 34.5 x 32, a group about 102.5 wide and a left edge near 268.2.
    const float groupLeft = (At(f, kLeft, 0).x + At(f, kRight, 0).x) / 2 - (kLogoGap * f.s + logoWidth + name.x) / 2;
    const float nameTop = At(f, 0, kTitleY).y + titleSize.y + kNameDrop * f.s;
    // The logo is taller than the name, so this moves its top above nameTop to line up their
    // vertical centres.
    const ImVec2 logoMin(groupLeft, nameTop + (name.y - logoHeight) / 2);
    const ImVec2 logoMax(logoMin.x + logoWidth, logoMin.y + logoHeight);
    // Without a texture only the image is skipped; the name and the credits keep their places.
    if (w.logoTexture) f.list->AddImage(w.logoTexture.get(), logoMin, logoMax, kLogoUvMin, kLogoUvMax, kWhite);
    DrawSoftText(f, w.titleFontSize, ImVec2(logoMax.x + kLogoGap * f.s, nameTop), kWhite, kMakerName);

    const float stripTop = logoMax.y + kCreditsDrop * f.s;
    DrawCredits(f, ImVec2(At(f, kLeft + kCreditsInset, 0).x, stripTop),
                ImVec2(At(f, kRight - kCreditsInset, 0).x, stripTop + kCreditsHeight * w.smallFontSize));

    QuitButton(f);
    if (NextButtonActivated(f, "Installer_Button_PlayGame", kPlayButtonWidth, true, true)) {
        // Only starts the closing. DrawFrame then shuts the panel, DrawBackground fades the
        // picture, and running is cleared once both are done and the sound has stopped.
        w.closing = true;
        FadeOutFrontendMusic();
    }
}

void DrawInstallFailed(const Frame& f) {
    WizardState& w = Wizard();
    DrawTitleParagraph(f, w.failureMessage.empty() ? Localise("Installer_Page_InstallFailed").c_str()
                                                   : w.failureMessage.c_str());
    if (NextButtonActivated(f, "Installer_Button_Retry", kRetryButtonWidth, true, true)) {
        // The thread is joined before its object is dropped and before the install flags are
        // reset, so it cannot write to them after the reset.
        if (w.installerThread && w.installerThread->joinable()) w.installerThread->join();
        w.installerThread.reset();
        w.selectError.clear();
        w.page = kPageSelectGame;
        ResetInstallFlags(); // the chosen source stays chosen
    }
    QuitButton(f);
}

void DrawPage(const Frame& f) {
    WizardState& w = Wizard();
    ImVec2 titleSize(0, 0);
    // A copy, because the page functions may change w.page while they draw; the title and the
    // content then still belong to the same page.
    const WizardPage page = w.page;
    if (w.shownPage != static_cast<int32_t>(page)) {
        // Where the player is, for a log that goes with a report.
        LogInfo("InstallerWizard", "Showing page {} ({})", static_cast<uint32_t>(page), WizardPageName(page));
        w.shownPage = static_cast<int32_t>(page);
    }
    if (page < std::size(kTitleKeys)) {
        const char* title = Localise(kTitleKeys[page]).c_str();
        titleSize = MeasureParagraph(f, title);
        // The installing page draws its own title, which changes when compiling starts.
        if (page != kPageInstalling) DrawTitleParagraph(f, title);
    }
    switch (page) {
    case kPageSelectLanguage: DrawSelectLanguage(f); break;
    case kPageIntroduction: DrawIntroduction(f); break;
    case kPageSelectGame: DrawSelectGame(f); break;
    case kPageCheckSpace: DrawCheckSpace(f, titleSize); break;
    case kPageInstalling: DrawInstalling(f); break;
    case kPageInstallSucceeded: DrawInstallSucceeded(f, titleSize); break;
    case kPageInstallFailed: DrawInstallFailed(f); break;
    }
}

// The back request of the keyboard and gamepads, once the page is drawn.
void HandleBackRequest(const Frame& f) {
    WizardState& w = Wizard();
    WizardFocusState& focus = WizardFocus();
    if (!focus.backRequested) return;
    // Cleared before anything is decided, so a request that the current page ignores does not
    // linger into a later frame.
    focus.backRequested = false;
    if (w.closing) return;
    switch (w.page) {
    case kPageSelectLanguage:
        PlayWizardCue(f.context, "cancel");
        if (!w.quitRequested) QuitWizard();
        break;
    case kPageIntroduction:
    case kPageCheckSpace:
        PlayWizardCue(f.context, "cancel");
        w.page = static_cast<WizardPage>(w.page - 1);
        break;
    case kPageSelectGame:
        // Mirrors the disabled Back button: the page cannot be left while the source check is
        // running.
        if (w.sourceCheckThread) break;
        PlayWizardCue(f.context, "cancel");
        w.page = kPageIntroduction;
        break;
    // Going back is ignored from here on. A failed install is left through its Retry or Quit
    // button.
    case kPageInstalling:
    case kPageInstallSucceeded:
    case kPageInstallFailed: break;
    }
}

void DrawBackground(const Frame& f, ImVec2 display) {
    WizardState& w = Wizard();
    // DrawFrame does not get here during the black first second, so the one-second fade-in starts
    // after it.
    if (w.fadeInStart < 0.0) w.fadeInStart = f.time;
    float alpha = static_cast<float>(std::clamp(f.time - w.fadeInStart, 0.0, 1.0));
    if (w.closing) {
        if (w.closeStart < 0.0) w.closeStart = f.time;
        const double elapsed = f.time - w.closeStart;
        // Multiplied into the fade-in, so closing early starts from the brightness reached so far.
        // With the fade-in complete, 0.25 seconds of closing gives an alpha of 0.75.
        alpha *= elapsed > kPlayEndSeconds ? 0.0f : 1.0f - static_cast<float>(std::max(elapsed, 0.0));
    }
    // The background covers the whole display, not just the 4:3 design area that holds the panel.
    const ImVec2 min(0, 0);
    f.list->PushClipRect(min, display);
    if (w.backgroundTexture) {
        // The top 480 rows of the 512-row picture.
        f.list->AddImage(w.backgroundTexture.get(), min, display, ImVec2(0, 0), ImVec2(1, 0.9375f),
                         IM_COL32(255, 255, 255, static_cast<int>(alpha * 255.0f)));
    }
    DrawBackgroundSprites(min, display, alpha);
    DrawBackgroundQuads(min, display, alpha);
    f.list->PopClipRect();
}

} // namespace

// Names for the log. The switch has no default, so a compiler can warn about a page added without
// a name; a value outside the enum falls through to "unknown".
const char* WizardPageName(WizardPage page) {
    switch (page) {
    case kPageSelectLanguage: return "SelectLanguage";
    case kPageIntroduction: return "Introduction";
    case kPageSelectGame: return "SelectGame";
    case kPageCheckSpace: return "CheckSpace";
    case kPageInstalling: return "Installing";
    case kPageInstallSucceeded: return "InstallSucceeded";
    case kPageInstallFailed: return "InstallFailed";
    }
    return "unknown";
}

// Shrinks by the ratio of room to measured width and never enlarges. A text 200 wide at size 16
// with a room of 150 gets floor(16 * 150 / 200) = 12. Rounding down keeps the size whole and on
// the narrow side.
float FitTextSize(ImFont* font, float size, const char* text, float room) {
    const float width = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text).x;
    return width > room ? std::floor(size * room / width) : size;
}

std::string CheckSpaceText() {
    const WizardState& w = Wizard();
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    std::array<char, 128> required {}, available {};
    FormatLocalised(required, "Installer_Step_RequiredSpace", static_cast<double>(w.requiredBytes) / kGiB);
    // An available size of 0 is treated as not known: the buffer stays empty from its
    // initialisation, and the text ends after the required size and a line break.
    if (w.availableBytes != 0)
        FormatLocalised(available, "Installer_Step_AvailableSpace", static_cast<double>(w.availableBytes) / kGiB);
    std::array<char, 512> text {};
    std::snprintf(text.data(), text.size(), "%s\n%s", required.data(), available.data());
    return text.data();
}

// Keeps the end of a path, where the file name is, and puts "..." before the longest tail that
// fits the width in pixels. Tails are tried from long to short, so the first that fits is the
// longest. If not even a tail of two bytes fits, "..." alone is returned, whatever its width.
std::string ShortenPathFromFront(const std::string& path, ImFont* font, float size, float width) {
    const auto fits = [&](const std::string& text) {
        return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str()).x <= width;
    };
    if (fits(path)) return path;
    for (size_t k = path.size(); k >= 2; --k) {
        const size_t start = path.size() - k;
        // Whole characters only: a tail never starts inside a UTF-8 sequence.
        if ((static_cast<unsigned char>(path[start]) & 0xC0) == 0x80) continue;
        std::string candidate = "..." + path.substr(start);
        if (fits(candidate)) return candidate;
    }
    return "...";
}

namespace {

// Frame steps 2 to 8; whether the page was drawn.
bool DrawFrame(X86Context* context) {
    WizardState& w = Wizard();
    const ImGuiIO& io = ImGui::GetIO();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->AddRectFilled(ImVec2(0, 0), io.DisplaySize, kBlack);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // A viewport of one pixel or less, or of no size, falls back to a scale of 1 so that sizes do
    // not collapse to zero.
    const float a = viewport->Size.x > 1.0f ? viewport->Size.x / kDesignWidth : 1.0f;
    const float b = viewport->Size.y > 1.0f ? viewport->Size.y / kDesignHeight : 1.0f;
    Frame f {};
    f.context = context;
    f.list = list;
    f.font = w.wizardFont;
    // The smaller ratio keeps the whole design area visible. At 1920 x 1080 the ratios are 3 and
    // 2.25, so s is 2.25 and the area is 1440 wide with 240 pixels free on either side.
    f.s = std::min(a, b);
    f.viewport = viewport->Pos;
    f.origin = ImVec2(viewport->Pos.x + (viewport->Size.x - kDesignWidth * f.s) / 2,
                      viewport->Pos.y + (viewport->Size.y - kDesignHeight * f.s) / 2);
    f.time = ImGui::GetTime();
    // At s = 2.25 the base is 40.5, which gives a title size of 40.5 + 8 = 48.5, buttons at 36 and
    // small text at 28. They are recomputed each frame, so the text follows a resized window.
    const float base = kBaseFontSize * f.s;
    w.titleFontSize = base + std::floor(kTitleExtra * base);
    w.buttonFontSize = std::floor(kButtonFactor * base);
    w.smallFontSize = std::floor(kSmallFactor * base);

    if (f.time < kBlackSeconds) return false;

    const float step = io.DeltaTime * kOpenSpeed;
    // The clamp makes the factor reach exactly 0 and 1, which the comparisons below depend on.
    w.openFactor = std::clamp(w.closing ? w.openFactor - step : w.openFactor + step, 0.0f, 1.0f);

    DrawBackground(f, io.DisplaySize);

    // closeStart was set by DrawBackground just above, so that call has to come first.
    if (w.closing && w.openFactor <= 0.0f) {
        // The play route ends once the background has faded and the front
        // end is silent (a quit ends through its fade instead).
        if (w.closeStart >= 0.0 && !w.quitRequested && f.time - w.closeStart >= kPlayEndSeconds &&
            !FrontendEffectTracksPlaying() && !IsFrontendMusicPlaying())
            w.running = false;
        return false;
    }
    if (w.openFactor > 0.0f)
        DrawContainer(list, At(f, kPanelMin.x, kPanelMin.y), At(f, kPanelMax.x, kPanelMax.y), f.s, w.openFactor);
    // The page and its buttons exist only while the panel is fully open, so nothing can be pressed
    // while it opens or closes.
    if (w.openFactor < 1.0f) return false;

    DrawPage(f);
    DrawVersionString(w.wizardFont, kVersionColour);
    EndWizardButtonFrame(context);
    // Runs after the buttons so that a page change takes effect on the next frame, not halfway
    // through this one.
    HandleBackRequest(f);
    WizardFocus().acceptRequested = false;
    return true;
}

} // namespace

namespace InstallerWizard {

void Draw(X86Context* context) {
    WizardState& w = Wizard();
    if (!w.running || !w.wizardFont) return;
    // Has to precede the drawing, since the pages register their buttons as they are drawn;
    // EndWizardButtonFrame closes the round after the page.
    BeginWizardButtonFrame(w.page);
    // A back request while no page is shown (the first second, the panel
    // opening or closing) is dropped rather than acted on later.
    if (!DrawFrame(context)) WizardFocus().backRequested = false;
}

} // namespace InstallerWizard
