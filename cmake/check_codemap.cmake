# cmake -DMANIFEST=<build>/palomir_layering.cmake -P check_codemap.cmake
# Fails when a library the build defines is missing from the codemap's table of folders
# and libraries (docs/ARCHITECTURE.md), so the page keeps describing the tree.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/PalomirLayering.cmake)
include(${MANIFEST})
file(READ ${PALOMIR_ROOT}/docs/ARCHITECTURE.md codemap)
set(errors)
foreach(lib IN LISTS PALOMIR_LIBRARIES)
  string(FIND "${codemap}" "`${lib}`" named)
  string(FIND "${codemap}" "`${U_${lib}_folder}/`" placed)
  if(named EQUAL -1 OR placed EQUAL -1)
    list(APPEND errors "docs/ARCHITECTURE.md: ${lib} (${U_${lib}_folder}/) is missing from the table of folders and libraries")
  endif()
endforeach()
_palomir_report_errors("${errors}" "The codemap does not match the tree")
