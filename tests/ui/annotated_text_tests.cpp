// The text layout with the real UI font: markup, wrapping (words, U+200B and
// U+3000, kanji runs), annotations put back on wrapped lines, measuring and
// drawing through callbacks; and every UI text of the six languages laid out
// at the widths the message window and the installer use.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "locale/locale_table.h"
#include "overlay_test_context.h"
#include "support/text_checks.h"
#include "ui/annotated_text.h"

using namespace overlay_test;
using text_checks::DecodeUtf8;
using Lines = std::vector<std::string>;

namespace {

// At the font's own size the advances are the glyphs' own, unscaled.
ImFont* Font() {
    return UiFont();
}
float Size() {
    return Font()->FontSize;
}
// The width of the text on one unwrapped line. A size of zero or less stands for the font's own
// size.
float Width(const std::string& text, float size = 0) {
    return Font()->CalcTextSizeA(size > 0 ? size : Size(), FLT_MAX, 0.0f, text.c_str()).x;
}

// Takes a C string so that a test can also pass nullptr.
Lines Split(const char* text, float width) {
    return SplitTextIntoLines(text, Font(), Size(), width);
}

TEST(ParseAnnotatedText, TableOfMarkup) {
    struct Case {
        const char* text;
        const char* plain;
        std::map<std::string, std::string> annotations;
    };
    // Each row gives the markup, the text left after stripping it, and the notes by base. In the
    // last row the group closes at the first "]", which leaves the second one as ordinary text:
    // "[a[b] c]" becomes "a[b c]".
    const Case cases[] = {
        {"A [word:note] and [other]", "A word and other", {{"word", "note"}}},
        {"[:note]x", "x", {}},
        {"[word:]", "word", {}},
        {"[word]", "word", {}},
        {"[a:1] [a:2]", "a a", {{"a", "2"}}},         // a later same base replaces
        {"[a:x:y] b", "a b", {{"a", "x:y"}}},         // ":" inside an annotation
        {"[a[b:c[d] e", "a[b e", {{"a[b", "c[d"}}},   // "[" inside base and annotation
        {"x]y:z", "x]y:z", {}},                       // outside a group
        {"[open:ended", "open", {{"open", "ended"}}}, // runs to the end
        {"[base only", "base only", {}},
        {"", "", {}},
        {"[a[b] c]", "a[b c]", {}},
    };
    for (const Case& c : cases) {
        const AnnotatedText parsed = ParseAnnotatedText(c.text);
        EXPECT_EQ(parsed.text, c.plain) << c.text;
        EXPECT_EQ(parsed.annotations, c.annotations) << c.text;
    }
}

// An empty line between two line feeds is kept, but a line feed at the very end opens no further
// line. Empty and null text both give no lines at all, not one empty line.
TEST(SplitTextIntoLines, LineFeedsKeepEmptyLines) {
    EXPECT_EQ(Split("a\n\nb", 1000), (Lines {"a", "", "b"}));
    EXPECT_EQ(Split("a\n", 1000), (Lines {"a"}));
    EXPECT_EQ(Split("", 1000), Lines {});
    EXPECT_EQ(Split(nullptr, 1000), Lines {});
}

TEST(SplitTextIntoLines, WordsMoveWholeAndTheBreakSwallowsBlanksOneLineFeedAndOneZeroWidthSpace) {
    // Halfway between the two widths, so "word" fits and "word other" does not, whatever the
    // font's exact advances are.
    const float width = (Width("word") + Width("word other")) / 2;
    // If "other" did not fit a line by itself it would be cut between characters, and the
    // expectations below would no longer be about whole words.
    ASSERT_GT(width, Width("other"));
    EXPECT_EQ(Split("word other", width), (Lines {"word", "other"}));
    EXPECT_EQ(Split("word \t other", width), (Lines {"word", "other"}));
    EXPECT_EQ(Split("word\xE2\x80\x8Bother", width), (Lines {"word", "other"}));
    EXPECT_EQ(Split("word \xE2\x80\x8Bother", width), (Lines {"word", "other"}));
    // Only one U+200B is swallowed.
    EXPECT_EQ(Split("word \xE2\x80\x8B\xE2\x80\x8Bother", width), (Lines {"word", "\xE2\x80\x8Bother"}));
    // After punctuation a word may wrap without a blank.
    EXPECT_EQ(Split("word,other", width), (Lines {"word,", "other"}));
}

TEST(SplitTextIntoLines, AKanjiRunMovesWholeAndAnAllKanjiLineBreaksAtTheCharacter) {
    const std::string kana = "あいう", run = "漢字語";
    // Room for the kana and two of the kanji: the run moves whole.
    const float width = Width(kana + "漢字") + 0.5f;
    // The kana and two kanji would fit, but the break goes back to where the kanji began. The half
    // unit added to the width keeps rounding from deciding the outcome.
    EXPECT_EQ(Split((kana + run).c_str(), width), (Lines {kana, run}));
    // Nothing but kanji: broken at the first kanji that does not fit.
    EXPECT_EQ(Split("漢字語文章", Width("漢字語") + 0.5f), (Lines {"漢字語", "文章"}));
}

TEST(SplitTextIntoLines, AnIdeographicSpaceIsWhereAPhraseMovesAndItStartsTheNextLine) {
    const std::string first = "あいう", space = "\xE3\x80\x80", second = "えおかき";
    // Room for the first phrase, the space and two of the four kana that follow, so the break has
    // to fall inside the second phrase unless it moves whole.
    const float width = Width(first + space + "えお") + 0.5f;
    // The second line keeps the U+3000 in front, so it must fit together with the phrase;
    // otherwise that line would wrap again.
    ASSERT_GT(width, Width(space + second));
    // Unlike a plain blank or U+200B, the ideographic space is not swallowed by the break.
    EXPECT_EQ(Split((first + space + second).c_str(), width), (Lines {first, space + second}));
}

TEST(SplitTextIntoLines, AWrapWidthOfZeroOrLessDoesNotWrap) {
    for (float width : {0.0f, -5.0f}) {
        // Line feeds still split the text when wrapping is off.
        EXPECT_EQ(Split("word other and more\nthird", width), (Lines {"word other and more", "third"}));
    }
}

// At width 1 no character fits, yet each line still takes one, so the split makes progress and
// yields no empty lines. The blank in "ab cd" is swallowed as at any other break.
TEST(SplitTextIntoLines, ACharacterWiderThanTheWidthGetsALineOfItsOwn) {
    EXPECT_EQ(Split("WW", 1), (Lines {"W", "W"}));
    EXPECT_EQ(Split("漢字", 1), (Lines {"漢", "字"}));
    EXPECT_EQ(Split("ab cd", 1), (Lines {"a", "b", "c", "d"}));
}

TEST(SplitTextIntoLines, ALineExactlyTheWrapWidthFits) {
    for (const char* text : {"ab cd", "abcd", "あいうえ"}) {
        // The wrap width is the measured width itself, so the splitter must add up advances as the
        // font's measuring does and must not wrap on equality.
        EXPECT_EQ(Split(text, Width(text)), (Lines {text})) << text;
    }
    // The other side of the limit: a hundredth less is already too narrow, so any tolerance in the
    // splitter has to stay below that.
    EXPECT_EQ(Split("ab cd", Width("ab cd") - 0.01f), (Lines {"ab", "cd"}));
}

TEST(SplitTextIntoLines, ACarriageReturnAddsNoWidth) {
    EXPECT_FLOAT_EQ(Width("a\rb"), Width("ab"));
    // The carriage return stays in the line's text; it just takes no room, so the line fits the
    // width of "ab".
    EXPECT_EQ(Split("a\rb", Width("ab")), (Lines {"a\rb"}));
}

TEST(SplitTextIntoLines, AdvancesScaleWithTheSize) {
    const float size = Size() * 2;
    // Lies between the two widths at double size. At the font's own size the same width holds
    // "word other" whole, which the second expectation uses to show that it is the size that
    // causes the wrap.
    const float width = (Width("word", size) + Width("word other", size)) / 2;
    EXPECT_EQ(SplitTextIntoLines("word other", Font(), size, width), (Lines {"word", "other"}));
    EXPECT_EQ(SplitTextIntoLines("word other", Font(), Size(), width), (Lines {"word other"}));
}

TEST(ReinsertAnnotations, EveryOccurrenceTheSmallerBaseFirstAndSplitBasesLoseIt) {
    const std::map<std::string, std::string> map {{"ab", "x"}, {"abc", "y"}, {"word", "note"}};
    // Bases are applied in the map's sorted order, so "ab" comes before "abc". Once "[ab:x]" is in
    // place, "abc" no longer occurs in the string and its note is not used.
    EXPECT_EQ(ReinsertAnnotations("abcd", map), "[ab:x]cd");
    EXPECT_EQ(ReinsertAnnotations("word and word", map), "[word:note] and [word:note]");
    // Wrapping can cut a base in two; a piece such as "wor" matches no base and stays plain.
    EXPECT_EQ(ReinsertAnnotations("wor", map), "wor");
    EXPECT_EQ(ReinsertAnnotations("", map), "");
}

TEST(SplitAnnotatedLines, SegmentsAndTheFlag) {
    const AnnotatedLines split = SplitAnnotatedLines({"a [b:c] d", "", "plain"});
    // The sizes are asserted, not merely expected, because the lines after them index into the
    // vectors.
    ASSERT_EQ(split.lines.size(), 3u);
    // The flag is for the whole set of lines: one annotated segment in the first line is enough,
    // though the other two have none.
    EXPECT_TRUE(split.annotated);
    ASSERT_EQ(split.lines[0].size(), 3u);
    EXPECT_EQ(split.lines[0][0].text, "a ");
    EXPECT_TRUE(split.lines[0][1].annotated);
    EXPECT_EQ(split.lines[0][1].text, "b");
    EXPECT_EQ(split.lines[0][1].annotation, "c");
    EXPECT_EQ(split.lines[0][2].text, " d");
    EXPECT_TRUE(split.lines[1].empty());
    ASSERT_EQ(split.lines[2].size(), 1u);
    EXPECT_FALSE(SplitAnnotatedLines({"plain"}).annotated);
}

TEST(SplitAnnotatedLines, ABracketWithoutAColonBeforeItsCloseIsPlainTextAndTheSplitEnds) {
    // "[a[b] c]" parses to the plain text "a[b c]".
    const AnnotatedLines split = SplitAnnotatedLines({"a[b c]", "x[y] [z:n]", "[a[b:c] d"});
    ASSERT_EQ(split.lines[0].size(), 1u);
    EXPECT_EQ(split.lines[0][0].text, "a[b c]");
    // "[y]" closes before any colon, so it stays inside the plain segment, while the group after
    // it is still split off.
    ASSERT_EQ(split.lines[1].size(), 2u);
    EXPECT_EQ(split.lines[1][0].text, "x[y] ");
    EXPECT_EQ(split.lines[1][1].text, "z");
    // The base runs from the first "[" to the colon, so the inner bracket belongs to it: "a[b"
    // with the note "c", followed by the plain rest.
    ASSERT_EQ(split.lines[2].size(), 2u);
    EXPECT_EQ(split.lines[2][0].text, "a[b");
    EXPECT_EQ(split.lines[2][0].annotation, "c");
}

TEST(MeasureAnnotatedLines, TwoAnnotatedLinesAtSize20Spacing5Scale2Are72High) {
    ScopedUiScale scale(2.0f);
    const ImVec2 extent = MeasureAnnotatedLines(Font(), 20, 5, {"[a:n]b", "c"});
    // Two lines of 20 with a spacing of 5 × 2 make 60, and one annotation row of 0.6 × 20 = 12
    // between them makes 72. The UI scale acts on the spacing but not on the size, which the
    // caller gives already scaled.
    EXPECT_FLOAT_EQ(extent.y, 72.0f);
    // The width counts the base text without its markup: "[a:n]b" is as wide as "ab".
    EXPECT_FLOAT_EQ(extent.x, Width("ab", 20));
    // With no annotation in the lines the extra row goes away, leaving 2 × (20 + 10).
    EXPECT_FLOAT_EQ(MeasureAnnotatedLines(Font(), 20, 5, {"ab", "c"}).y, 60.0f);
    const ImVec2 none = MeasureAnnotatedLines(Font(), 20, 5, {});
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
}

// What the callbacks of a draw received.
struct Placed {
    // For base text the size is the one given to the draw, as that callback receives none; for an
    // annotation it is the size the callback was handed.
    std::string text;
    float size;
    ImVec2 pos;
    bool annotation;
};

// Keeps the pieces in the order the callbacks were called, and the tests index by that order.
std::vector<Placed> DrawAnnotated(const char* text, float size, float width, ImVec2 pos, float spacing, bool centre) {
    std::vector<Placed> placed;
    DrawAnnotatedText(
        Font(), size, width, pos, spacing, text,
        [&](const char* t, ImVec2 p) {
            placed.push_back({t, size, p, false});
        },
        [&](const char* t, float s, ImVec2 p) {
            placed.push_back({t, s, p, true});
        },
        centre);
    return placed;
}

TEST(DrawAnnotatedText, EmptyLinesAdvanceByTheLineHeightAndTheSpacing) {
    ScopedUiScale scale(1.5f);
    const auto placed = DrawAnnotated("a\n\nb", 20, 1000, ImVec2(10, 100), 5, false);
    ASSERT_EQ(placed.size(), 2u); // the empty line has no segment
    EXPECT_EQ(placed[0].text, "a");
    EXPECT_FLOAT_EQ(placed[0].pos.y, 100);
    EXPECT_EQ(placed[1].text, "b");
    // The spacing becomes 5 × 1.5 = 7.5, so a line takes 27.5 and "b", on the third line, starts
    // at 100 + 55 = 155.
    EXPECT_FLOAT_EQ(placed[1].pos.y, 100 + 2 * (20 + 7.5f));
    // The measured height includes the spacing below the last line too: 3 × 27.5 = 82.5.
    EXPECT_FLOAT_EQ(MeasureAnnotatedText(Font(), 20, 1000, 5, "a\n\nb").y, 3 * (20 + 7.5f));
    EXPECT_EQ(MeasureAnnotatedText(Font(), 20, 1000, 5, "").y, 0.0f);
    EXPECT_TRUE(DrawAnnotated("", 20, 1000, ImVec2(0, 0), 5, true).empty());
}

TEST(DrawAnnotatedText, AnnotationsAreCentredAboveTheirBaseAndAddARowBetweenLines) {
    ScopedUiScale scale(1.0f);
    const float size = 30;
    const auto placed = DrawAnnotated("x [word:note]\nword", size, 1000, ImVec2(50, 200), 5, false);
    // Line 1: "x ", the annotation, "word"; line 2: the annotation, "word".
    ASSERT_EQ(placed.size(), 5u);
    EXPECT_EQ(placed[0].text, "x ");
    EXPECT_TRUE(placed[1].annotation);
    EXPECT_EQ(placed[1].text, "note");
    // An annotation is drawn at 0.6 of the text size, here 0.6 × 30.
    EXPECT_FLOAT_EQ(placed[1].size, 18);
    const float x = 50 + Width("x ", size);
    EXPECT_FLOAT_EQ(placed[2].pos.x, x);
    EXPECT_FLOAT_EQ(placed[1].pos.x, x + (Width("word", size) - Width("note", 18)) / 2);
    // The given position is the top of the first base line; its annotation sits above that, ending
    // where the base begins.
    EXPECT_FLOAT_EQ(placed[1].pos.y, 200 - 18);
    EXPECT_TRUE(placed[3].annotation); // re-annotated on the next line
    // The second base line starts below the first one's 30, the spacing of 5 and an annotation row
    // of 18, at 253.
    EXPECT_FLOAT_EQ(placed[4].pos.y, 200 + size + 5 + 18);
}

TEST(DrawAnnotatedText, AnnotationOnTheNextWrappedLineAndNoneOnASplitBase) {
    // Room for "word other" but not for the second "word", which therefore wraps to the next line.
    const float width = (Width("word other") + Width("word other word")) / 2;
    auto placed = DrawAnnotated("[word:note] other word", Size(), width, ImVec2(0, 0), 0, false);
    int annotations = 0;
    for (const Placed& p : placed) annotations += p.annotation;
    // The markup names one "word", but its note is put back on both occurrences after wrapping.
    EXPECT_EQ(annotations, 2);

    // A base longer than the line is cut; neither piece is annotated.
    placed = DrawAnnotated("[abcdefghij:note]", Size(), Width("abcde") + 0.5f, ImVec2(0, 0), 0, false);
    // Two pieces means that "fghij" fits in the width of "abcde" plus the slack.
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_FALSE(placed[0].annotation);
    EXPECT_FALSE(placed[1].annotation);
}

TEST(DrawAnnotatedText, CentredLinesAreCentredOneByOneAndListItemsShareTheBlocksLeftEdge) {
    ScopedUiScale scale(1.0f);
    const float size = Size();
    const char* text = "short\na longer line\n- item one\n- item";
    // Measured with the same size, width and spacing as the draw below, so that its extent is that
    // of the drawn block.
    const ImVec2 block = MeasureAnnotatedText(Font(), size, 1000, 5, text);
    const auto placed = DrawAnnotated(text, size, 1000, ImVec2(320, 240), 5, true);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_FLOAT_EQ(placed[0].pos.x, 320 - Width("short") / 2);
    EXPECT_FLOAT_EQ(placed[1].pos.x, 320 - Width("a longer line") / 2);
    // Lines that begin with "- " start at the left edge of the centred block, so the two items
    // line up although their widths differ. When centring, the given position is the middle of the
    // block in both directions.
    EXPECT_FLOAT_EQ(placed[2].pos.x, 320 - block.x / 2);
    EXPECT_FLOAT_EQ(placed[3].pos.x, 320 - block.x / 2);
    EXPECT_FLOAT_EQ(placed[0].pos.y, 240 - block.y / 2);
}

TEST(DrawAnnotatedText, MarkupThatOpensNoGroupIsDrawnAsPlainText) {
    // Parsing leaves "a[b c]", whose bracket has no colon before its close, so the draw must not
    // take it for a group: one piece, no annotation.
    const auto placed = DrawAnnotated("[a[b] c]", Size(), 1000, ImVec2(0, 0), 0, false);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].text, "a[b c]");
}

