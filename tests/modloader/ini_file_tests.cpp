// The mods' INI reader: its own grammar, line by line, and the typed lookups.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "mod_test_support.h"
#include "modloader/ini_file.h"
#include "support/special_files.h"

namespace {

// The sections and key/value pairs a text parses into, in enumeration
// order, as "[section] key=value" lines.
std::vector<std::string> Dump(const IniFile& ini) {
    // A section without keys adds no line: the byte-order mark row that ends with "[S]" expects
    // only the key before it.
    std::vector<std::string> out;
    for (const auto& [name, section] : ini.Sections())
        for (const auto& [key, value] : section->Entries()) out.push_back("[" + name + "] " + key + "=" + value);
    return out;
}

// Each text gets a reader of its own, so no section or key carries over from one row to the next.
std::vector<std::string> Parsed(const std::string& text) {
    IniFile ini;
    ini.Parse(text);
    return Dump(ini);
}

using Lines = std::vector<std::string>;

struct GrammarCase {
    const char* what;
    // A std::string and not a C string, because one row holds a NUL byte: its length of 6 is given
    // explicitly, as a plain literal would stop after "k=a".
    std::string text;
    // Compared as a whole, so order counts. The keyless section comes first even when its key is
    // written last, and a repeated key keeps its first position but takes the later value: "k=1,
    // j=2, k=3" lists k=3 before j=2.
    Lines expected;
};

// Structure is decided on the raw characters and escapes only yield text. In "[a\]b]" the escaped
// bracket joins the name and the last one closes it; in "[a\]" no bracket is left to close the
// header, so the line becomes the key "[a]" without a value.
TEST(IniFile, ReadsEveryLineByItsOwnGrammar) {
    const GrammarCase cases[] = {
        {"nothing is trimmed", "Name = Sample\n", {"[] Name = Sample"}},
        {"quotes are plain text", "Name=\"quoted\"\n", {"[] Name=\"quoted\""}},
        {"a backslash takes the next character", "Path=sub\\file\n", {"[] Path=subfile"}},
        {"two backslashes give one", "Path=sub\\\\file\n", {"[] Path=sub\\file"}},
        {"slashes stay", "Path=sub/file\n", {"[] Path=sub/file"}},
        {"';' ends the line", "Key=a;b\n", {"[] Key=a"}},
        {"an escaped ';' is text", "Key=a\\;b\n", {"[] Key=a;b"}},
        {"\\r and \\n", "Key=a\\rb\\nc\n", {"[] Key=a\rb\nc"}},
        {"a backslash at the end is dropped", "Key=ab\\", {"[] Key=ab"}},
        {"the first '=' splits", "a=b=c\n", {"[] a=b=c"}},
        {"an escaped '=' does not split", "a\\=b=c\n", {"[] a=b=c"}},
        {"the key may be empty", "=x\n", {"[] =x"}},
        {"no '=': a key without value", "lonely\n", {"[] lonely="}},
        {"a line of blanks is a key", "   \n", {"[]    ="}},
        {"'#' is text", "#k=v\n", {"[] #k=v"}},
        {"a comment line is skipped", "; note\nk=v\n", {"[] k=v"}},
        {"a header", "[Main]\nk=v\n", {"[Main] k=v"}},
        {"a header with a comment", "[Main] ; note\nk=v\n", {"[Main] k=v"}},
        {"text after ']' is ignored", "[Main]tail\nk=v\n", {"[Main] k=v"}},
        {"a blank before '[' makes a key", " [Main]\n", {"[]  [Main]="}},
        {"the last ']' ends the name", "[a]b]\nk=v\n", {"[a]b] k=v"}},
        {"an escaped ']' is part of the name", "[a\\]b]\nk=v\n", {"[a]b] k=v"}},
        {"an escaped last ']' does not close", "[a\\]\n", {"[] [a]="}},
        {"no ']': a key", "[Main\n", {"[] [Main="}},
        {"';' before ']': a key", "[a;b]\n", {"[] [a="}},
        {"'[]' is the keyless section", "[S]\na=1\n[]\nb=2\n", {"[] b=2", "[S] a=1"}},
        {"headers merge, order of first appearance",
         "[B]\nx=1\n[A]\ny=2\n[B]\nz=3\n",
         {"[B] x=1", "[B] z=3", "[A] y=2"}},
        {"a later key wins in place", "k=1\nj=2\nk=3\n", {"[] k=3", "[] j=2"}},
        {"section names keep their case and blanks", "[ Main ]\nk=v\n[main]\nk=w\n", {"[ Main ] k=v", "[main] k=w"}},
        {"CR LF pairs lose the CR", "a=1\r\nb=2\r\n", {"[] a=1", "[] b=2"}},
        {"a lone CR stays", "a=1\rb=2\n", {"[] a=1\rb=2"}},
        {"a CR at the very end stays", "a=1\r", {"[] a=1\r"}},
        {"a byte-order mark is text", "\xEF\xBB\xBFName=x\n[S]\n", {"[] \xEF\xBB\xBFName=x"}},
        {"a mark before a header makes a key", "\xEF\xBB\xBF[S]\nk=v\n", {"[] \xEF\xBB\xBF[S]=", "[] k=v"}},
        {"empty lines are skipped", "\n\n\r\nk=v\n\n", {"[] k=v"}},
        {"a NUL byte is text", std::string("k=a\0b\n", 6), {std::string("[] k=a\0b", 8)}},
    };
    for (const GrammarCase& c : cases) EXPECT_EQ(Parsed(c.text), c.expected) << c.what;
}

// A CR LF file: no value ends in CR; the file says so with an escape.
TEST(IniFile, WindowsLineEndsLeaveNoCarriageReturnInValues) {
    IniFile ini;
    // The last value is written as c, r, backslash, r and then a real CR LF. The line end takes
    // the real CR with it, and the escape becomes the one CR that the value keeps.
    ini.Parse("[Config]\r\nIncludeDirCount=2\r\nIncludeDir0=sub\r\nEnd=cr\\r\r\n");
    // The string lookup is the strict check here: a number conversion stops at the first character
    // that is no digit, so a leftover CR would not show in the count below.
    EXPECT_EQ(ini.GetString("Config", "IncludeDir0", "-"), "sub");
    EXPECT_EQ(ini.GetInt("Config", "IncludeDirCount", 0), 2);
    EXPECT_EQ(ini.GetString("Config", "End", "-"), "cr\r");
}

TEST(IniFile, TheBomKeepsTheFirstKeyFromItsName) {
    IniFile ini;
    ini.Parse("\xEF\xBB\xBFName=x\nAuthor=y\n");
    // The three mark bytes belong to the key, so a lookup by the plain name misses it. Only the
    // first line is affected, as the next lookup shows.
    EXPECT_FALSE(ini.GetSection("")->Has("Name"));
    EXPECT_EQ(ini.GetString("", "Author", "-"), "y");
}

struct BoolCase {
    const char* line; // empty: the key is absent
    // Rows with a key use the opposite of the expected result, so a reader that merely returned
    // the fallback would fail. They also show that a present but unrecognised value such as "yes"
    // gives false, not the fallback.
    bool fallback;
    bool expected;
};

TEST(IniSection, GetBoolTakesOneAndTrueOnly) {
    const BoolCase cases[] = {
        {"k=1", false, true},    {"k=0", true, false},   {"k=TRUE", false, true},  {"k=true", false, true},
        {"k=TrUe", false, true}, {"k=yes", true, false}, {"k=2", true, false},     {"k= 1", true, false},
        {"k=1 ", true, false},   {"k=", true, false},    {"k=truex", true, false}, {"k=on", true, false},
        {"k=10", true, false},   {"", true, true},       {"", false, false},
    };
    for (const BoolCase& c : cases) {
        IniFile ini;
        ini.Parse(c.line);
        // The section pointer can be used unchecked even for the empty line, since parsing an
        // empty text still creates the keyless section.
        EXPECT_EQ(ini.GetSection("")->GetBool("k", c.fallback), c.expected) << c.line << " fallback " << c.fallback;
    }
}

struct IntCase {
    const char* line;
    // Base 0 lets the prefix decide, so "017" is octal 15. With base 10, "0x1F" stops at the x and
    // gives 0, while base 16 accepts the prefix and gives 31.
    int base;
    int expected; // the fallback is -99
};

// The value is first read as 64 bits and then cut. 4294967297 is 2^32 + 1 and leaves 1;
// 9223372036854775807 has all low bits set and leaves -1. One more no longer fits 64 bits, so the
// fallback is returned instead of a clamped number.
TEST(IniSection, GetIntConvertsAsStrtollAndKeepsTheLow32Bits) {
    const IntCase cases[] = {
        {"k= 42", 10, 42},
        {"k=\t+42", 10, 42},
        {"k=-7x", 10, -7},
        {"k=abc", 10, -99},
        {"k=", 10, -99},
        {"k=-", 10, -99},
        {"k=4294967297", 10, 1},
        {"k=4294967295", 10, -1},
        {"k=2147483648", 10, -2147483647 - 1},
        {"k=9223372036854775807", 10, -1},
        {"k=9223372036854775808", 10, -99},
        {"k=-9223372036854775808", 10, 0},
        {"k=-9223372036854775809", 10, -99},
        {"k=99999999999999999999999", 10, -99},
        {"k=0x1F", 10, 0},
        {"k=0x1F", 16, 31},
        {"k=1F", 16, 31},
        {"k=017", 0, 15},
        {"k=12", 1, -99}, // no such base
        {"", 10, -99},
    };
    for (const IntCase& c : cases) {
        IniFile ini;
        ini.Parse(c.line);
        EXPECT_EQ(ini.GetSection("")->GetInt("k", c.base, -99), c.expected) << c.line << " base " << c.base;
    }
}

TEST(IniFile, LookupsFallBackWhenTheSectionOrKeyIsMissing) {
    IniFile ini;
    ini.Parse("[S]\nk=v\n");
    EXPECT_EQ(ini.GetString("S", "k", "d"), "v");
    EXPECT_EQ(ini.GetString("S", "x", "d"), "d");
    EXPECT_EQ(ini.GetString("T", "k", "d"), "d");
    EXPECT_EQ(ini.GetInt("T", "k", 5), 5);
    // The key exists, but "v" has no digits to convert, so this fallback comes from the conversion
    // and not from a failed lookup.
    EXPECT_EQ(ini.GetInt("S", "k", 5), 5);
    EXPECT_EQ(ini.GetSection("s"), nullptr); // names are exact
    ASSERT_NE(ini.GetSection(""), nullptr);  // always there once parsed
}

TEST(IniFile, AMissingFileGivesAnEmptyReaderAndSaysWhy) {
    TempDir dir;
    Error error;
    IniFile ini(dir.path() / "missing.ini", &error);
    // Without a parse not even the keyless section exists, so a caller must check this pointer
    // after a failed load. The lookups on the reader itself still work and give their fallback.
    EXPECT_EQ(ini.GetSection(""), nullptr);
    EXPECT_TRUE(ini.Sections().empty());
    EXPECT_EQ(ini.GetString("", "Name", "d"), "d");
    EXPECT_EQ(error.Code(), ENOENT);
}

TEST(IniFile, ReadsARealFile) {
    TempDir dir;
    WriteFile(dir.path() / "mod.ini", "Name=Sample\r\n[Config]\r\nIncludeDirCount=1\r\n");
    Error error;
    IniFile ini(dir.path() / "mod.ini", &error);
    EXPECT_FALSE(error) << error.Message();
    EXPECT_EQ(ini.GetString("", "Name", ""), "Sample");
    EXPECT_EQ(ini.GetInt("Config", "IncludeDirCount", 0), 1);
}

// A FIFO, a device or a huge file at the path is refused, never waited on
// or read without end; the reader stays empty and the error names the file.
TEST(IniFile, OddFilesAreRefusedWithoutWaiting) {
    for (const special_files::KindName& k : special_files::kAllKinds) {
        if (k.kind == special_files::Kind::Unreadable && geteuid() == 0) continue; // root reads it
        // A new directory for each kind, so nothing made for one kind is in the way of the next.
        TempDir dir;
        const std::filesystem::path path = dir.path() / "mod.ini";
        // The size passed is one byte above the limit, the smallest that counts as too large.
        special_files::Make(k.kind, path, dir.path() / "outside", kModTextFileLimit + 1, "Name=x\n");
        // Set before the reader opens the path, because opening a FIFO for reading can block until
        // a writer appears. Each kind gets its own guard.
        special_files::HangGuard guard(60);
        Error error;
        IniFile ini(path, &error);
        EXPECT_TRUE(ini.Sections().empty()) << k.name;
        EXPECT_TRUE(error) << k.name;
        EXPECT_NE(error.Message().find(path.string()), std::string::npos) << k.name << ": " << error.Message();
        special_files::ExpectLeftAlone(k.kind, path, dir.path() / "outside");
    }
}

} // namespace
