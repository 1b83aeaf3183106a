#include "ui/annotated_text.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <imgui_internal.h>

#include "gpu/aspect_ratio.h"

namespace {

constexpr unsigned int kLineFeed = '\n';
constexpr unsigned int kCarriageReturn = '\r';
constexpr unsigned int kZeroWidthSpace = 0x200B;
constexpr unsigned int kIdeographicSpace = 0x3000;
// U+200B in UTF-8.
constexpr char kZeroWidthSpaceUtf8[] = "\xE2\x80\x8B";
// Every ideograph of the line-breaking rule is three bytes in UTF-8.
constexpr ptrdiff_t kIdeographBytes = 3;

// Whether a width passes a limit. A text exactly as wide as the limit fits;
// the word-wrap rule and the line's running width add the same advances in
// different orders, so "exactly" allows for the last bits of rounding.
bool Exceeds(float width, float limit) {
    return width > limit + std::abs(limit) * 1e-6f;
}

float CurrentUiScale() {
    return std::atomic_ref<float>(UiScale).load(std::memory_order_relaxed);
}

bool IsBlank(unsigned int c) {
    return c == '\t' || c == ' ' || c == kZeroWidthSpace || c == kIdeographicSpace;
}

// Punctuation after which a word may wrap.
bool IsWordEndingPunctuation(unsigned int c) {
    return c == '.' || c == ',' || c == ';' || c == '!' || c == '?' || c == '"';
}

// CJK Unified Ideographs and Extension A.
bool IsIdeograph(unsigned int c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FBF);
}

// Decodes the character at `s` (NUL-terminated text); `next` is the byte
// after it.
unsigned int DecodeAt(const char* s, const char** next) {
    unsigned int c = 0;
    const int length = ImTextCharFromUtf8(&c, s, nullptr);
    *next = s + std::max(length, 1);
    return c;
}

// An ideograph of three bytes starts at `s`.
bool IdeographStartsAt(const char* s) {
    const char* next = nullptr;
    const unsigned int c = DecodeAt(s, &next);
    return next - s == kIdeographBytes && IsIdeograph(c);
}

float TextWidth(ImFont* font, float size, std::string_view text) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

// The plain text of a line's segments.
std::string PlainText(const std::vector<TextSegment>& segments) {
    std::string text;
    for (const TextSegment& segment : segments) text += segment.text;
    return text;
}

// ImGui's word-wrap rule (ImFont::CalcWordWrapPositionA) with U+200B as a
// blank: where a line that starts at `s` ends within `room` pixels.
const char* WrapPosition(ImFont* font, float scale, const char* s, float room) {
    const float limit = room / scale;
    float lineW = 0.0f, wordW = 0.0f, blankW = 0.0f;
    bool insideWord = true;
    const char* wordEnd = s;
    const char* prevWordEnd = nullptr;
    const char* p = s;
    while (*p) {
        const char* q = nullptr;
        const unsigned int c = DecodeAt(p, &q);
        if (c == kLineFeed) {
            lineW = wordW = blankW = 0.0f;
            insideWord = true;
            p = q;
            continue;
        }
        if (c == kCarriageReturn) {
            p = q;
            continue;
        }
        const float advance = font->GetCharAdvance(static_cast<ImWchar>(c));
        if (IsBlank(c)) {
            if (insideWord) {
                lineW += blankW;
                blankW = 0.0f;
                wordEnd = p;
            }
            blankW += advance;
            insideWord = false;
        } else {
            wordW += advance;
            if (insideWord) {
                wordEnd = q;
            } else {
                prevWordEnd = wordEnd;
                lineW += wordW + blankW;
                wordW = blankW = 0.0f;
            }
            insideWord = !IsWordEndingPunctuation(c);
        }
        if (Exceeds(lineW + wordW, limit)) {
            if (wordW < limit) p = prevWordEnd ? prevWordEnd : wordEnd;
            break;
        }
        p = q;
    }
    // At least one character per line.
    if (p == s && *s) DecodeAt(s, &p);
    return p;
}

// Where a line that has to end at `pos` is cut: a run of ideographs that
// reaches `pos` moves to the next line whole, unless it fills the line.
const char* LineBreakAt(const char* lineStart, const char* pos) {
    if (pos <= lineStart || !IdeographStartsAt(pos)) return pos;
    const char* b = pos;
    while (b - kIdeographBytes >= lineStart && IdeographStartsAt(b - kIdeographBytes)) b -= kIdeographBytes;
    return b > lineStart ? b : pos;
}