TEST(DrawTextParagraph, LinesAndCentringWithoutMarkup) {
    ScopedUiScale scale(2.0f);
    std::vector<Placed> placed;
    // This callback gets no size, so zero is stored and not checked.
    const auto record = [&](const char* t, ImVec2 p) { placed.push_back({t, 0, p, false}); };
    const float width = (Width("word") + Width("word other")) / 2;
    DrawTextParagraph(Font(), Size(), width, ImVec2(100, 100), 5, "word other", record, false);
    ASSERT_EQ(placed.size(), 2u);
    // The spacing of 5 doubles to 10 at this scale.
    EXPECT_FLOAT_EQ(placed[1].pos.y, 100 + Size() + 10);
    placed.clear();
    DrawTextParagraph(Font(), Size(), width, ImVec2(100, 100), 5, "word other", record, true);
    EXPECT_FLOAT_EQ(placed[0].pos.x, 100 - Width("word") / 2);
    // Both lines count in the block's height with their spacing, and half of that height lies
    // above the given point.
    EXPECT_FLOAT_EQ(placed[0].pos.y, 100 - (2 * (Size() + 10)) / 2);
    placed.clear();
    DrawTextParagraph(Font(), Size(), width, ImVec2(100, 100), 5, nullptr, record, true);
    EXPECT_TRUE(placed.empty());
}

