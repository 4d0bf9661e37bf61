# `cmake --install` into a fresh prefix, then the installed game run from a
# folder of its own with a fresh home: it must find the data it was installed
# with, and record the project's version.
#   cmake -DBUILD=... -DWORK=... -DVERSION=... [-DENV=...] -P installed_run.cmake
cmake_minimum_required(VERSION 3.25)
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/elsewhere ${WORK}/home)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install exited with ${rc}")
endif()

foreach(file bin/rutvane bin/rutvane-server bin/rutvane-data share/rutvane/zzzz.saf share/rutvane/rabbithill/desc
        share/applications/rutvane.desktop share/icons/hicolor/48x48/apps/rutvane.png
        share/icons/hicolor/256x256/apps/rutvane.png)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()
file(STRINGS ${prefix}/share/applications/rutvane.desktop entry)
foreach(line "Exec=rutvane" "Icon=rutvane" "Type=Application")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
# The icon is a square PNG of the size of its folder.
file(READ ${prefix}/share/icons/hicolor/48x48/apps/rutvane.png head LIMIT 24 HEX)
if(NOT head MATCHES "^89504e470d0a1a0a0000000d49484452(00000030)(00000030)$")
  message(FATAL_ERROR "the 48x48 icon is not a 48x48 PNG: ${head}")
endif()

# Run from another folder, nothing pointing at the build.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=RV_HOME XDG_DATA_HOME=${WORK}/home VEXO_LOGFILE=${WORK}/log.txt
          SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy RV_TEST=1 ${ENV} ${prefix}/bin/rutvane --warp --nosound
          --quit-after-tics 64
  WORKING_DIRECTORY ${WORK}/elsewhere
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed rutvane exited with ${rc}")
endif()
file(READ ${WORK}/log.txt log)
string(FIND "${log}" "Rutvane ${VERSION}\n" at)
if(at LESS 0)
  message(FATAL_ERROR "the log does not record \"Rutvane ${VERSION}\":\n${log}")
endif()
# Without its installed data beside it the same program finds none.
file(RENAME ${prefix}/share/rutvane ${prefix}/share/rutvane-away)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=RV_HOME XDG_DATA_HOME=${WORK}/home SDL_VIDEODRIVER=offscreen
          SDL_AUDIODRIVER=dummy RV_TEST=1 ${ENV} ${prefix}/bin/rutvane --warp --nosound --quit-after-tics 64
  WORKING_DIRECTORY ${WORK}/elsewhere
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
string(FIND "${err}" "Can't find game data" at)
if(NOT rc EQUAL 1 OR at LESS 0)
  message(FATAL_ERROR "without share/rutvane the installed rutvane exited with ${rc}:\n${err}")
endif()
# 150 MB of programs and data: kept only when the test fails.
file(REMOVE_RECURSE ${WORK})
