# The game records ten seconds of a race's sound: one block of 1380 bytes per tic.
#   cmake -DRUTVANE=... -DHOME=... -DOUT=... [-DENV=...] -P record_audio_run.cmake
file(REMOVE ${OUT})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${HOME} SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy RV_TEST=1
          ${ENV} ${RUTVANE} --warp --track rabbithill --record-audio ${OUT} --quit-after-tics 1280
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "rutvane exited with ${rc}")
endif()
file(SIZE ${OUT} size)
if(NOT size EQUAL 1766400)
  message(FATAL_ERROR "the recording has ${size} bytes, not 1280 tics of 1380")
endif()
