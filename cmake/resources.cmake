# The resources built into the Linux and web executables (tools/gen/embed), by
# id: the four bitmaps as stored device-independent bitmaps and the song.
# The ids are those of assets/resource_ids.h.
# ESCAPEMENT_RESOURCE_FILES: the files of those that exist, to depend on.
file(STRINGS ${CMAKE_SOURCE_DIR}/assets/resource_ids.h resource_id_lines REGEX "^#define [A-Z_]+_ID [0-9]+")
foreach(line ${resource_id_lines})
  string(REGEX REPLACE "^#define ([A-Z_]+_ID) ([0-9]+).*" "\\1;\\2" id_pair "${line}")
  list(GET id_pair 0 id_name)
  list(GET id_pair 1 id_value)
  set(${id_name} ${id_value})
endforeach()
set(ESCAPEMENT_RESOURCE_LIST
  ${FONT_BITMAP_ID}:dib:${CMAKE_SOURCE_DIR}/assets/font.bmp
  ${SCANLINE_BITMAP_ID}:dib:${CMAKE_SOURCE_DIR}/assets/scanline.bmp
  ${EMBLEM_BITMAP_ID}:dib:${CMAKE_SOURCE_DIR}/assets/emblem.bmp
  ${LOGO_BITMAP_ID}:dib:${CMAKE_SOURCE_DIR}/assets/logo.bmp
  ${SONG_RESOURCE_ID}:raw:${CMAKE_SOURCE_DIR}/assets/song.xm)
set(ESCAPEMENT_RESOURCE_FILES)
foreach(entry ${ESCAPEMENT_RESOURCE_LIST})
  string(REGEX REPLACE "^[0-9]+:[a-z]+:" "" path ${entry})
  if(EXISTS ${path})
    list(APPEND ESCAPEMENT_RESOURCE_FILES ${path})
  endif()
endforeach()
