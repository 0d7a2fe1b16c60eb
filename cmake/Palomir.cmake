# Helpers that keep every folder's CMakeLists.txt a few lines long.
#
#   palomir_add_library(name [QT | WINDOW] [STANDALONE] [SOURCES ...] [DEPS ...] [SUBDIRS ...])
#     Without SOURCES, every *.cpp and *.h in the folder (and the subfolders listed
#     in SUBDIRS) that is not a *_test.cpp joins the library. QT marks a library that
#     may include Qt (views, windows, the shell); WINDOW marks a window library, which
#     is QT too; STANDALONE a library of a deliverable that shares no code with the
#     others. The layering rules of PalomirLayering.cmake check every library.
#   palomir_add_tests(name [QT] [PREFIX p] [SOURCES ...] [DEPS ...] [SUBDIRS ...])
#     One GoogleTest executable registered with CTest, of every *_test.cpp and
#     test_support/*.cpp in the folder and SUBDIRS, its tests named
#     "<PREFIX><suite>.<case>". Each test runs with HOME and the XDG folders pointed
#     at a fresh temporary folder.
#   palomir_all_targets(out libraries...)
#     Whether this build defines every library named (builds without Qt leave some out).
#   palomir_add_bench(name SOURCES ... DEPS ...)
#   palomir_add_fuzz(name SOURCES ... DEPS ... CORPUS dir)

include(${CMAKE_CURRENT_LIST_DIR}/PalomirLayering.cmake)
cmake_language(DEFER CALL _palomir_check_layering)

# GCC 12 reports false -Wrestrict overlaps in inlined std::string code at -O3.
set(PALOMIR_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

# ThreadSanitizer builds (make tsan) run every test with the suppressions for the races
# inside the uninstrumented libraries.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
  set(PALOMIR_TSAN ON)
  set(PALOMIR_TSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/tsan_suppressions.txt)
else()
  set(PALOMIR_TSAN OFF)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND PALOMIR_WARNINGS -Wno-restrict)
  # Its flow-based warnings also misfire at -O3 (deliberate null writes of the crash probes,
  # inlined library code); they stay warnings there and errors in the everyday builds.
  list(APPEND PALOMIR_WARNINGS
    $<$<CONFIG:Release>:-Wno-error=array-bounds>
    $<$<CONFIG:Release>:-Wno-error=maybe-uninitialized>
    $<$<CONFIG:Release>:-Wno-error=stringop-overflow>
    $<$<CONFIG:Release>:-Wno-error=stringop-overread>)
  # AddressSanitizer's checks make the uninitialised-use warning misfire the same way (inlined
  # std::regex and std::function code); in that build it stays a warning.
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
    list(APPEND PALOMIR_WARNINGS -Wno-error=maybe-uninitialized)
  endif()
endif()

