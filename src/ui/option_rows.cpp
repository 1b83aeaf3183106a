#include "ui/option_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <optional>

#include "audio/voice_language.h"
#include "base/log.h"
#include "base/process_state.h"
#include "config/config.h"
#include "d3d/device_state_entries.h"
#include "gpu/aspect_ratio.h"
#include "locale/locale.h"
#include "runtime/guest_memory.h"
#include "ui/game_controller_record.h"
#include "ui/game_patch_state.h"
#include "ui/imgui_utils.h"
#include "ui/option_list.h"
#include "ui/option_rows_video.h"
#include "ui/options_menu_state.h"

namespace {

using OptionsMenu::State;

// The arrows in design units; a bounce lasts 15 frames of 1/60 s.
constexpr float kArrowSize = 24;
constexpr float kArrowInset = 10;
constexpr float kArrowDrop = 5;
constexpr float kBounceHeight = 9;
constexpr double kBounceFrames = 15;
constexpr double kFramesPerSecond = 60;

// A row's geometry in design units.
constexpr float kNameLeft = 160;        // left of the row origin
constexpr float kTextDrop = 8;          // from the row's top to its text line
constexpr float kNameGap = 10;          // between the name's room and the value column
constexpr float kValueRight = 25;       // the value column's right edge, left of the panel's
constexpr float kValueWidth = 105;      // the value column
constexpr float kArrowsOutside = 35;    // the value arrows stand this far outside the column
constexpr float kNameSizeLess = 4;      // pixels less than UiFontSize, not scaled
constexpr float kValueSizeLess = 5.33f; // design units less than UiFontSize
// Scrolling texts: the gap before the copy, the speed and the wait.
constexpr float kNameGapScroll = 50, kValueGapScroll = 30, kScrollSpeed = 80;
constexpr double kNameScrollDelay = 1.0, kValueScrollDelay = 0.5;
constexpr float kUnderlayOffset = 2, kOutline = 1;

// Held steps: after this long a held direction repeats, one step per
// 1/60 s of game time, a cue at most every 0.05 s.
constexpr double kRepeatDelay = 0.5;
constexpr double kRepeatStep = 1.0 / 60;
constexpr double kRepeatCueGap = 0.05;
constexpr float kFineStep = 0.01f, kCoarseStep = 0.1f;

const ImU32 kSelectedName = IM_COL32(255, 255, 98, 255);
const ImU32 kSelectedUnderlay = IM_COL32(0, 0, 93, 255);
const ImU32 kWhite = IM_COL32(255, 255, 255, 255);
const ImU32 kBlack = IM_COL32(0, 0, 0, 255);
const ImU32 kDisabledValue = IM_COL32(255, 255, 255, 127);

// Where the title of track j sits in the game's text table.
constexpr uint32_t kTrackTitleIdBase = 6100100, kTrackTitleIdStep = 1000;
constexpr uint32_t kTrackCount = 55;
constexpr uint32_t kGameRecordWord = 0x00549640;
constexpr uint32_t kTrackMaskOffset = 0x1714;
constexpr uint32_t kTextTableWord = 0x0054BA14;
constexpr uint32_t kTextTableOffset = 0x5C;
constexpr uint32_t kTextEntrySize = 20;
constexpr uint32_t kTrackNameTable = 0x004EB278;
constexpr uint32_t kTitleUnitLimit = 128;
constexpr uint32_t kFileNameLimit = 256;

// The value kinds, for the per-kind repeat state.
enum RepeatKind { kFloatRepeat, kIntRepeat, kRepeatKinds };

// The one text GetMarqueeOffset scrolls.
struct MarqueeState {
    int32_t id = 0;
    std::string text;
    int32_t frame = -2;
    double start = 0;
};

struct RowsState {
    double repeatAccumulator[kRepeatKinds] = {};
    double repeatSoundTime[kRepeatKinds] = {};
    bool leftArrowBounce = false, rightArrowBounce = false;
    MarqueeState marquee;
};
RowsState gRows;
OptionRowCalls gCalls;

// The value of each type at the moment its row began editing.
template <typename T>
T& EditStartValue() {
    static T value {};
    return value;
}

double Now() {
    return ImGui::GetTime();
}

float Scale() {
    return OptionsMenu::CurrentFrame().s;
}

float TextWidth(ImFont* font, float size, const std::string& text) {
    return font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str(), text.c_str() + text.size()).x;
}