// Skips what a line break swallows: spaces and tabs, then one line feed,
// then one U+200B.
const char* SkipAfterBreak(const char* pos) {
    while (*pos == ' ' || *pos == '\t') ++pos;
    if (*pos == '\n') ++pos;
    if (std::strncmp(pos, kZeroWidthSpaceUtf8, sizeof kZeroWidthSpaceUtf8 - 1) == 0) {
        pos += sizeof kZeroWidthSpaceUtf8 - 1;
    }
    return pos;
}

// Parses, wraps and re-annotates `text`.
std::vector<std::string> LayOutAnnotatedText(ImFont* font, float size, float wrapWidth, const char* text) {
    AnnotatedText parsed = ParseAnnotatedText(text);
    std::vector<std::string> lines = SplitTextIntoLines(parsed.text.c_str(), font, size, wrapWidth);
    for (std::string& line : lines) line = ReinsertAnnotations(line, parsed.annotations);
    return lines;
}

// The left and top of a line: centred lines are centred one by one, except
// "- " items, which share the block's left edge; the block is centred
// vertically.
ImVec2 LineOrigin(const ImVec2& pos, bool centre, std::string_view plain, float lineWidth, ImVec2 block) {
    if (!centre) return pos;
    const bool listItem = plain.size() >= 2 && plain.substr(0, 2) == "- ";
    return ImVec2(pos.x - (listItem ? block.x : lineWidth) / 2.0f, pos.y - block.y / 2.0f);
}

} // namespace

AnnotatedText ParseAnnotatedText(const char* text) {
    AnnotatedText result;
    const char* p = text;
    while (*p) {
        if (*p != '[') {
            result.text += *p++;
            continue;
        }
        ++p;
        const char* baseStart = p;
        while (*p && *p != ':' && *p != ']') ++p;
        const std::string base(baseStart, p);
        std::string annotation;
        if (*p == ':') {
            ++p;
            const char* annotationStart = p;
            while (*p && *p != ']') ++p;
            annotation.assign(annotationStart, p);
        }
        if (*p == ']') ++p;
        result.text += base;
        if (!base.empty() && !annotation.empty()) result.annotations[base] = annotation;
    }
    return result;
}

std::vector<std::string> SplitTextIntoLines(const char* text, ImFont* font, float size, float wrapWidth) {
    std::vector<std::string> lines;
    if (!text) return lines;
    const float scale = size / font->FontSize;
    const bool wraps = wrapWidth > 0.0f;
    const char* lineStart = text;
    const char* pos = text;
    float lineWidth = 0.0f;
    const char* wrapAt = nullptr;

    auto breakLine = [&] {
        const char* breakAt = LineBreakAt(lineStart, pos);
        lines.emplace_back(lineStart, breakAt);
        pos = SkipAfterBreak(breakAt);
        lineStart = pos;
        lineWidth = 0.0f;
        wrapAt = nullptr;
    };

    while (*pos) {
        if (wraps) {
            if (!wrapAt) wrapAt = WrapPosition(font, scale, pos, wrapWidth - lineWidth);
            if (pos >= wrapAt) {
                breakLine();
                continue;
            }
        }
        const char* next = nullptr;
        const unsigned int c = DecodeAt(pos, &next);
        if (c == kLineFeed) {
            lines.emplace_back(lineStart, pos);
            lineStart = pos = next;
            lineWidth = 0.0f;
            continue;
        }
        if (c != kCarriageReturn) {
            const float width = lineWidth + scale * font->GetCharAdvance(static_cast<ImWchar>(c));
            // A character that does not fit ends the line before it; one
            // wider than the whole width gets a line of its own. A line
            // exactly as wide as the wrap width fits.
            if (wraps && Exceeds(width, wrapWidth) && pos != lineStart) {
                breakLine();
                continue;
            }
            lineWidth = width;
        }
        pos = next;
    }
    if (pos != lineStart) lines.emplace_back(lineStart, pos);
    return lines;
}

std::string ReinsertAnnotations(std::string_view line, const std::map<std::string, std::string>& annotations) {
    std::string result;
    size_t i = 0;
    while (i < line.size()) {
        const std::string_view rest = line.substr(i);
        auto match = std::find_if(annotations.begin(), annotations.end(),
                                  [&](const auto& entry) { return rest.substr(0, entry.first.size()) == entry.first; });
        if (match == annotations.end()) {
            result += line[i++];
            continue;
        }
        result += '[';
        result += match->first;
        result += ':';
        result += match->second;
        result += ']';
        i += match->first.size();
    }
    return result;
}

