/*
 * Takes one error object through unset, formatted, errno, prefixed, replaced and cleared states;
 * each step builds on what the last one left, so their order matters.
 */
#include "base/error.h"

#include <cerrno>

#include <gtest/gtest.h>

TEST(Error, MessagesCodesAndPrefixes) {
    // Callers that do not care pass null: every setter takes it.
    Error::Set(nullptr, "x");
    Error::SetCode(nullptr, 5, "x");
    Error::SetErrno(nullptr, "open", ENOENT);
    Error::SetFmt(nullptr, "{} {}", 1, 2);
    Error::AddPrefix(nullptr, "p: ");

    Error e;
    EXPECT_FALSE(e.IsSet());
    EXPECT_FALSE(e);
    // Prefixing an unset error must leave it unset, or a success would start to read as a failure.
    Error::AddPrefix(&e, "ignored: ");
    EXPECT_FALSE(e.IsSet());
    EXPECT_EQ(e.Message(), "");

    Error::SetFmt(&e, "{} failed: {}", "vkCreateImage", "VK_ERROR_OUT_OF_DEVICE_MEMORY");
    EXPECT_TRUE(e);
    EXPECT_FALSE(e.HasCode());
    EXPECT_EQ(e.Message(), "vkCreateImage failed: VK_ERROR_OUT_OF_DEVICE_MEMORY");

    Error::SetErrno(&e, "/nowhere/config.toml", ENOENT);
    EXPECT_TRUE(e.HasCode());
    EXPECT_EQ(e.Code(), ENOENT);
    // The text after the colon is the C library's wording for ENOENT, so this comparison depends
    // on platform and locale.
    EXPECT_EQ(e.Message(), "/nowhere/config.toml: No such file or directory");

    Error::AddPrefix(&e, "Loading: ");
    EXPECT_EQ(e.Message(), "Loading: /nowhere/config.toml: No such file or directory");
    EXPECT_EQ(e.Code(), ENOENT);

    // A later Set replaces the code as well as the text.
    Error::Set(&e, "plain");
    EXPECT_FALSE(e.HasCode());
    EXPECT_EQ(e.Code(), 0);

    e.Clear();
    EXPECT_FALSE(e.IsSet());
    EXPECT_EQ(e.Message(), "");
}
