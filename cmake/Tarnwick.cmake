# Project-wide compile options and the helpers every folder uses.

add_library(tw_options INTERFACE)
target_compile_options(tw_options INTERFACE -Wall -Wextra)
target_include_directories(tw_options INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
target_compile_definitions(tw_options INTERFACE $<$<CONFIG:Debug>:TW_DEBUG=1>)

if(TW_SANITIZE STREQUAL "ubsan")
  # No vptr check: Debian's glslang is built without RTTI, so the check finds
  # no type information for its classes and the link fails.
  target_compile_options(tw_options INTERFACE -fsanitize=undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined
                         -fno-omit-frame-pointer)
  target_link_options(tw_options INTERFACE -fsanitize=undefined -fno-sanitize=vptr)
elseif(TW_SANITIZE STREQUAL "tsan")
  target_compile_options(tw_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tw_options INTERFACE -fsanitize=thread)
elseif(TW_SANITIZE STREQUAL "asan")
  message(FATAL_ERROR "AddressSanitizer's shadow memory overlaps the fixed guest addresses; use ubsan or tsan")
elseif(NOT TW_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TW_SANITIZE must be empty, ubsan or tsan")
endif()

# tw_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per subsystem folder; it is linked into `tarnwick`.
function(tw_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC tw_options ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY TW_LIBRARIES ${name})
endfunction()

# The game library (tw_guest) links into no library of src/: host libraries
# that call the translated routines (runtime/translated_routines.h) leave
# them to the final link. A program or test that links it takes it whole,
# so those calls find it wherever the host libraries land on the link line.
function(tw_link_game_whole out)
  set(deps "")
  foreach(dep IN LISTS ARGN)
    if(dep STREQUAL "tw_guest")
      list(APPEND deps "$<LINK_LIBRARY:WHOLE_ARCHIVE,tw_guest>")
    else()
      list(APPEND deps ${dep})
    endif()
  endforeach()
  set(${out} ${deps} PARENT_SCOPE)
endfunction()

# tw_test(<name> SOURCES ... DEPS ... [LABELS ...] [NO_DISCOVER] [EMULATOR command...])
# A GoogleTest binary; each TEST becomes a CTest entry. With EMULATOR every
# test process (and the listing of the tests, at test time) runs under that
# command, e.g. an X server of its own.
function(tw_test name)
  cmake_parse_arguments(A "NO_DISCOVER" "" "SOURCES;DEPS;LABELS;EMULATOR" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  tw_link_game_whole(deps ${A_DEPS})
  target_link_libraries(${name} PRIVATE tw_options ${deps} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TW_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TW_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(TARGET tw_test_support)
    target_link_libraries(${name} PRIVATE tw_test_support)
  endif()
  # Every test draws with the test run's own shader cache, filled by the
  # setup fixture of tests/CMakeLists.txt before it.
  set(properties ENVIRONMENT "MESA_SHADER_CACHE_DIR=${TW_TEST_SHADER_CACHE}" FIXTURES_REQUIRED tw_shader_cache)
  if(TW_SANITIZE STREQUAL "tsan")
    # Out-of-memory tests need allocations that fail to return null, as they
    # do without the sanitizer, instead of ending the process. (A second
    # property, as a list in ENVIRONMENT would not survive the discovery.)
    list(APPEND properties ENVIRONMENT_MODIFICATION
         "TSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:allocator_may_return_null=1")
  endif()
  # Only properties with a value: an empty LABELS value would make CTest take
  # the next word for the labels and drop the environment.
  if(A_LABELS)
    list(APPEND properties LABELS "${A_LABELS}")
  endif()
  set(discovery "")
  if(A_EMULATOR)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${A_EMULATOR})
    set(discovery DISCOVERY_MODE PRE_TEST)
  endif()
  if(NOT A_NO_DISCOVER)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${discovery} PROPERTIES ${properties})
  endif()
endfunction()

# tw_bench(<name> SOURCES ... DEPS ...)
function(tw_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  tw_link_game_whole(deps ${A_DEPS})
  target_link_libraries(${name} PRIVATE tw_options ${deps} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
endfunction()

# The executable links every subsystem library registered above, plus the
# GuestFunctionTable generated from every TW_GUEST_FUNCTION in src/ and guest/.
function(tw_add_executable)
  get_property(libs GLOBAL PROPERTY TW_LIBRARIES)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/guest/*.cpp)
  set(table ${PROJECT_BINARY_DIR}/generated/guest_function_table.cpp)
  add_custom_command(OUTPUT ${table}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/gen_guest_function_table.py ${table} ${sources}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_guest_function_table.py ${sources}
    COMMENT "Gathering GuestFunctionTable")
  # An object library, so the strong table replaces the runtime's weak empty one.
  add_library(tw_guest_table OBJECT ${table})
  target_link_libraries(tw_guest_table PRIVATE tw_options)
  add_executable(tarnwick ${PROJECT_SOURCE_DIR}/src/app/main.cpp $<TARGET_OBJECTS:tw_guest_table>)
  target_link_libraries(tarnwick PRIVATE ${libs})
  set_target_properties(tarnwick PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()

# tw_embed_files(<name> ENTRIES <symbol> <file> [<symbol> <file> ...])
# Embeds the files as constant byte arrays: writes generated/res/<name>.h
# (`extern const EmbeddedFile <symbol>;` per file, see src/res/embedded_file.h)
# and generated/res/<name>.cpp, and sets <name>_EMBED_SOURCES to both, for
# a library to compile. The files may be outputs of custom commands.
function(tw_embed_files name)
  cmake_parse_arguments(A "" "" "ENTRIES" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(header ${PROJECT_BINARY_DIR}/generated/res/${name}.h)
  set(source ${PROJECT_BINARY_DIR}/generated/res/${name}.cpp)
  set(pairs "")
  set(files "")
  list(LENGTH A_ENTRIES count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET A_ENTRIES ${i} symbol)
    list(GET A_ENTRIES ${j} file)
    list(APPEND pairs "${symbol}=${file}")
    list(APPEND files ${file})
  endforeach()
  add_custom_command(OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated/res
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/embed_files.py ${header} ${source} res/${name}.h ${pairs}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/embed_files.py ${files}
    COMMENT "Embedding ${name}")
  set(${name}_EMBED_SOURCES ${header} ${source} PARENT_SCOPE)
endfunction()