void Cue(X86Context* context, const char* name) {
    OptionsMenu::PlayCue(context, name);
}

void VideoSettingChanged(const IConfigDef* definition) {
    if (gCalls.videoSettingChanged) gCalls.videoSettingChanged(definition);
    else OnVideoSettingChanged(definition);
}

void VoiceLanguageChanged(X86Context* context, const IConfigDef* definition) {
    if (gCalls.applyVoiceLanguage) gCalls.applyVoiceLanguage(context, definition);
    else if (context) ApplyVoiceLanguage(*context, definition);
}

template <typename T>
void RunCallback(const typename ConfigDef<T>::Callback& callback, ConfigDef<T>& definition) {
    if (callback) callback(&definition);
}

// The arguments every kind shares, and the kind's limits.
struct RowArgs {
    X86Context* context;
    int32_t row;
    bool enabled;
    const std::string* disabledDescription;
    ImVec2 rowOrigin, panelMax;
};
template <typename T>
struct Limits {
    T minimum {}, maximum {};
    bool slider = false;
};

// The value a row works with: a float that is not finite counts as its default.
template <typename T>
T Current(const ConfigDef<T>& definition) {
    if constexpr (std::is_same_v<T, float>) return Config::FiniteValue(definition);
    else return definition.Value;
}

template <typename T>
std::string ValueForLog(const ConfigDef<T>& definition) {
    return definition.FormatValue(false);
}

// ---------------------------------------------------------------- steps

bool BoolStep(X86Context* context, ConfigDef<bool>& definition) {
    if (!State.LeftPressed && !State.RightPressed) return false;
    Cue(context, "cursor");
    definition.SetValue(!definition.Value);
    return true;
}

template <typename E>
bool EnumStep(X86Context* context, ConfigDef<E>& definition, const std::string& description) {
    const bool pressed = State.LeftPressed || State.RightPressed;
    const auto& names = definition.EnumNamesByValue;
    if (pressed && !names.empty()) {
        auto it = names.find(definition.Value);
        if (it == names.end()) {
            // A value without a name (not possible from the file): into the
            // table at the end the press points to.
            it = State.LeftPressed ? std::prev(names.end()) : names.begin();
        } else if (State.LeftPressed) {
            it = it == names.begin() ? std::prev(names.end()) : std::prev(it);
        } else {
            ++it;
            if (it == names.end()) it = names.begin();
        }
        definition.SetValue(it->first);
    }
    definition.SkipUnavailableValues(State.RightPressed);
    if (!pressed) return false;
    SetOptionDescription(&definition, description);
    Cue(context, "cursor");
    return true;
}