// --- Every UI text ---------------------------------------------------------

struct Layout {
    const char* name;
    float size;  // at UiScale 1
    float width; // at UiScale 1
    // Handed on unscaled, because measuring and drawing apply the UI scale to the spacing
    // themselves; size and width are multiplied by the test.
    float spacing;
};

// The message window (size 22, width 820, and shrunk to half), the
// installer's title (f + floor(0.2 f) with f = 18, width 457 less half the
// size), its small text (floor(0.7 f), 547 and 334 units).
constexpr Layout kLayouts[] = {
    {"message window", 22, 820, 5},          {"message window at half", 11, 410, 5},
    {"installer title", 21, 457 - 10.5f, 5}, {"installer file line", 12, 547, 5},
    {"installer path box", 12, 334, 5},
};

// What a line break may swallow. U+3000 is left out on purpose of the check: it must reappear at
// the start of the next line, so losing it is an error.
bool IsSkippable(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == 0x200B;
}

// The lines and what a break swallowed between them rebuild the text.
void ExpectNothingLost(const std::string& text, const Lines& lines, const std::string& where) {
    // A byte offset just past the last line found. For "a\n\nb" the lines "a", "" and "b" are
    // found at 0, 1 and 3; the empty one moves nothing, and both line feeds land in the gap before
    // "b".
    size_t at = 0;
    for (const std::string& line : lines) {
        // Searching forward from `at` also checks the order of the lines. A lost character shows
        // up in the gap before the next match, or leaves the line without a match.
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << where;
        std::vector<char32_t> gap;
        ASSERT_TRUE(DecodeUtf8(std::string_view(text).substr(at, found - at), gap)) << where;
        for (char32_t c : gap) EXPECT_TRUE(IsSkippable(c)) << where << ": dropped U+" << std::hex << uint32_t(c);
        at = found + line.size();
    }
    // What follows the last line, such as a final line feed, has to be skippable as well.
    std::vector<char32_t> rest;
    ASSERT_TRUE(DecodeUtf8(std::string_view(text).substr(at), rest)) << where;
    for (char32_t c : rest) EXPECT_TRUE(IsSkippable(c)) << where << ": dropped U+" << std::hex << uint32_t(c);
}

