# The layering rules, checked for every library palomir_add_library defines:
#   - a library not marked QT (the base and the engines) never includes a Qt header and
#     never links Qt or a library marked QT;
#   - a library links only libraries that come before it in PALOMIR_FOLDERS;
#   - a window library (WINDOW) is its own PALOMIR_FOLDERS entry after views, and never
#     links another window library;
#   - a STANDALONE library links no palomir library that is not STANDALONE too;
#   - every quoted #include of a library's or a test program's sources names a header of
#     its own folder's library or of a library it links (directly or through others).
# The link rules and the Qt includes are checked once the whole tree is configured; the
# includes are checked again by the test palomir_layering.includes, since an edited
# source does not configure the tree again.
#
# The check scripts (check_includes.cmake, check_codemap.cmake) include this file in
# script mode for its functions.

set(PALOMIR_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Qt headers are <QName>, <QtModule/...> or "Q..." spelled in quotes.
set(PALOMIR_QT_INCLUDE_REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q[A-Za-z0-9]*[>/\"]")
set(PALOMIR_QUOTED_INCLUDE_REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")

function(_palomir_absolute out)
  set(result)
  foreach(file IN LISTS ARGN)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND result ${file})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_palomir_register_library name qt window standalone sources)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  _palomir_absolute(sources ${sources})
  if(window)
    list(FIND PALOMIR_FOLDERS "${folder}" own)
    list(FIND PALOMIR_FOLDERS views views_at)
    if(own EQUAL -1 OR own LESS views_at)
      file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_FILE})
      set(rule "a window library is not added from its engine's folder")
      message(FATAL_ERROR "${where}: window library ${name} must be its own entry of PALOMIR_FOLDERS, after views (${rule})")
    endif()
  endif()
  set_target_properties(${name} PROPERTIES
    PALOMIR_QT "${qt}" PALOMIR_WINDOW "${window}" PALOMIR_STANDALONE "${standalone}" PALOMIR_FOLDER "${folder}"
    PALOMIR_LIST_FILE "${CMAKE_CURRENT_LIST_FILE}" PALOMIR_SOURCES "${sources}")
  set_property(GLOBAL APPEND PROPERTY PALOMIR_LIBRARIES ${name})
endfunction()

function(_palomir_register_tests name qt sources)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  _palomir_absolute(sources ${sources})
  set_target_properties(${name} PROPERTIES
    PALOMIR_QT "${qt}" PALOMIR_FOLDER "${folder}" PALOMIR_LIST_FILE "${CMAKE_CURRENT_LIST_FILE}"
    PALOMIR_SOURCES "${sources}")
  set_property(GLOBAL APPEND PROPERTY PALOMIR_TEST_PROGRAMS ${name})
endfunction()

# The targets `target` links directly, generator-expression wrappers such as $<LINK_ONLY:x> removed.
function(_palomir_direct_links out target)
  get_target_property(type ${target} TYPE)
  set(props INTERFACE_LINK_LIBRARIES)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND props LINK_LIBRARIES)
  endif()
  set(result)
  foreach(prop IN LISTS props)
    get_target_property(libs ${target} ${prop})
    foreach(lib IN LISTS libs)
      if(lib)
        string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" lib "${lib}")
        list(APPEND result ${lib})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Every palomir library `target` reaches through its links.
function(_palomir_link_closure out target libraries)
  set(pending ${target})
  set(seen)
  set(result)
  while(pending)
    list(POP_FRONT pending item)
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    if(item IN_LIST libraries)
      list(APPEND result ${item})
    endif()
    _palomir_direct_links(links ${item})
    list(APPEND pending ${links})
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Appends to `errors_var` one line per Qt include in `files` (absolute paths).
function(_palomir_find_qt_includes errors_var owner root)
  set(errors ${${errors_var}})
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS ${file})
      continue() # a generated source
    endif()
    file(STRINGS ${file} hits REGEX "${PALOMIR_QT_INCLUDE_REGEX}")
    foreach(hit IN LISTS hits)
      string(STRIP "${hit}" hit)
      file(RELATIVE_PATH shown ${root} ${file})
      set(rule "only the views, the window libraries and the shell include Qt")
      list(APPEND errors "${shown}: '${hit}' includes Qt, but ${owner} is not marked QT (${rule})")
    endforeach()
  endforeach()
  set(${errors_var} ${errors} PARENT_SCOPE)
endfunction()

# _palomir_report_errors(errors [title]): stops with every error, one per line.
function(_palomir_report_errors errors)
  set(title "Layering rules broken")
  if(ARGC GREATER 1)
    set(title "${ARGV1}")
  endif()
  if(errors)
    list(JOIN errors "\n" text)
    message(FATAL_ERROR "${title}:\n${text}")
  endif()