// The fine steps of a float or int row, with the hold repeat on game time.
// Returns whether a step was made; `value` is moved and clamped.
template <typename T>
bool FineStep(X86Context* context, T& value, T step, const Limits<T>& limits, RepeatKind kind, bool repeats,
              bool* repeated) {
    const double now = Now();
    double& accumulator = gRows.repeatAccumulator[kind];
    double& soundTime = gRows.repeatSoundTime[kind];
    const bool repeatPhase =
        repeats && (State.LeftHeld || State.RightHeld) && now - State.RepeatStartTime > kRepeatDelay;
    bool stepped = false, cueAllowed = true;
    *repeated = false;
    if (repeatPhase) {
        // A frame time that is not finite (or absurd) adds nothing or stops
        // at the row's limit: the repeat never runs away with the frame.
        const double frameTime = GuestFrameDeltaTime.load(std::memory_order_relaxed);
        if (std::isfinite(frameTime)) accumulator += frameTime;
        cueAllowed = now - soundTime > kRepeatCueGap;
        if (accumulator >= kRepeatStep) {
            State.PrevRepeatTime = now;
            const bool down = State.LeftHeld;
            while (accumulator >= kRepeatStep) {
                accumulator -= kRepeatStep;
                value = down ? value - step : value + step;
                if (down ? !(value > limits.minimum) : !(value < limits.maximum)) break;
            }
            stepped = *repeated = true;
        }
    } else {
        accumulator = 0;
        if (State.LeftPressed) value -= step, stepped = true;
        else if (State.RightPressed) value += step, stepped = true;
    }
    if (stepped && value >= limits.minimum && value <= limits.maximum && cueAllowed) {
        Cue(context, "cursor");
        soundTime = now;
    }
    value = std::clamp(value, limits.minimum, limits.maximum);
    return stepped;
}

uint32_t MenuPlayerPressedMask() {
    const uint32_t record = GameControllerRecordAddress(static_cast<uint32_t>(State.MenuPlayer));
    return GuestLoad<uint32_t>(GuestMemoryBase, record + kRecordButtonsPressed);
}

float RoundToHundredths(float value) {
    return static_cast<float>(std::round(static_cast<double>(value) * 100) / 100);
}

bool FloatStep(X86Context* context, ConfigDef<float>& definition, const Limits<float>& limits) {
    float value = Current(definition);
    const float before = value;
    if (&definition == &Config::MaxHUDWidth) {
        if (!State.LeftPressed && !State.RightPressed) return false;
        Cue(context, "cursor");
        definition.SetValue(NextHudWidthPreset(value, State.RightPressed));
        LogInfo("OptionsMenu", "{} = {}", definition.GetName(), ValueForLog(definition));
        return true;
    }
    // The coarse step: the shoulder buttons move by a tenth, rounded to
    // hundredths; it is not a step of its own (no change callback).
    const uint32_t pressed = MenuPlayerPressedMask();
    const bool coarseDown = pressed & (kRecordLeftTrigger | kRecordWhite);
    const bool coarseUp = !coarseDown && (pressed & (kRecordRightTrigger | kRecordBlack));
    if (coarseDown || coarseUp) {
        Cue(context, "cursor");
        value = std::clamp(RoundToHundredths(coarseDown ? value - kCoarseStep : value + kCoarseStep), limits.minimum,
                           limits.maximum);
        definition.SetValue(value);
        AdjustAfterVideoChange(&definition);
        value = Current(definition);
    }
    bool repeated = false;
    const bool stepped = FineStep(context, value, kFineStep, limits, kFloatRepeat, true, &repeated);
    definition.SetValue(value);
    if (value != before && (!repeated || value == limits.minimum || value == limits.maximum))
        LogInfo("OptionsMenu", "{} = {}", definition.GetName(), ValueForLog(definition));
    return stepped;
}

bool IntStep(X86Context* context, ConfigDef<int>& definition, const Limits<int>& limits) {
    const int before = definition.Value;
    VideoCoarseIntStep(context, definition, MenuPlayerPressedMask());
    int value = definition.Value;
    bool repeated = false;
    const bool stepped = FineStep(context, value, 1, limits, kIntRepeat, limits.slider, &repeated);
    definition.SetValue(value);
    if (value != before && (!repeated || value == limits.minimum || value == limits.maximum))
        LogInfo("OptionsMenu", "{} = {}", definition.GetName(), ValueForLog(definition));
    return stepped;
}

template <typename T>
bool Step(X86Context* context, ConfigDef<T>& definition, const Limits<T>& limits, const std::string& description) {
    if constexpr (std::is_same_v<T, bool>) {
        const bool stepped = BoolStep(context, definition);
        if (stepped) LogInfo("OptionsMenu", "{} = {}", definition.GetName(), ValueForLog(definition));
        return stepped;
    } else if constexpr (std::is_enum_v<T>) {
        const bool stepped = EnumStep(context, definition, description);
        if (stepped) LogInfo("OptionsMenu", "{} = {}", definition.GetName(), ValueForLog(definition));
        return stepped;
    } else if constexpr (std::is_same_v<T, float>) {
        return FloatStep(context, definition, limits);
    } else {
        return IntStep(context, definition, limits);
    }
}