function(_palomir_glob out)
  cmake_parse_arguments(G "" "" "SUBDIRS" ${ARGN})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(d IN LISTS G_SUBDIRS)
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${d})
  endforeach()
  set(result)
  foreach(d IN LISTS dirs)
    file(GLOB found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.h)
    list(APPEND result ${found})
  endforeach()
  list(FILTER result EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER result EXCLUDE REGEX "/(fuzz|bench)_[^/]*\\.cpp$")
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(palomir_add_library name)
  cmake_parse_arguments(L "QT;WINDOW;STANDALONE" "" "SOURCES;DEPS;SUBDIRS" ${ARGN})
  if(L_WINDOW)
    set(L_QT TRUE)
  endif()
  if(NOT L_SOURCES)
    _palomir_glob(L_SOURCES SUBDIRS ${L_SUBDIRS})
  endif()
  list(FILTER L_SOURCES INCLUDE REGEX "\\.(cpp|h)$")
  set(compiled ${L_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    # A folder with headers only (or none yet) still gives a target to link against.
    add_library(${name} INTERFACE ${L_SOURCES})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${L_DEPS} Threads::Threads)
    _palomir_register_library(${name} "${L_QT}" "${L_WINDOW}" "${L_STANDALONE}" "${L_SOURCES}")
    return()
  endif()
  add_library(${name} STATIC ${L_SOURCES})
  _palomir_register_library(${name} "${L_QT}" "${L_WINDOW}" "${L_STANDALONE}" "${L_SOURCES}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${PALOMIR_WARNINGS})
  target_link_libraries(${name} PUBLIC ${L_DEPS} Threads::Threads)
  if(L_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    _palomir_automoc_sees_new_sources(${name} "${L_SOURCES}")
  else()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  endif()
endfunction()

# AutoMoc runs again only when its stamp is older than a header it already knows; a header
# added to a globbed folder (a test_support/ helper with Q_OBJECT too) is not one. A new list
# of sources drops the stamp.
function(_palomir_automoc_sees_new_sources name sources)
  set(source_list ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
  string(REPLACE ";" "\n" listed "${sources}")
  set(previous "")
  if(EXISTS ${source_list})
    file(READ ${source_list} previous)
  endif()
  if(NOT previous STREQUAL listed)
    file(WRITE ${source_list} "${listed}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
endfunction()

function(palomir_add_tests name)
  cmake_parse_arguments(T "QT" "PREFIX" "SOURCES;DEPS;SUBDIRS" ${ARGN})
  if(NOT T_SOURCES)
    set(T_SOURCES)
    foreach(d . ${T_SUBDIRS})
      # Helpers the tests share sit in test_support/ beside them.
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*_test.cpp
           ${CMAKE_CURRENT_SOURCE_DIR}/${d}/test_support/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/test_support/*.h)
      list(APPEND T_SOURCES ${found})
    endforeach()
  endif()
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${PALOMIR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} palomir_testing palomir_test_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    PALOMIR_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata"
    PALOMIR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PALOMIR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(T_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    _palomir_automoc_sees_new_sources(${name} "${T_SOURCES}")
    set(env "QT_QPA_PLATFORM=offscreen")
  else()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    set(env "")
  endif()
  set(timeout 300)
  if(PALOMIR_TSAN)
    # Every step runs several times slower under ThreadSanitizer. The windows' tests draw
    # offscreen as in every build; the suppressions are compiled into each test program
    # (platform/testing/test_main.cpp), so the environment needs nothing more.
    set(timeout 1200)
  endif()
  _palomir_register_tests(${name} "${T_QT}" "${T_SOURCES}")
  gtest_discover_tests(${name}
    TEST_PREFIX "${T_PREFIX}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout})
endfunction()

# Sets `out` to TRUE when every library of ARGN that names a target (palomir_*, Name::Name)
# is defined in this build; builds without the windows leave theirs out.
function(palomir_all_targets out)
  foreach(lib IN LISTS ARGN)
    if((lib MATCHES "^palomir_" OR lib MATCHES "::") AND NOT TARGET ${lib})
      set(${out} FALSE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

function(palomir_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  # bars.cpp holds every benchmark's main: it judges the bars the benchmark states.
  add_executable(${name} ${B_SOURCES} ${PROJECT_SOURCE_DIR}/bench/bars.cpp)
  target_compile_options(${name} PRIVATE ${PALOMIR_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE PALOMIR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY PALOMIR_BENCHES ${name})
endfunction()

# A fuzz target defines LLVMFuzzerTestOneInput. Under clang with PALOMIR_FUZZ it is a
# libFuzzer program; otherwise it is linked with a driver that replays its corpus,
# and that replay is a CTest test so every seed is parsed in `make test` and `make asan`.
option(PALOMIR_FUZZ "Build fuzz targets with libFuzzer (clang only)" OFF)
function(palomir_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(PALOMIR_FUZZ)
    # The preset instruments every library (fuzzer-no-link); only the harness links
    # libFuzzer's main.
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_DEPS})
    file(GENERATE OUTPUT $<TARGET_FILE:${name}>.corpus CONTENT "${F_CORPUS}")
  else()
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_compile_options(${name} PRIVATE ${PALOMIR_WARNINGS})
    target_link_libraries(${name} PRIVATE ${F_DEPS})
    add_test(NAME ${name}.replay COMMAND ${name} ${F_CORPUS})
  endif()
  set_property(GLOBAL APPEND PROPERTY PALOMIR_FUZZERS ${name})
  set_property(TARGET ${name} PROPERTY PALOMIR_CORPUS ${F_CORPUS})
endfunction()
