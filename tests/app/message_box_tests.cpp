/*
 * Sets the environment before each check to prove when message boxes count as available, then
 * checks what reaches standard error when none is shown, and the two program titles.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/message_box.h"
#include "base/program_title.h"

namespace {

struct Environment {
    const char* disable;
    const char* display;
    const char* wayland;
    bool available;
};

void Set(const char* name, const char* value) {
    // Null removes the variable, which is a different case from setting it to an empty string; the
    // 1 lets setenv replace what the case before left.
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

TEST(MessageBox, OnlyWithADisplayAndNotDisabled) {
    // Either display variable is enough and an empty one counts as missing; the disabling variable
    // wins over both unless it is unset, empty or "0".
    const Environment cases[] = {
        {nullptr, ":0", nullptr, true},     {nullptr, nullptr, "wayland-0", true},
        {nullptr, nullptr, nullptr, false}, {nullptr, "", "", false},
        {"1", ":0", nullptr, false},        {"yes", ":0", "wayland-0", false},
        {"0", ":0", nullptr, true},         {"", ":0", nullptr, true},
    };
    for (const Environment& e : cases) {
        Set("TARNWICK_NO_MESSAGE_BOXES", e.disable);
        Set("DISPLAY", e.display);
        Set("WAYLAND_DISPLAY", e.wayland);
        EXPECT_EQ(MessageBoxesAvailable(), e.available)
            << (e.disable ? e.disable : "-") << " " << (e.display ? e.display : "-") << " "
            << (e.wayland ? e.wayland : "-");
    }
}

TEST(MessageBox, WithoutABoxTheTextGoesToStandardError) {
    Set("TARNWICK_NO_MESSAGE_BOXES", "1");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ShowMessageBox(MessageBoxKind::Error, "Game files not found. Please reinstall."));
    // The third argument keeps the text from being printed again, so the capture below holds the
    // first message alone.
    EXPECT_FALSE(ShowMessageBox(MessageBoxKind::Information, "already printed", true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Game files not found. Please reinstall.\n");
}

TEST(MessageBox, Title) {
    EXPECT_STREQ(ProgramTitle(false), "Tarnwick");
    EXPECT_STREQ(ProgramTitle(true), "CORVANE(TM)");
}

} // namespace