// ---------------------------------------------------------------- input

void EndEditing() {
    OptionsMenu::SetFocus(kFocusRows);
    if (State.HudHiddenForPreview) {
        ShowGameHud(GuestMemoryBase);
        State.HudHiddenForPreview = false;
    }
}

// The selected row's input, in the order: accept, cancel, Reset, steps.
// Returns the row's editing flag after it.
template <typename T>
bool HandleInput(const RowArgs& a, ConfigDef<T>& definition, const Limits<T>& limits, const std::string& description) {
    bool editing = State.MenuFocus == kFocusEdit;
    if (!a.enabled) {
        if (State.AcceptPressed) {
            State.AcceptPressed = false;
            Cue(a.context, "cannot_decide");
            LogInfo("OptionsMenu", "{} cannot be changed now", definition.GetName());
        }
        return editing;
    }
    if (State.AcceptPressed) {
        State.AcceptPressed = false;
        Cue(a.context, "decide");
        if (State.MenuFocus == kFocusRows) {
            State.LeftHeld = State.RightHeld = false;
            RunCallback<T>(definition.EditBeginCallback, definition);
            OptionsMenu::SetFocus(kFocusEdit);
            SetOptionDescription(&definition, description);
            State.EditedDefinition = &definition;
            EditStartValue<T>() = Current(definition);
            HideHudForPreview(&definition);
            editing = true;
            LogInfo("OptionsMenu", "Editing {}: {}", definition.GetName(), ValueForLog(definition));
        } else if (State.MenuFocus == kFocusEdit) {
            if (Current(definition) != EditStartValue<T>()) {
                VideoSettingChanged(&definition);
                VoiceLanguageChanged(a.context, &definition);
                RunCallback<T>(definition.EditEndCallback, definition);
            }
            LogInfo("OptionsMenu", "{} confirmed: {}", definition.GetName(), ValueForLog(definition));
            EndEditing();
            editing = false;
        }
    } else if (State.CancelPressed) {
        State.CancelPressed = false;
        Cue(a.context, "cancel");
        if (Current(definition) != EditStartValue<T>()) {
            definition.SetValue(EditStartValue<T>());
            AdjustAfterVideoChange(&definition);
            VideoSettingChanged(&definition);
            RunCallback<T>(definition.ChangedCallback, definition);
            RunCallback<T>(definition.EditEndCallback, definition);
        }
        LogInfo("OptionsMenu", "{} cancelled: {}", definition.GetName(), ValueForLog(definition));
        EndEditing();
        editing = false;
    }
    if (State.ShowResetButton && State.ResetPressed) {
        State.ResetPressed = false;
        Cue(a.context, "cancel");
        if (Current(definition) != definition.DefaultValue) {
            definition.SetValue(definition.DefaultValue);
            if constexpr (std::is_enum_v<T>) definition.SkipUnavailableValues(false);
            AdjustAfterVideoChange(&definition);
            VideoSettingChanged(&definition);
            RunCallback<T>(definition.ChangedCallback, definition);
            RunCallback<T>(definition.EditEndCallback, definition);
            LogInfo("OptionsMenu", "{} reset: {}", definition.GetName(), ValueForLog(definition));
        }
    }
    if (editing) {
        if (State.LeftPressed || State.RightPressed) State.RepeatStartTime = Now();
        if (Step(a.context, definition, limits, description)) {
            AdjustAfterVideoChange(&definition);
            if (std::is_enum_v<T> || !definition.EditEndCallback)
                RunCallback<T>(definition.ChangedCallback, definition);
        }
    }
    return editing;
}

