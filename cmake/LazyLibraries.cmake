# Shared libraries a program maps on the first call into them instead of at exec.
#
#   palomir_lazy_link(<executable> LIBRARIES <name>... [DATA <file.S>...])
#     For each library (`-l<name>`), every global function it exports gets a stub in the
#     executable: a jump through a slot that first points at a resolver, which maps the library
#     (dlopen by its soname) and puts the function's address in the slot. The stubs are hidden,
#     so they satisfy only the executable's own calls; the linker then records no dependency on
#     the library (--as-needed). A library whose data the executable uses (a vtable a header's
#     inline constructor stores) needs that data defined in one of the DATA files; without it
#     the linker takes the library as a dependency again, which the launch test sees.
#
# The dynamic loader spends most of a launch binding symbols across every mapped library, so
# each library that is not needed before the first window is time the start-up does not pay.
enable_language(ASM)
set(PALOMIR_LAZY_DIR ${CMAKE_CURRENT_LIST_DIR}/lazy_libraries)

function(palomir_lazy_link target)
  cmake_parse_arguments(Z "" "" "LIBRARIES;DATA" ${ARGN})
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    return()
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/lazy_libraries)
  file(MAKE_DIRECTORY ${out_dir})
  set(sources ${PALOMIR_LAZY_DIR}/lazy_library_resolver.cpp ${Z_DATA})
  foreach(name IN LISTS Z_LIBRARIES)
    string(MAKE_C_IDENTIFIER "${name}" id)
    find_library(PALOMIR_LAZY_${id}_FILE ${name} REQUIRED)
    set(file ${PALOMIR_LAZY_${id}_FILE})
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    if(NOT headers MATCHES "SONAME +([^ \n]+)")
      message(FATAL_ERROR "${file} names no soname")
    endif()
    set(soname ${CMAKE_MATCH_1})
    execute_process(COMMAND ${CMAKE_NM} -D --defined-only --format=posix ${file} OUTPUT_VARIABLE symbols
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" lines "${symbols}")
    set(names)
    foreach(line IN LISTS lines)
      # "name type value size"; T is a global function (weak ones are vague linkage, which
      # the executable's own objects define too).
      if(line MATCHES "^([A-Za-z0-9_.$]+)(@@?[^ ]*)? T ")
        list(APPEND names ${CMAKE_MATCH_1})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES names)
    list(LENGTH names count)
    if(count EQUAL 0)
      message(FATAL_ERROR "${file} exports no function")
    endif()
    set(stubs "")
    set(thunks "")
    set(slots "")
    set(table "")
    set(strings "")
    set(i 0)
    foreach(symbol IN LISTS names)
      string(APPEND stubs "\t.globl\t\"${symbol}\"\n\t.hidden\t\"${symbol}\"\n\t.type\t\"${symbol}\",@function\n"
                          "\"${symbol}\":\n\tjmp\t*.Lslots+${i}*8(%rip)\n")
      string(APPEND thunks ".Lthunk${i}:\n\tpushq\t$${i}\n\tjmp\t.Lresolve\n")
      string(APPEND slots "\t.quad\t.Lthunk${i}\n")
      string(APPEND table "\t.quad\t.Lname${i}\n")
      string(APPEND strings ".Lname${i}:\n\t.asciz\t\"${symbol}\"\n")
      math(EXPR i "${i} + 1")
    endforeach()
    file(READ ${PALOMIR_LAZY_DIR}/lazy_library_stubs.S.in text)
    foreach(part soname count stubs thunks slots table strings)
      string(REPLACE "%${part}%" "${${part}}" text "${text}")
    endforeach()
    # Written through a copy so an unchanged library rebuilds nothing.
    file(WRITE ${out_dir}/lazy_${id}.S.new "${text}")
    configure_file(${out_dir}/lazy_${id}.S.new ${out_dir}/lazy_${id}.S COPYONLY)
    list(APPEND sources ${out_dir}/lazy_${id}.S)
  endforeach()
  target_sources(${target} PRIVATE ${sources})
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

# What the application maps on first use: libvips and the libraries it brings (some seventy),
# the PDF reader, CUPS and curl. The benchmarks' stand-ins for the application's process are
# linked the same way, so that they start as it starts.
set(PALOMIR_APPLICATION_LAZY_LIBRARIES LIBRARIES vips-cpp vips poppler-cpp cups curl
  DATA ${PALOMIR_LAZY_DIR}/vips_cpp_data.S)
