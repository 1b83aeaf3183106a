#include <gtest/gtest.h>

#include "locale/locale.h"
#include "locale/locale_table.h"

TEST(Localise, FollowsTheBoundLanguage) {
    ELanguage language = ELanguage::English;
    BindLanguageSource(&language);
    EXPECT_EQ(Localise("Common_On"), "ON");
    language = ELanguage::German;
    EXPECT_EQ(Localise("Common_On"), "EIN");
    language = ELanguage::French;
    EXPECT_EQ(Localise("Common_Off"), "NON");
    for (uint32_t outside : {0u, 7u, 0xFFFFFFFFu}) {
        language = static_cast<ELanguage>(outside);
        EXPECT_EQ(Localise("Common_On"), "ON") << outside;
    }
    BindLanguageSource(nullptr);
    EXPECT_EQ(CurrentLanguage(), ELanguage::English);
}

TEST(Localise, MissingKeysAndStableAddresses) {
    EXPECT_EQ(&Localise(""), &MissingString);
    EXPECT_EQ(&Localise("common_on"), &MissingString);
    EXPECT_EQ(&Localise("Common_On "), &MissingString);
    EXPECT_EQ(MissingString, "<missing string>");
    EXPECT_EQ(&Localise("Common_On", ELanguage::Spanish), &Localise("Common_On", ELanguage::Spanish));
    EXPECT_EQ(Localise("Common_On", ELanguage::Spanish), "SÍ");
    EXPECT_EQ(Localise("Common_On", ELanguage::Italian), "SÌ");
    EXPECT_EQ(Localise("Common_Off", ELanguage::Japanese), "オフ");
}