// ---------------------------------------------------------------- drawing

template <typename T>
std::string ValueText(ConfigDef<T>& definition, const Limits<T>& limits) {
    if constexpr (std::is_same_v<T, bool> || std::is_enum_v<T>) {
        return definition.GetValueDisplayName(CurrentLanguage());
    } else {
        if (std::optional<std::string> label = VideoValueLabel(&definition)) return *label;
        if constexpr (std::is_same_v<T, float>) {
            return fmt::format("{}%", std::lround(static_cast<double>(Current(definition)) * 100));
        } else {
            if (limits.slider && definition.Value >= limits.maximum) return Localise("Options_Value_Max");
            return fmt::format("{}", definition.Value);
        }
    }
}

// Draws `text` scrolling within left..right on the text line (two copies a
// period apart), clipped to that band of the row window.
void DrawScrolling(ImFont* font, float size, const std::string& text, float left, float right, float y, float period,
                   float offset, ImU32 colour, ImU32 underlay, float clipTop, float clipBottom) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->PushClipRect(ImVec2(left, clipTop), ImVec2(right, clipBottom), true);
    DrawTextWithUnderlay(font, size, ImVec2(left - offset, y), colour, text.c_str(), kUnderlayOffset, kOutline,
                         underlay);
    DrawTextWithUnderlay(font, size, ImVec2(left - offset + period, y), colour, text.c_str(), kUnderlayOffset, kOutline,
                         underlay);
    list->PopClipRect();
}

template <typename T>
void DrawRow(const RowArgs& a, ConfigDef<T>& definition, const Limits<T>& limits) {
    ImFont* font = OptionsMenu::Font();
    const float s = Scale();
    std::string description = !a.enabled && a.disabledDescription ? *a.disabledDescription
                                                                  : definition.GetDisplayDescription(CurrentLanguage());
    ApplyRowScroll();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float clipTop = list->GetClipRectMin().y, clipBottom = list->GetClipRectMax().y;
    const float top = OptionRowTop(a.rowOrigin, a.row);
    const float textY = top + kTextDrop * s;
    const float valueRight = a.panelMax.x - kValueRight * s;
    const float valueLeft = valueRight - kValueWidth * s;
    const float nameX = a.rowOrigin.x - kNameLeft * s;
    const float nameLimit = valueLeft - kNameGap * s;
    const float nameSize = UiFontSize - kNameSizeLess;
    const bool selected = State.RowCursor == a.row;
    const bool focused = State.MenuFocus == kFocusRows || State.MenuFocus == kFocusEdit;

    std::string name = definition.GetDisplayName(CurrentLanguage());
    const float nameWidth = TextWidth(font, nameSize, name);
    const float room = nameLimit - nameX;
    const ImU32 nameColour = selected && focused ? kSelectedName : kWhite;
    const ImU32 nameUnderlay = selected && focused ? kSelectedUnderlay : kBlack;
    if (selected && State.MenuFocus == kFocusRows && nameWidth > room) {
        const float period = nameWidth + kNameGapScroll * s;
        const float offset = GetMarqueeOffset(a.row, name, period, kScrollSpeed * s, kNameScrollDelay);
        DrawScrolling(font, nameSize, name, nameX, nameLimit, textY, period, offset, nameColour, nameUnderlay, clipTop,
                      clipBottom);
    } else {
        if (nameWidth > room) name = TruncateWithEllipsis(font, UiFontSize, name, room);
        DrawTextWithUnderlay(font, nameSize, ImVec2(nameX, textY), nameColour, name.c_str(), kUnderlayOffset, kOutline,
                             nameUnderlay);
    }

    bool editing = selected && State.MenuFocus == kFocusEdit;
    if (selected) {
        if (State.MenuFocus != kFocusEdit) {
            State.EditedDefinition = nullptr;
            State.ShowResetButton = false;
        } else {
            State.EditedDefinition = &definition;
            State.ShowResetButton = a.enabled && static_cast<const IConfigDef*>(&definition) != &Config::WindowSize &&
                                    definition.GetName().find("Language") == std::string_view::npos;
        }
        if (focused) SetOptionDescription(&definition, description + VideoDescriptionSuffix(&definition));
        editing = HandleInput(a, definition, limits, description);
    }

    std::string value = ValueText(definition, limits);
    if (static_cast<IConfigDef*>(&definition) == State.PreviewDefinition) State.PreviewValueText = value;
    const float valueWidth = kValueWidth * s;
    if (valueWidth > 0) {
        const float valueSize = UiFontSize - kValueSizeLess * s;
        const ImU32 valueColour = a.enabled ? kWhite : kDisabledValue;
        float width = TextWidth(font, valueSize, value);
        if (selected && State.MenuFocus == kFocusRows && width > valueWidth) {
            const float period = width + kValueGapScroll * s;
            const float offset = GetMarqueeOffset(a.row, value, period, kScrollSpeed * s, kValueScrollDelay);
            DrawScrolling(font, valueSize, value, valueLeft, valueRight, textY, period, offset, valueColour, kBlack,
                          clipTop, clipBottom);
        } else {
            if (width > valueWidth) {
                value = TruncateWithEllipsis(font, valueSize, value, valueWidth);
                width = TextWidth(font, valueSize, value);
            }
            DrawTextWithUnderlay(font, valueSize, ImVec2(valueLeft + valueWidth / 2 - width / 2, textY), valueColour,
                                 value.c_str(), kUnderlayOffset, kOutline, kBlack);
        }
    }
    DrawValueArrows(ImVec2(valueLeft - kArrowsOutside * s, top), ImVec2(valueRight + kArrowsOutside * s, top), editing);
}

