# Turns every shaders/*.glsl into a string literal of one generated source file,
# so the programs' texts stay readable files in the tree and need no files at
# run time. A line `#include "chunks/<name>.glsl"` (GLSL itself has no
# includes) is replaced by that file, so the programs share their common
# functions. Run as: cmake -DDIR=<shaders> -DOUT=<file.cpp> -P embed_shaders.cmake
file(GLOB files RELATIVE ${DIR} ${DIR}/*.glsl)
list(SORT files)
set(body "")
foreach(name ${files})
  file(READ ${DIR}/${name} text)
  string(REGEX MATCHALL "#include \"[^\"]+\"\n" includes "${text}")
  foreach(line ${includes})
    string(REGEX REPLACE "#include \"([^\"]+)\"\n" "\\1" chunk "${line}")
    if(NOT EXISTS ${DIR}/${chunk})
      message(FATAL_ERROR "${name} includes ${chunk}, which does not exist")
    endif()
    file(READ ${DIR}/${chunk} chunk_text)
    string(REPLACE "${line}" "${chunk_text}" text "${text}")
  endforeach()
  string(FIND "${text}" ")rvglsl\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} contains the literal's delimiter")
  endif()
  string(APPEND body "    {\"${name}\", R\"rvglsl(${text})rvglsl\"},\n")
endforeach()
list(LENGTH files count)
set(content "// Generated from src/render/shaders/*.glsl by embed_shaders.cmake; edit those files.
#include \"render/shader_sources.h\"

namespace rv {

const EmbeddedShader kEmbeddedShaders[] = {
${body}};
const int kEmbeddedShaderCount = ${count};

}  // namespace rv
")
# Rewriting an unchanged file would rebuild the library for nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE ${OUT} "${content}")
