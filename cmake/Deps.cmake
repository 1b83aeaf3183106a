# Every dependency comes from Debian 12's packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(SDL2 REQUIRED)
find_package(SDL2_mixer REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(zstd REQUIRED)
find_package(CURL REQUIRED)
find_package(Vulkan REQUIRED)
find_package(absl REQUIRED)
find_package(glslang CONFIG REQUIRED)
find_package(SPIRV-Tools-opt CONFIG REQUIRED)
if(TW_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TW_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

pkg_check_modules(TW_PC_XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(TW_PC_STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(TW_PC_IMGUI REQUIRED imgui)
pkg_check_modules(TW_PC_DBUS REQUIRED IMPORTED_TARGET dbus-1)
# The installer's file chooser when zenity is not there.
pkg_check_modules(TW_PC_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

add_library(tw::xxhash ALIAS PkgConfig::TW_PC_XXHASH)
add_library(tw::stb ALIAS PkgConfig::TW_PC_STB)
add_library(tw::dbus ALIAS PkgConfig::TW_PC_DBUS)
add_library(tw::gtk3 ALIAS PkgConfig::TW_PC_GTK3)

# Header-only queue.
add_library(tw_concurrentqueue INTERFACE)
add_library(tw::concurrentqueue ALIAS tw_concurrentqueue)

# Debian ships ImGui 1.86 as one static archive with its SDL2/Vulkan back ends
# compiled in; it must link before stb, SDL2 and Vulkan.
find_library(TW_IMGUI_LIB NAMES imgui libimgui.a REQUIRED)
add_library(tw_imgui STATIC IMPORTED GLOBAL)
set_target_properties(tw_imgui PROPERTIES
  IMPORTED_LOCATION ${TW_IMGUI_LIB}
  INTERFACE_INCLUDE_DIRECTORIES "${TW_PC_IMGUI_INCLUDE_DIRS}"
  INTERFACE_LINK_LIBRARIES "PkgConfig::TW_PC_STB;SDL2::SDL2;Vulkan::Vulkan")
add_library(tw::imgui ALIAS tw_imgui)
