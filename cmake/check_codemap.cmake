# cmake -DMANIFEST=<build>/palomir_layering.cmake -P check_codemap.cmake
# Fails when a library the build defines has no row of its own in the codemap's table of
# folders and libraries (docs/ARCHITECTURE.md): a line that names both its folder and the
# library, so the page keeps describing the tree one folder per line.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/PalomirLayering.cmake)
include(${MANIFEST})
file(STRINGS ${PALOMIR_ROOT}/docs/ARCHITECTURE.md rows REGEX "^\\|")
set(errors)
foreach(lib IN LISTS PALOMIR_LIBRARIES)
  set(found FALSE)
  foreach(row IN LISTS rows)
    string(FIND "${row}" "`${lib}`" named)
    string(FIND "${row}" "`${U_${lib}_folder}/`" placed)
    if(NOT named EQUAL -1 AND NOT placed EQUAL -1)
      set(found TRUE)
      break()
    endif()
  endforeach()
  if(NOT found)
    list(APPEND errors "docs/ARCHITECTURE.md: no row of the table of folders and libraries names ${lib} with its folder ${U_${lib}_folder}/")
  endif()
endforeach()
_palomir_report_errors("${errors}" "The codemap does not match the tree")
