# Each folder of the program is one library, and the folders it may include
# are the ones it links: escapement_folder(NAME DEPENDS ...) builds NAME/*.cpp
# as escapement_NAME, links the folders named, and refuses to configure when
# a file of the folder includes a header of any other folder. A new arrow
# between folders is therefore a line in the build files.
#
# Folder names in DEPENDS: another escapement_folder, `music` (the player
# library; where a build has more than one, `music_api`, the one the program
# names in its ESCAPEMENT_MUSIC property) or `platform` (only the portable
# platform headers, platform.h and gl.h; never a back-end's, SDL's or
# windows.h).

# Fails when a source or header in FOLDER (relative to the source root)
# includes a project header outside FOLDER and ALLOWED, or a platform's own
# header. ALLOWED lists folders such as `base` or `music`; `platform` allows
# the two portable platform headers.
function(escapement_check_includes folder)
  file(GLOB files ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
  set(allowed ${folder} ${ARGN})
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "#[ \t]*include[ \t]*<(SDL[^>]*|windows\\.h|GL/[^>]*)>")
        message(FATAL_ERROR "${file}: includes <${CMAKE_MATCH_1}>; portable code takes the platform from platform/platform.h and platform/gl.h")
      endif()
      if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(header ${CMAKE_MATCH_1})
      if(NOT header MATCHES "/")
        continue() # beside the file itself
      endif()
      set(ok FALSE)
      foreach(dir ${allowed})
        if(dir STREQUAL "platform")
          if(header STREQUAL "platform/platform.h" OR header STREQUAL "platform/gl.h")
            set(ok TRUE)
          endif()
        elseif(header MATCHES "^${dir}/[^/]+$")
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        string(REPLACE ";" ", " names "${allowed}")
        message(FATAL_ERROR "${file}: includes \"${header}\", but ${folder}/ may include only ${names}")
      endif()
    endforeach()
  endforeach()
endfunction()

# The library of one folder of the intro, with its declared dependencies.
function(escapement_folder name)
  cmake_parse_arguments(FOLDER "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp)
  add_library(escapement_${name} STATIC ${sources})
  target_include_directories(escapement_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  # The folders' state records have short names (screen, show, scene, shell):
  # no local name may hide one.
  target_compile_options(escapement_${name} PRIVATE -Wshadow)
  foreach(dependency ${FOLDER_DEPENDS})
    if(dependency STREQUAL "music" AND TARGET music_api)
      target_link_libraries(escapement_${name} PUBLIC music_api)
    elseif(dependency STREQUAL "music")
      target_link_libraries(escapement_${name} PUBLIC music)
    elseif(dependency STREQUAL "platform")
      target_link_libraries(escapement_${name} PUBLIC platform_api)
    else()
      target_link_libraries(escapement_${name} PUBLIC escapement_${dependency})
    endif()
  endforeach()
  escapement_check_includes(${name} ${FOLDER_DEPENDS})
endfunction()
