#include "ui/ui_components.h"

ImFont* MessageWindowFont = nullptr;

void ImGuiUtils::Init() {
}

void ButtonGuide::Init() {
}

void OptionsMenu::Init() {
}
