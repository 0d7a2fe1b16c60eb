# cmake -DFAULT=<case> -DEXPECT=<regex> -DWORK=<folder> -DGENERATOR=<generator> -P run_layering_case.cmake
# Configures the fixture tree of layering/ with one rule broken, runs the include check on
# it, and passes when the output matches EXPECT (or, for the intact tree, when both pass).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/layering -B ${WORK} -G ${GENERATOR}
                        -DFAULT=${FAULT}
                RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(log "${out}${err}")
if(NOT failed)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${WORK}/palomir_layering.cmake
                          -P ${CMAKE_CURRENT_LIST_DIR}/../check_includes.cmake
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(APPEND log "${out}${err}")
endif()
# message() wraps long lines; compare the words.
string(REGEX REPLACE "[ \t\r\n]+" " " words "${log}")
if(NOT EXPECT AND failed)
  message(FATAL_ERROR "The intact fixture tree was refused:\n${log}")
elseif(EXPECT AND NOT failed)
  message(FATAL_ERROR "Case ${FAULT} passed both checks, expected: ${EXPECT}")
elseif(EXPECT AND NOT words MATCHES "${EXPECT}")
  message(FATAL_ERROR "Case ${FAULT} failed without naming the file and the rule (${EXPECT}):\n${log}")
endif()
