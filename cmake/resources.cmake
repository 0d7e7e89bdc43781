# The resources built into the Linux and web executables (tools/embed), by
# id: the four bitmaps as stored device-independent bitmaps and the song.
# ESCAPEMENT_RESOURCE_FILES: the files of those that exist, to depend on.
set(ESCAPEMENT_RESOURCE_LIST
  213:dib:${CMAKE_SOURCE_DIR}/assets/font.bmp
  214:dib:${CMAKE_SOURCE_DIR}/assets/scanline.bmp
  226:dib:${CMAKE_SOURCE_DIR}/assets/emblem.bmp
  249:dib:${CMAKE_SOURCE_DIR}/assets/logo.bmp
  244:raw:${CMAKE_SOURCE_DIR}/assets/song.xm)
set(ESCAPEMENT_RESOURCE_FILES)
foreach(entry ${ESCAPEMENT_RESOURCE_LIST})
  string(REGEX REPLACE "^[0-9]+:[a-z]+:" "" path ${entry})
  if(EXISTS ${path})
    list(APPEND ESCAPEMENT_RESOURCE_FILES ${path})
  endif()
endforeach()
