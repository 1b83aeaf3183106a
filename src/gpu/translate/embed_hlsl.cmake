# Turns an HLSL file into a C++ string constant at build time:
#   cmake -DINPUT=<file> -DOUTPUT=<file.inc> -DNAME=<constant> -P embed_hlsl.cmake
# Lines `#include "name"` are replaced by the named file of the same folder
# (recursively), so the embedded text includes nothing when it is compiled.
function(tw_inline_includes path out)
  get_filename_component(dir ${path} DIRECTORY)
  file(READ ${path} text)
  set(result "${text}")
  string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" name "${line}")
    tw_inline_includes(${dir}/${name} included)
    string(REPLACE "${line}\n" "${included}" result "${result}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

tw_inline_includes(${INPUT} text)
string(FIND "${text}" ")tw_hlsl\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw-string delimiter")
endif()
get_filename_component(source ${INPUT} NAME)
file(WRITE ${OUTPUT}.tmp "// Generated from ${source} by embed_hlsl.cmake.\nconstexpr char ${NAME}[] = R\"tw_hlsl(${text})tw_hlsl\";\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
