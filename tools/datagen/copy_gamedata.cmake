# Copies the game data one build generated (its track folders, archives and
# series files) into another build's programs' folder.
#   cmake -DFROM=<folder> -DTO=<folder> -P copy_gamedata.cmake
file(GLOB entries LIST_DIRECTORIES true "${FROM}/*")
foreach(entry ${entries})
  get_filename_component(name ${entry} NAME)
  if(IS_DIRECTORY ${entry})
    file(COPY ${entry} DESTINATION ${TO})
  elseif(name MATCHES "\\.(saf|series)$")
    file(COPY ${entry} DESTINATION ${TO})
  endif()
endforeach()
