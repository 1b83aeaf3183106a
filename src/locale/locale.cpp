#include "locale/locale.h"

#include <atomic>
#include <cstdint>

#include "locale/locale_table.h"

// Other units' static initialisers (text tables that fall back to it) may
// use MissingString before this unit's turn: give it the earliest priority.
__attribute__((init_priority(101))) const std::string MissingString = "<missing string>";

namespace {

std::atomic<const ELanguage*> gLanguageSource {nullptr};

static_assert(sizeof(ELanguage) == sizeof(uint32_t));
static_assert(std::atomic_ref<ELanguage>::is_always_lock_free);

} // namespace

ELanguage CurrentLanguage() noexcept {
    const ELanguage* source = gLanguageSource.load(std::memory_order_acquire);
    if (!source) return ELanguage::English;
    // The setting is written by the menus and the configuration load while
    // other threads look texts up: one relaxed 32-bit atomic load.
    return __atomic_load_n(source, __ATOMIC_RELAXED);
}

void BindLanguageSource(const ELanguage* value) noexcept {
    gLanguageSource.store(value, std::memory_order_release);
}

const std::string& Localise(std::string_view key, ELanguage language) noexcept {
    const LocaleTexts* texts = FindLocaleTexts(key);
    if (!texts) return MissingString;
    const std::string& text = texts->texts[LocaleTextSlot(language)];
    if (!text.empty()) return text;
    if (!texts->texts[0].empty()) return texts->texts[0];
    return MissingString;
}

const std::string& Localise(std::string_view key) noexcept {
    return Localise(key, CurrentLanguage());
}