// ---------------------------------------------------------------- the track list

// Guest reads that treat page 0 and whatever lies past the guest block as
// unreachable: the game's pointers are followed as it holds them.
bool Reachable(uint32_t address, uint64_t size) {
    return address >= kGuestPageZeroSize && address + size <= kGuestMemorySize;
}
std::optional<uint32_t> ReadWord(uint32_t address) {
    if (!Reachable(address, 4)) return std::nullopt;
    return GuestLoad<uint32_t>(GuestMemoryBase, address);
}
// A word that must be reachable and not 0 to be followed.
std::optional<uint32_t> FollowWord(uint32_t address) {
    std::optional<uint32_t> word = ReadWord(address);
    if (!word || *word == 0) return std::nullopt;
    return word;
}

void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | codePoint >> 6);
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | codePoint >> 12);
        out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | codePoint >> 18);
        out += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// A zero-terminated UTF-16 text of the game, at most 128 units, as UTF-8
// without control characters. A surrogate without its partner becomes
// U+FFFD.
std::string ReadTitle(uint32_t address) {
    std::string out;
    auto unitAt = [&](uint32_t i) -> uint32_t {
        const uint32_t at = address + 2 * i;
        return i < kTitleUnitLimit && Reachable(at, 2) ? GuestLoad<uint16_t>(GuestMemoryBase, at) : 0;
    };
    for (uint32_t i = 0; i < kTitleUnitLimit; ++i) {
        uint32_t unit = unitAt(i);
        if (unit == 0) break;
        if ((unit & 0xFC00) == 0xD800) {
            const uint32_t low = unitAt(i + 1);
            if ((low & 0xFC00) == 0xDC00) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                unit = 0xFFFD;
            }
        } else if ((unit & 0xFC00) == 0xDC00) {
            unit = 0xFFFD;
        }
        if (unit >= 0x20) AppendUtf8(out, unit);
    }
    return out;
}

