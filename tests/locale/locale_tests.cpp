// The lookup: language binding and fallback, missing keys, stable results,
// no allocation, and a language change racing with lookups.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "locale/locale.h"
#include "locale/locale_table.h"

namespace {

// Counts every allocation of the test binary, to show that lookups make none.
std::atomic<size_t> gAllocations {0};

// Binds a language for one test and unbinds it at the end.
struct BoundLanguage {
    // The lookup reads this member through its address, so the object must stay where it is while
    // bound. A copy would not be the bound source, and its destructor would unbind the original.
    ELanguage value;
    explicit BoundLanguage(ELanguage language) : value(language) { BindLanguageSource(&value); }
    ~BoundLanguage() { BindLanguageSource(nullptr); }
    // Stores atomically because other threads may be reading the value in a lookup. Relaxed order
    // is enough, as no other data is handed over with it.
    void Set(ELanguage language) { std::atomic_ref<ELanguage>(value).store(language, std::memory_order_relaxed); }
    // Lets a test store numbers that no enumerator stands for.
    void Set(uint32_t raw) { Set(static_cast<ELanguage>(raw)); }
};

} // namespace

// Counting replacements of the global allocation functions. GCC cannot see
// that every operator new here is malloc-backed and warns about the pairing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    // Relaxed order will do for a plain counter. The default array form of new calls this one, so
    // arrays are counted too.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for a size of 0, whereas operator new must return a valid pointer or
    // throw, so at least one byte is requested.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// The compiler may call the sized form instead of the plain one. Both must go to free, since the
// memory came from malloc.
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

TEST(Localise, FollowsTheBoundLanguage) {
    // With nothing bound the language is English. This also depends on earlier tests having
    // unbound their own source.
    EXPECT_EQ(CurrentLanguage(), ELanguage::English);
    BoundLanguage language(ELanguage::German);
    EXPECT_EQ(Localise("Common_Yes"), "Ja");
    // The next lookup sees the new value without binding again, because the source is a pointer
    // and not a copied language.
    language.Set(ELanguage::English);
    EXPECT_EQ(Localise("Common_Yes"), "Yes");
    EXPECT_EQ(Localise("Common_No"), "No");
    language.Set(ELanguage::French);
    EXPECT_EQ(Localise("Common_No"), "Non");
    language.Set(ELanguage::Japanese);
    EXPECT_EQ(Localise("Common_Ok"), "OK");
    EXPECT_EQ(Localise("Common_On"), "オン");
}

TEST(Localise, LanguagesOutsideTheSixFallBackToEnglish) {
    BoundLanguage language(ELanguage::English);
    // Covers the value just below the six, the one just above and the largest possible.
    for (uint32_t outside : {0u, 7u, 0xFFFFFFFFu}) {
        language.Set(outside);
        // The current language is reported unchanged even when out of range; the fallback to
        // English happens in the lookup.
        EXPECT_EQ(static_cast<uint32_t>(CurrentLanguage()), outside);
        for (const auto& [key, texts] : GetLocaleTable())
            ASSERT_EQ(&Localise(key), &texts.texts[0]) << key << " with language " << outside;
    }
}

TEST(Localise, UnknownKeysGiveMissingString) {
    EXPECT_EQ(MissingString, "<missing string>");
    EXPECT_EQ(MissingString.size(), 16u);
    // The length of 11 takes in the zero byte, so this key differs from the real one and must not
    // match it.
    const std::string_view withZero("Common_Yes\0", 11);
    for (std::string_view key : {std::string_view(""), std::string_view("common_yes"), std::string_view("Common_Yes "),
                                 std::string_view("Common_Ye"), std::string_view(" Common_Yes"), withZero})
        EXPECT_EQ(&Localise(key), &MissingString) << '"' << key << '"';
    // The key needs no terminating zero: a view into a longer text works.
    const std::string longer = "Common_Yes, please";
    // The first 10 characters are exactly the key; the comma behind them must not be read.
    EXPECT_EQ(Localise(std::string_view(longer).substr(0, 10), ELanguage::German), "Ja");
}

TEST(Localise, ReturnsTheTableTextsThemselves) {
    BoundLanguage language(ELanguage::Spanish);
    const LocaleTexts* texts = FindLocaleTexts("Common_On");
    ASSERT_NE(texts, nullptr);
    // Equal addresses show that the result is the stored string, which stays the same object from
    // call to call.
    EXPECT_EQ(&Localise("Common_On"), &texts->texts[4]);
    EXPECT_EQ(&Localise("Common_On"), &Localise("Common_On"));
    EXPECT_EQ(&Localise("Common_On", ELanguage::Italian), &texts->texts[5]);
    EXPECT_EQ(Localise("Common_On"), "SÍ");
}

TEST(Localise, NeverAllocates) {
    BoundLanguage language(ELanguage::Italian);
    // Taken after the language is bound, so that only the lookups below can raise the count.
    const size_t before = gAllocations.load();
    size_t total = 0;
    for (const auto& [key, texts] : GetLocaleTable()) {
        total += Localise(key).size();
        total += Localise(key, ELanguage::Japanese).size();
    }
    // The miss has to be free of allocations as well, so it is measured with the hits.
    total += Localise("No_Such_Key").size();
    EXPECT_EQ(gAllocations.load(), before);
    // Uses the summed sizes, which gives the lookups a result that matters.
    EXPECT_GT(total, 0u);
}

TEST(Localise, LanguageChangesWhileOtherThreadsLookUp) {
    BoundLanguage language(ELanguage::English);
    std::atomic<bool> stop {false};
    // Switches between two languages as fast as it can until told to stop.
    std::thread writer([&] {
        for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i)
            language.Set(i % 2 ? ELanguage::German : ELanguage::English);
    });
    size_t english = 0, german = 0;
    for (int i = 0; i < 200000; ++i) {
        // A lookup that overlaps a change may see the old or the new language, but nothing in
        // between, so any third text is a failure.
        const std::string& text = Localise("Common_Yes");
        if (text == "Yes") ++english;
        else if (text == "Ja") ++german;
        else ADD_FAILURE() << text;
    }
    // Must come before the join, or the writer would loop forever. The join in turn must come
    // before the bound variable goes out of scope.
    stop = true;
    writer.join();
    // Only the sum is fixed; how the lookups split between the two languages depends on thread
    // scheduling.
    EXPECT_EQ(english + german, 200000u);
}
