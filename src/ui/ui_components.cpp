#include "ui/ui_components.h"

ImFont* MessageWindowFont = nullptr;

void ButtonGuide::Init() {
}

void OptionsMenu::Init() {
}

void ButtonGuide::Draw() {
}

void OptionsMenu::Draw(X86Context*) {
}

void MessageWindow::Draw(X86Context*) {
}

void Fader::Draw() {
}
