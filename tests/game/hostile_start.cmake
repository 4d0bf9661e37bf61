# Runs the game on a home folder or data folder spoiled the way a careless or
# hostile file would, and checks that it starts anyway or refuses clearly.
# Run as: cmake -DGAME=<rutvane> -DHOME=<folder> -DCASE=<case> [-DENV=<VAR=value;...>] -P hostile_start.cmake
#   window_too_large  "config" asks for a window a million pixels wide: the game
#                     opens one that fits, says so, and the config it writes
#                     holds the fitted size.
#   damaged_data      the data archive is damaged, so no bike has a collision
#                     shape: the start is refused with a clear message (exit 1)
#                     and the log names the archive.
#   no_data           no base folder holds the game data: said so, exit 1.
#   unknown_track     --track names no track: said so, exit 1.
#   statues_outside   a track's statues name shapes outside the game's folders:
#                     the race runs, and each name is refused in the log,
#                     naming the statues file.
#   unraceable_track  --track names a track whose ground cannot be raced on:
#                     said so, exit 1.
file(REMOVE_RECURSE ${HOME})
set(data_env "")
set(args "")
# A small track "evil" in the home folder: 64 x 64 tiles of flat ground.
function(write_track header statues)
  set(t ${HOME}/Rutvane/evil)
  string(REPEAT "a" 49923 shading)  # 129 x 129 x 3
  string(REPEAT "b" 4096 tiles)
  file(WRITE ${t}/terrain.hf "${header}\n")
  file(WRITE ${t}/shading.ppm "P6\n129 129\n255\n${shading}")
  file(WRITE ${t}/tilemap "${tiles}")
  file(WRITE ${t}/tileinfo "addtile\n")
  file(WRITE ${t}/statues "${statues}")
endfunction()
if(CASE STREQUAL "window_too_large")
  file(WRITE ${HOME}/Rutvane/config "video_mode=Windowed\nxres=1000000\n")
  set(want_rc 0)
  set(want_err "Can't open a 1000000x480 window: opened it at ")
elseif(CASE STREQUAL "damaged_data")
  # RV_HOME stands in for the program's own folder: the game data is there.
  file(WRITE ${HOME}/data/zzzz.saf "12 generic_frame.shp\n-\n")
  set(data_env RV_HOME=${HOME}/data)
  set(want_rc 1)
  set(want_err "Can't load the bike collision shapes")
elseif(CASE STREQUAL "no_data")
  file(MAKE_DIRECTORY ${HOME}/empty)
  set(data_env RV_HOME=${HOME}/empty)
  set(want_rc 1)
  set(want_err "Can't find game data")
elseif(CASE STREQUAL "unknown_track")
  set(args --track nosuchtrack)
  set(want_rc 1)
  set(want_err "No track 'nosuchtrack' (the tracks are: ")
elseif(CASE STREQUAL "statues_outside")
  write_track("6 4 0 10" "[80 0 80] 0 null null /etc/hostname\n[90 0 80] 0 null null ../../../../etc/hostname\n")
  set(args --track evil)
  set(want_rc 0)
  set(want_err "")
elseif(CASE STREQUAL "unraceable_track")
  write_track("6 1e-30 0 10" "")
  set(args --track evil)
  set(want_rc 1)
  set(want_err "Can't load track 'evil'")
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${HOME} SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy RV_TEST=1
          ${data_env} ${ENV} ${GAME} --nosound --quit-after-tics 8 ${args}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 60)
if(NOT rc EQUAL want_rc)
  message(FATAL_ERROR "rutvane exited with ${rc}, not ${want_rc}:\n${err}")
endif()
string(FIND "${err}" "${want_err}" at)
if(at LESS 0)
  message(FATAL_ERROR "no \"${want_err}\" on the standard error stream:\n${err}")
endif()
if(CASE STREQUAL "window_too_large")
  file(READ ${HOME}/Rutvane/config config)
  if(NOT config MATCHES "^xres=([0-9]+)\n" OR CMAKE_MATCH_1 GREATER 16384)
    message(FATAL_ERROR "the written config keeps a window it cannot open:\n${config}")
  endif()
elseif(CASE STREQUAL "statues_outside")
  file(READ ${HOME}/Rutvane/lastlog.txt logged)
  foreach(name /etc/hostname ../../../../etc/hostname)
    string(FIND "${logged}" "Refused '${name}' (named in '@evil/statues'): outside the game's folders" at)
    if(at LESS 0)
      message(FATAL_ERROR "'${name}' was not refused:\n${logged}")
    endif()
  endforeach()
elseif(CASE STREQUAL "damaged_data")
  file(READ ${HOME}/Rutvane/lastlog.txt logged)
  string(FIND "${logged}" "Archive ${HOME}/data/zzzz.saf refused: " at)
  if(at LESS 0)
    message(FATAL_ERROR "the log does not name the refused archive:\n${logged}")
  endif()
endif()
message(STATUS "${CASE}: ${err}")
