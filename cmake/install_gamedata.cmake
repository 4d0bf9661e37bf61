# Installs the game data a build generated (its track folders, archives and
# series files) from the programs' folder FROM into the data folder TO; run by
# `cmake --install` (DESTDIR is honoured by file(INSTALL)), and as a script
# (cmake -DFROM=... -DTO=... -P) by a build that takes another build's data.
file(GLOB entries LIST_DIRECTORIES true "${FROM}/*")
set(found FALSE)
foreach(entry ${entries})
  get_filename_component(name ${entry} NAME)
  if(IS_DIRECTORY ${entry})
    file(INSTALL ${entry} DESTINATION ${TO})
  elseif(name MATCHES "\\.(saf|series)$")
    file(INSTALL ${entry} DESTINATION ${TO})
    if(name STREQUAL "zzzz.saf")
      set(found TRUE)
    endif()
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "${FROM} holds no generated game data (zzzz.saf): build the gamedata target first")
endif()