// The title of track j from the game's text table, or empty.
std::string TrackTitle(uint32_t track) {
    std::optional<uint32_t> a = FollowWord(kTextTableWord);
    std::optional<uint32_t> b = a ? FollowWord(*a) : std::nullopt;
    std::optional<uint32_t> t = b ? FollowWord(*b + kTextTableOffset) : std::nullopt;
    if (!t) return {};
    const std::optional<uint32_t> count = ReadWord(*t);
    if (!count) return {};
    const int32_t n = std::max(static_cast<int32_t>(*count), 0);
    const uint32_t id = kTrackTitleIdBase + kTrackTitleIdStep * track;
    for (int32_t i = 0; i < n; ++i) {
        // The table ends where the guest block does.
        const uint64_t entry = uint64_t(*t) + 4 + uint64_t(kTextEntrySize) * uint32_t(i);
        if (entry + kTextEntrySize > kGuestMemorySize) break;
        const uint32_t at = static_cast<uint32_t>(entry);
        if (!Reachable(at, kTextEntrySize)) continue;
        if (GuestLoad<uint32_t>(GuestMemoryBase, at + 4) != id) continue;
        std::string title = ReadTitle(GuestLoad<uint32_t>(GuestMemoryBase, at));
        if (!title.empty()) return title;
    }
    return {};
}

// Track j's file name up to its first ".", at most 256 bytes; empty when the
// name cannot be reached.
std::string TrackFileName(uint32_t track) {
    std::optional<uint32_t> address = ReadWord(kTrackNameTable + 4 * track);
    std::string name;
    if (!address) return name;
    for (uint32_t i = 0; i < kFileNameLimit && Reachable(*address + i, 1); ++i) {
        const char c = static_cast<char>(GuestLoad<uint8_t>(GuestMemoryBase, *address + i));
        if (c == '\0') break;
        name += c;
    }
    return name.substr(0, name.find('.'));
}

} // namespace

// ---------------------------------------------------------------- rows

void DrawConfigOption(X86Context* context, int32_t row, ConfigDef<bool>& definition, bool enabled,
                      const std::string* disabledDescription, ImVec2 rowOrigin, ImVec2 panelMax) {
    DrawRow<bool>({context, row, enabled, disabledDescription, rowOrigin, panelMax}, definition, {});
}

template <typename E>
requires std::is_enum_v<E>
void DrawConfigOption(X86Context* context, int32_t row, ConfigDef<E>& definition, bool enabled,
                      const std::string* disabledDescription, ImVec2 rowOrigin, ImVec2 panelMax) {
    DrawRow<E>({context, row, enabled, disabledDescription, rowOrigin, panelMax}, definition, {});
}

#define TW_ENUM_ROW(E)                                                                                                 \
    template void DrawConfigOption<E>(X86Context*, int32_t, ConfigDef<E>&, bool, const std::string*, ImVec2, ImVec2);
TW_ENUM_ROW(ELanguage)
TW_ENUM_ROW(EVoiceLanguage)
TW_ENUM_ROW(ECameraRotationMode)
TW_ENUM_ROW(EControllerIcons)
TW_ENUM_ROW(EWindowState)
TW_ENUM_ROW(EAspectRatio)
TW_ENUM_ROW(EFMVAspectRatio)
TW_ENUM_ROW(ETripleBuffering)
TW_ENUM_ROW(ECutsceneFramerate)
TW_ENUM_ROW(EGraphicsAPI)
#undef TW_ENUM_ROW

void DrawConfigOption(X86Context* context, int32_t row, ConfigDef<float>& definition, ImVec2 rowOrigin, ImVec2 panelMax,
                      float minimum, float maximum) {
    DrawRow<float>({context, row, true, nullptr, rowOrigin, panelMax}, definition, {minimum, maximum});
}

void DrawConfigOption(X86Context* context, int32_t row, ConfigDef<int>& definition, bool enabled,
                      const std::string* disabledDescription, ImVec2 rowOrigin, ImVec2 panelMax, int minimum,
                      int maximum, bool slider) {
    DrawRow<int>({context, row, enabled, disabledDescription, rowOrigin, panelMax}, definition,
                 {minimum, maximum, slider});
}

