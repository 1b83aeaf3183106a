// A setting changed for one scope; the old value comes back at its end.
#pragma once

#include "config/config.h"

template <typename Def>
class ScopedSetting {
public:
    ScopedSetting(Def& def, decltype(Def::Value) value) : def_(def), old_(def.Value) { def_.SetValue(value); }
    ~ScopedSetting() { def_.SetValue(old_); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    Def& def_;
    decltype(Def::Value) old_;
};
