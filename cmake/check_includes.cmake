# cmake -DMANIFEST=<build>/palomir_layering.cmake -P check_includes.cmake
# Fails, naming each file and the rule it breaks, when a library's or a test program's
# source includes Qt without being marked QT, or includes in quotes a header of a library
# that it does not link. Headers belong to the library of the nearest folder above them
# that defines one (tests' test_support/ headers and generated headers included).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/PalomirLayering.cmake)
include(${MANIFEST})

# Sets `out` to the library owning the folder of `path` (relative to the root), or "".
function(_owner out path)
  get_filename_component(dir "${path}" DIRECTORY)
  while(dir)
    if(DEFINED "PALOMIR_OWNER_${dir}")
      set(${out} "${PALOMIR_OWNER_${dir}}" PARENT_SCOPE)
      return()
    endif()
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(errors)
foreach(unit IN LISTS PALOMIR_UNITS)
  if(NOT U_${unit}_qt)
    _palomir_find_qt_includes(errors ${unit} ${PALOMIR_ROOT} ${U_${unit}_sources})
  endif()
  foreach(source IN LISTS U_${unit}_sources)
    file(RELATIVE_PATH shown ${PALOMIR_ROOT} ${source})
    file(STRINGS ${source} lines REGEX "${PALOMIR_QUOTED_INCLUDE_REGEX}")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
      if(header MATCHES "\\.moc$" OR header MATCHES "^moc_[A-Za-z0-9_]+\\.cpp$")
        continue() # written by Qt's moc beside the source, or for a header compiled in its own source
      endif()
      _owner(owner "${header}")
      if(NOT owner)
        list(APPEND errors "${shown}: includes \"${header}\", which is no library's header (quoted includes name headers from the repository root)")
      elseif(NOT owner IN_LIST U_${unit}_allowed)
        set(rule "add it to DEPS if it comes earlier in PALOMIR_FOLDERS, else reach it through a port")
        list(APPEND errors "${shown}: includes \"${header}\" of ${owner}, which ${unit} does not link (${rule})")
      endif()
    endforeach()
  endforeach()
endforeach()
_palomir_report_errors("${errors}")
