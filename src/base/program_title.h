// The program's title, on its window and its message boxes.
#pragma once

// "CORVANE(TM)" when the official title is chosen (the setting
// UseOfficialTitleOnTitleBar), else "Tarnwick".
constexpr const char* ProgramTitle(bool useOfficialTitle) {
    return useOfficialTitle ? "CORVANE(TM)" : "Tarnwick";
}