AnnotatedLines SplitAnnotatedLines(const std::vector<std::string>& lines) {
    AnnotatedLines result;
    result.lines.reserve(lines.size());
    for (const std::string& line : lines) {
        std::vector<TextSegment>& segments = result.lines.emplace_back();
        std::string plain;
        size_t a = 0;
        while (a < line.size()) {
            const size_t open = line.find('[', a);
            const size_t close = open == std::string::npos ? std::string::npos : line.find(']', open + 1);
            if (close == std::string::npos) {
                plain.append(line, a, std::string::npos);
                break;
            }
            const size_t colon = line.find(':', open + 1);
            if (colon == std::string::npos || colon > close) {
                // A "[" that opens no annotation: its bytes up to the "]"
                // are plain text.
                plain.append(line, a, close + 1 - a);
                a = close + 1;
                continue;
            }
            plain.append(line, a, open - a);
            if (!plain.empty()) segments.push_back({false, std::move(plain), {}});
            plain.clear();
            segments.push_back(
                {true, line.substr(open + 1, colon - open - 1), line.substr(colon + 1, close - colon - 1)});
            result.annotated = true;
            a = close + 1;
        }
        if (!plain.empty()) segments.push_back({false, std::move(plain), {}});
    }
    return result;
}

ImVec2 MeasureAnnotatedLines(ImFont* font, float size, float lineSpacing, const std::vector<std::string>& lines) {
    const AnnotatedLines split = SplitAnnotatedLines(lines);
    const float spacing = lineSpacing * CurrentUiScale();
    ImVec2 extent(0.0f, 0.0f);
    for (const std::vector<TextSegment>& segments : split.lines) {
        const std::string plain = PlainText(segments);
        const ImVec2 lineSize = font->CalcTextSizeA(size, FLT_MAX, 0.0f, plain.c_str());
        extent.x = std::max(extent.x, lineSize.x);
        extent.y += lineSize.y + spacing;
    }
    if (split.annotated && !split.lines.empty()) {
        extent.y += kAnnotationSizeFactor * size * static_cast<float>(split.lines.size() - 1);
    }
    return extent;
}

ImVec2 MeasureAnnotatedText(ImFont* font, float size, float wrapWidth, float lineSpacing, const char* text) {
    return MeasureAnnotatedLines(font, size, lineSpacing, LayOutAnnotatedText(font, size, wrapWidth, text));
}

void DrawAnnotatedText(ImFont* font, float size, float wrapWidth, const ImVec2& pos, float lineSpacing,
                       const char* text, const TextLineCallback& drawLine, const TextAnnotationCallback& drawAnnotation,
                       bool centre) {
    const std::vector<std::string> lines = LayOutAnnotatedText(font, size, wrapWidth, text);
    const ImVec2 block = MeasureAnnotatedLines(font, size, lineSpacing, lines);
    const AnnotatedLines split = SplitAnnotatedLines(lines);
    const float annotationSize = kAnnotationSizeFactor * size;
    const float spacing = lineSpacing * CurrentUiScale();
    float y = 0.0f;
    for (const std::vector<TextSegment>& segments : split.lines) {
        const std::string plain = PlainText(segments);
        const ImVec2 lineSize = font->CalcTextSizeA(size, FLT_MAX, 0.0f, plain.c_str());
        const ImVec2 origin = LineOrigin(pos, centre, plain, lineSize.x, block);
        const float lineY = origin.y + y;
        float x = origin.x;
        for (const TextSegment& segment : segments) {
            const float segmentWidth = TextWidth(font, size, segment.text);
            if (segment.annotated) {
                const float annotationWidth = TextWidth(font, annotationSize, segment.annotation);
                drawAnnotation(segment.annotation.c_str(), annotationSize,
                               ImVec2(x + (segmentWidth - annotationWidth) / 2.0f, lineY - annotationSize));
            }
            drawLine(segment.text.c_str(), ImVec2(x, lineY));
            x += segmentWidth;
        }
        y += spacing + size;
        if (split.annotated) y += annotationSize;
    }
}

void DrawTextParagraph(ImFont* font, float size, float wrapWidth, const ImVec2& pos, float lineSpacing,
                       const char* text, const TextLineCallback& drawLine, bool centre) {
    const std::vector<std::string> lines = SplitTextIntoLines(text, font, size, wrapWidth);
    const ImVec2 block = MeasureAnnotatedLines(font, size, lineSpacing, lines);
    const float spacing = lineSpacing * CurrentUiScale();
    float y = 0.0f;
    for (const std::string& line : lines) {
        const ImVec2 lineSize = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.c_str());
        const ImVec2 origin = LineOrigin(pos, centre, line, lineSize.x, block);
        drawLine(line.c_str(), ImVec2(origin.x, origin.y + y));
        y += spacing + lineSize.y;
    }
}
