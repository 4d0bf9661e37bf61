# The game records ten seconds of a race's sound: a WAVE file of 16-bit stereo at
# 44100 frames a second, so 1764000 bytes after its 44-byte header.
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
if(NOT size EQUAL 1764044)
  message(FATAL_ERROR "the recording has ${size} bytes, not a header and 10 s of 16-bit stereo")
endif()
file(READ ${OUT} header LIMIT 44 HEX)
# "RIFF", the data's size plus 36, "WAVEfmt ", PCM, 2 channels, 44100 Hz, 16 bits, "data", the size.
if(NOT header STREQUAL "52494646c4ea1a0057415645666d7420100000000100020044ac000010b102000400100064617461a0ea1a00")
  message(FATAL_ERROR "the recording's header is ${header}")
endif()