void SetOptionDescription(const IConfigDef* definition, std::string text) {
    State.DescriptionText = std::move(text);
    if (State.MenuFocus != kFocusEdit) return;
    std::string valueDescription = definition->GetValueDisplayDescription(CurrentLanguage());
    if (!valueDescription.empty()) State.DescriptionText = std::move(valueDescription);
}

float GetMarqueeOffset(int32_t id, const std::string& text, float period, float speed, double delay) {
    const double now = Now();
    const int32_t frame = ImGui::GetFrameCount();
    MarqueeState& m = gRows.marquee;
    if (m.id != id || m.text != text || m.frame < frame - 1) m = {id, text, frame, now};
    m.frame = frame;
    if (period <= 0 || speed <= 0) return 0;
    const double elapsed = now - m.start - delay;
    if (elapsed <= 0) return 0;
    return static_cast<float>(std::fmod(elapsed * speed, static_cast<double>(period)));
}

std::string TruncateWithEllipsis(ImFont* font, float size, const std::string& text, float maxWidth) {
    if (TextWidth(font, size, text) <= maxWidth) return text;
    static const std::string kEllipsis = "...";
    const float budget = maxWidth - TextWidth(font, size, kEllipsis);
    std::string kept;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::string candidate = kept + text.substr(at, length);
        if (TextWidth(font, size, candidate) > budget) break;
        kept = std::move(candidate);
        at += length;
    }
    return kept + kEllipsis;
}

void DrawValueArrows(ImVec2 min, ImVec2 max, bool shown) {
    if (!shown) return;
    const double now = Now();
    bool& left = gRows.leftArrowBounce;
    bool& right = gRows.rightArrowBounce;
    const float t =
        left || right
            ? static_cast<float>(std::clamp((now - State.RepeatStartTime) / kBounceFrames * kFramesPerSecond, 0.0, 1.0))
            : 0.0f;
    if (State.LeftPressed) left = true, right = false;
    if (State.RightPressed) left = false, right = true;
    if (t >= 1) left = right = false;

    const float s = Scale();
    const float bounce = kArrowInset * s - kBounceHeight * s * std::sin(t * std::numbers::pi_v<float>);
    const float leftInset = left ? bounce : kArrowInset * s;
    const float rightInset = right ? bounce : kArrowInset * s;
    GuestTexture* texture = OptionsMenu::Art.ValueArrow.get();
    if (!texture) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float size = kArrowSize * s, top = min.y + kArrowDrop * s;
    list->AddImage(texture, ImVec2(min.x + leftInset, top), ImVec2(min.x + leftInset + size, top + size), ImVec2(0, 0),
                   ImVec2(0.5f, 0.5f), kWhite);
    list->AddImage(texture, ImVec2(max.x - rightInset - size, top), ImVec2(max.x - rightInset, top + size),
                   ImVec2(0.5f, 0), ImVec2(1, 0.5f), kWhite);
}

void BuildSoundTestTrackList() {
    State.SoundTestTracks.clear();
    State.SoundTestTrackNames.clear();
    for (uint32_t track = 0; track < kTrackCount; ++track) {
        std::optional<uint32_t> record = FollowWord(kGameRecordWord);
        if (!record) continue;
        const std::optional<uint32_t> mask = ReadWord(*record + kTrackMaskOffset + (track < 32 ? 0 : 4));
        if (!mask || !(*mask >> (track % 32) & 1)) continue;
        State.SoundTestTracks.push_back(static_cast<int32_t>(track));
        std::string name = TrackTitle(track);
        State.SoundTestTrackNames.push_back(name.empty() ? TrackFileName(track) : std::move(name));
    }
    State.SoundTestReturnRow = State.RowCursor;
    State.SoundTestOpen = true;
    State.RowCursor = 0;
    State.ScrollArrows = {};
    State.RowCount = static_cast<int32_t>(State.SoundTestTracks.size());
    LogInfo("OptionsMenu", "Sound test: {} tracks", State.RowCount);
}

void SetOptionRowCallsForTesting(OptionRowCalls calls) {
    gCalls = calls;
}
