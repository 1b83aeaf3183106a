#include "locale/locale.h"

#include <atomic>

#include "locale/locale_table.h"

const std::string MissingString = "<missing string>";

namespace {

std::atomic<const ELanguage*> gLanguageSource {nullptr};

} // namespace

ELanguage CurrentLanguage() {
    const ELanguage* source = gLanguageSource.load(std::memory_order_acquire);
    if (!source) return ELanguage::English;
    return static_cast<ELanguage>(__atomic_load_n(reinterpret_cast<const uint32_t*>(source), __ATOMIC_RELAXED));
}

void BindLanguageSource(const ELanguage* value) {
    gLanguageSource.store(value, std::memory_order_release);
}

const std::string& Localise(std::string_view key, ELanguage language) {
    const LocaleTexts* texts = FindLocaleTexts(key);
    if (!texts) return MissingString;
    uint32_t index = static_cast<uint32_t>(language);
    if (index >= 1 && index <= 6 && !(*texts)[index - 1].empty()) return (*texts)[index - 1];
    if (!(*texts)[0].empty()) return (*texts)[0];
    return MissingString;
}

const std::string& Localise(std::string_view key) {
    return Localise(key, CurrentLanguage());
}
