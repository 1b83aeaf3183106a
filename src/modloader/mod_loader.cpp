#include "modloader/mod_loader.h"

std::filesystem::path SaveRedirectPath;

namespace ModLoader {

void Init() {}

} // namespace ModLoader
