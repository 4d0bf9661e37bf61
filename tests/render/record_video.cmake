# Runs the game with --record-video in a window of 200 x 150 and checks that
# standard output holds nothing but whole binary PPM frames of that size.
# Run as: cmake -DGAME=<rutvane> -DHOME=<folder> -DOUT=<file> [-DENV=<VAR=value;...>] -P record_video.cmake
file(REMOVE_RECURSE ${HOME})
file(WRITE ${HOME}/Rutvane/config "video_mode=Windowed\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${HOME} SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy RV_TEST=1
          ${ENV} ${GAME} --warp --nosound --track rabbithill --record-video --quit-after-tics 256 --width 200
          --height 150
  OUTPUT_FILE ${OUT}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "rutvane exited with ${rc}")
endif()
set(header "P6\n200 150\n255\n")
string(LENGTH "${header}" header_size)
math(EXPR frame_size "${header_size} + 200 * 150 * 3")
file(SIZE ${OUT} size)
math(EXPR frames "${size} / ${frame_size}")
math(EXPR rest "${size} % ${frame_size}")
if(frames LESS 2 OR NOT rest EQUAL 0)
  message(FATAL_ERROR "${size} bytes are not whole 200 x 150 frames (${frame_size} bytes each)")
endif()
math(EXPR last "${frames} - 1")
foreach(i RANGE ${last})
  math(EXPR at "${i} * ${frame_size}")
  file(READ ${OUT} got OFFSET ${at} LIMIT ${header_size})
  if(NOT got STREQUAL header)
    message(FATAL_ERROR "frame ${i} does not start with the PPM header")
  endif()
endforeach()
message(STATUS "${frames} frames of 200 x 150")