TEST(UiTextLayout, EveryUiTextInEveryLanguageKeepsEveryCharacterAndFitsItsWidth) {
    ImFont* font = Font();
    // Without a filled table the loops below would run over nothing and the test would pass.
    ASSERT_GT(GetLocaleTable().size(), 100u);
    for (const float scale : {1.0f, 1.5f}) {
        ScopedUiScale scoped(scale);
        for (const Layout& layout : kLayouts) {
            const float size = layout.size * scale, width = layout.width * scale;
            for (const auto& [key, texts] : GetLocaleTable()) {
                for (size_t language = 0; language < texts.texts.size(); ++language) {
                    const std::string& text = texts.texts[language];
                    const std::string where = std::string(key) + " (" + std::to_string(language + 1) + ") in the " +
                                              layout.name + " at scale " + std::to_string(scale);
                    // The splitter works on plain text, so the markup is stripped first; otherwise
                    // brackets and notes would count towards the width.
                    const AnnotatedText parsed = ParseAnnotatedText(text.c_str());
                    const Lines lines = SplitTextIntoLines(parsed.text.c_str(), font, size, width);
                    ExpectNothingLost(parsed.text, lines, where);
                    for (const std::string& line : lines) {
                        std::vector<char32_t> points;
                        DecodeUtf8(line, points);
                        const float lineWidth = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.c_str()).x;
                        // A line of one character may be too wide because no break can shorten it.
                        // The characters are counted decoded, as a single kanji takes three bytes.
                        EXPECT_TRUE(lineWidth <= width + 0.01f || points.size() == 1) << where << ": " << line;
                    }

                    // What the draw places spans what the measure says.
                    const ImVec2 measured = MeasureAnnotatedText(font, size, width, layout.spacing, text.c_str());
                    // The extremes start reversed, so the first piece sets both; `top` still at
                    // FLT_MAX afterwards means that nothing was drawn.
                    float right = 0, top = FLT_MAX, bottom = -FLT_MAX;
                    DrawAnnotatedText(
                        font, size, width, ImVec2(0, 0), layout.spacing, text.c_str(),
                        [&](const char* t, ImVec2 p) {
                            right = std::max(right, p.x + font->CalcTextSizeA(size, FLT_MAX, 0.0f, t).x);
                            top = std::min(top, p.y);
                            // Adds the scaled spacing below the line, because the measured height
                            // includes it for the last line as well.
                            bottom = std::max(bottom, p.y + size + layout.spacing * scale);
                        },
                        [](const char*, float, ImVec2) {}, false);
                    // Drawing starts at x = 0 without centring, so the right end of the widest
                    // line is the block's width.
                    EXPECT_NEAR(right, measured.x, 0.01f) << where;
                    // An empty last line is measured but draws no piece, so an equal height can be
                    // asked for only when the last line has text. The first line must have text
                    // too, since `top` comes from the first piece drawn.
                    if (!lines.empty() && !lines.back().empty()) {
                        EXPECT_NEAR(bottom - top, measured.y, 0.01f) << where;
                    } else if (top != FLT_MAX) {
                        EXPECT_LE(bottom - top, measured.y + 0.01f) << where; // an empty last line
                    }
                }
            }
        }
    }
}

TEST(UiTextLayout, EveryCharacterOfTheUiTextsAndTheBreakSpacesHasAGlyphInBothFonts) {
    for (ImFont* font : {UiFont(), PauseOverlayFont()}) {
        ASSERT_NE(font, nullptr);
        // The layout handles these two spaces itself, so they need glyphs even if no text in the
        // table contains them.
        std::set<char32_t> points {0x200B, 0x3000};
        for (const auto& [key, texts] : GetLocaleTable()) {
            for (const std::string& text : texts.texts) {
                std::vector<char32_t> decoded;
                ASSERT_TRUE(DecodeUtf8(text, decoded)) << key;
                points.insert(decoded.begin(), decoded.end());
            }
        }
        for (char32_t c : points) {
            // Line feeds and carriage returns are not drawn as characters and so need no glyph.
            if (c == U'\n' || c == U'\r') continue;
            // The ordinary lookup would return the font's fallback glyph for a missing character
            // and hide the gap; this one returns null.
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
            EXPECT_NE(glyph, nullptr) << "U+" << std::hex << uint32_t(c);
        }
        // U+200B marks a place to break and must add no width to a line that is not broken there.
        EXPECT_EQ(font->GetCharAdvance(0x200B), 0.0f);
    }
}

} // namespace
