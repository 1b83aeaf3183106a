// Text layout for the host overlays: wrapping a UTF-8 text into lines that
// fit a width (with rules for Japanese text), and ruby-style annotations,
// small text centred above a word, written in a text as "[base:annotation]".
// Nothing here draws by itself: the draw calls hand every piece of text to
// callbacks, so each overlay keeps its own text style.
//
// Sizes are pixels, except line spacing, which is in 640x480 design units
// and multiplied by UiScale. Widths come from the ImGui font at the size
// given. Every call runs on the thread that builds the UI frame, keeps no
// state and allocates only for its own duration.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

// A text with its markup removed and the annotations it carried.
struct AnnotatedText {
    // The plain text: every group replaced by its base.
    std::string text;
    // Annotation by base text, in byte order of the bases.
    std::map<std::string, std::string> annotations;
};

// One piece of a line: plain text, or a base with its annotation.
struct TextSegment {
    bool annotated = false;
    std::string text;
    std::string annotation; // empty when not annotated
};

// Lines cut into segments.
struct AnnotatedLines {
    // Some segment of some line is annotated.
    bool annotated = false;
    // The segments of each line in order; an empty line has none.
    std::vector<std::vector<TextSegment>> lines;
};

// Draws one line's piece with its top-left corner at the position. The text
// pointer is valid only during the call.
using TextLineCallback = std::function<void(const char* text, ImVec2 pos)>;
// Draws one annotation at the given size with its top-left corner at the
// position. The text pointer is valid only during the call.
using TextAnnotationCallback = std::function<void(const char* text, float size, ImVec2 pos)>;

// The annotation row's text size relative to the line's.
inline constexpr float kAnnotationSizeFactor = 0.6f;

// Parses "[base:annotation]" markup: "[" always opens a group (there is no
// escape), the base runs to the first ":" or "]", the annotation to the
// first "]"; an unclosed group runs to the end. Groups with an empty base or
// annotation, or without a colon, add only their base. A later group with
// the same base replaces the earlier annotation. `text` must not be null.
AnnotatedText ParseAnnotatedText(const char* text);

// Wraps `text` into lines no wider than `wrapWidth` at `size`: words move
// whole, U+200B and U+3000 are break opportunities, a run of kanji is not
// split unless it fills the line. Line feeds end lines (empty lines kept).
// A wrap width of 0 or less does not wrap; a character wider than the width
// gets a line of its own. A null or empty text gives no lines. `font` must
// not be null.
std::vector<std::string> SplitTextIntoLines(const char* text, ImFont* font, float size, float wrapWidth);

// Writes the markup of `annotations` back into one wrapped line: every
// occurrence of an annotated base in the line is annotated; of two bases
// matching at one place the smaller in byte order wins.
std::string ReinsertAnnotations(std::string_view line, const std::map<std::string, std::string>& annotations);

// Cuts each line into plain and annotated segments. A "[" that opens no
// group with a colon before its "]" is kept as plain text.
AnnotatedLines SplitAnnotatedLines(const std::vector<std::string>& lines);

// The size of lines (which may carry markup): the widest plain text, and per
// line the size plus the spacing x UiScale, plus an annotation row
// (0.6 x size) between lines when any line is annotated. (0, 0) for none.
ImVec2 MeasureAnnotatedLines(ImFont* font, float size, float lineSpacing, const std::vector<std::string>& lines);

// Parses, wraps and measures `text` as DrawAnnotatedText lays it out.
ImVec2 MeasureAnnotatedText(ImFont* font, float size, float wrapWidth, float lineSpacing, const char* text);

// Lays out `text` (with markup) and calls `drawLine` for every segment of
// every line and `drawAnnotation` for every annotation, centred in the row
// above its base. With `centre` each line is centred on pos.x (lines that
// start with "- " share the block's left edge) and the block on pos.y.
void DrawAnnotatedText(ImFont* font, float size, float wrapWidth, const ImVec2& pos, float lineSpacing,
                       const char* text, const TextLineCallback& drawLine, const TextAnnotationCallback& drawAnnotation,
                       bool centre);

// Wraps plain `text` (no markup) and calls `drawLine` for every line, centred
// as DrawAnnotatedText centres. A null text draws nothing.
void DrawTextParagraph(ImFont* font, float size, float wrapWidth, const ImVec2& pos, float lineSpacing,
                       const char* text, const TextLineCallback& drawLine, bool centre);