endfunction()

# Runs once the top-level CMakeLists.txt has read every folder.
function(_palomir_check_layering)
  get_property(libraries GLOBAL PROPERTY PALOMIR_LIBRARIES)
  get_property(programs GLOBAL PROPERTY PALOMIR_TEST_PROGRAMS)
  set(errors)
  set(position 0)
  foreach(lib IN LISTS libraries)
    set(at_${lib} ${position})
    math(EXPR position "${position} + 1")
  endforeach()

  foreach(unit IN LISTS libraries programs)
    get_target_property(qt ${unit} PALOMIR_QT)
    if(NOT qt)
      get_target_property(sources ${unit} PALOMIR_SOURCES)
      _palomir_find_qt_includes(errors ${unit} ${PROJECT_SOURCE_DIR} ${sources})
    endif()
  endforeach()

  foreach(lib IN LISTS libraries)
    get_target_property(qt ${lib} PALOMIR_QT)
    get_target_property(window ${lib} PALOMIR_WINDOW)
    get_target_property(standalone ${lib} PALOMIR_STANDALONE)
    get_target_property(list_file ${lib} PALOMIR_LIST_FILE)
    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${list_file})
    _palomir_direct_links(links ${lib})
    foreach(dep IN LISTS links)
      if(dep IN_LIST libraries)
        get_target_property(dep_qt ${dep} PALOMIR_QT)
        get_target_property(dep_window ${dep} PALOMIR_WINDOW)
        if(NOT at_${dep} LESS at_${lib})
          set(rule "a library links only libraries before it")
          list(APPEND errors "${where}: ${lib} links ${dep}, which comes later in PALOMIR_FOLDERS (${rule})")
        endif()
        if(window AND dep_window)
          set(rule "one window opens another through ScreenFactory")
          list(APPEND errors "${where}: window library ${lib} links window library ${dep} (${rule})")
        endif()
        get_target_property(dep_standalone ${dep} PALOMIR_STANDALONE)
        if(standalone AND NOT dep_standalone)
          list(APPEND errors "${where}: ${lib} stands alone but links ${dep}, which does not")
        endif()
        if(NOT qt AND dep_qt)
          list(APPEND errors "${where}: ${lib} is not marked QT but links ${dep}, which is")
        endif()
      elseif(dep MATCHES "^Qt6?::" AND NOT qt)
        list(APPEND errors "${where}: ${lib} is not marked QT but links ${dep}")
      elseif(dep MATCHES "^palomir_" AND NOT TARGET ${dep})
        list(APPEND errors "${where}: ${lib} links ${dep}, which no folder defines")
      endif()
    endforeach()
  endforeach()

  _palomir_report_errors("${errors}")
  _palomir_write_include_manifest("${libraries}" "${programs}")
endfunction()

# What check_includes.cmake needs: for every library and test program its folder, its
# sources, whether it is marked QT, and the libraries whose headers it may include.
function(_palomir_write_include_manifest libraries programs)
  set(text "set(PALOMIR_ROOT \"${PROJECT_SOURCE_DIR}\")\n")
  set(units ${libraries} ${programs})
  string(APPEND text "set(PALOMIR_LIBRARIES \"${libraries}\")\n" "set(PALOMIR_UNITS \"${units}\")\n")
  foreach(lib IN LISTS libraries)
    get_target_property(folder ${lib} PALOMIR_FOLDER)
    string(APPEND text "set(\"PALOMIR_OWNER_${folder}\" ${lib})\n")
  endforeach()
  foreach(unit IN LISTS units)
    get_target_property(folder ${unit} PALOMIR_FOLDER)
    get_target_property(qt ${unit} PALOMIR_QT)
    get_target_property(sources ${unit} PALOMIR_SOURCES)
    _palomir_link_closure(closure ${unit} "${libraries}")
    string(APPEND text "set(U_${unit}_folder \"${folder}\")\n"
                       "set(U_${unit}_qt \"${qt}\")\n"
                       "set(U_${unit}_allowed \"${closure}\")\n"
                       "set(U_${unit}_sources \"${sources}\")\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/palomir_layering.cmake "${text}")
  add_test(NAME palomir_layering.includes
           COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/palomir_layering.cmake
                   -P ${PALOMIR_CMAKE_DIR}/check_includes.cmake)
  if(EXISTS ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md)
    add_test(NAME palomir_layering.codemap
             COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/palomir_layering.cmake
                     -P ${PALOMIR_CMAKE_DIR}/check_codemap.cmake)
  endif()
endfunction()
