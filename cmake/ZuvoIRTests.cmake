# zuvo_add_ir_tests(<prefix> [FILES <files...>])
# Registers IR test files with CTest: every `*.zuvo` of the current folder and of its inputs/
# folder (or the FILES given) whose first line is a `// TEST:` header. The header lines say what
# to run and with which driver flags; test/lib/IRTest/ir_test.py runs them. Each file is one test,
# ZUVOIR.<prefix>.<file name without extension>. A file without a header is a fixture of other
# tests and is left alone.
set(ZUVO_IR_TEST ${PROJECT_SOURCE_DIR}/test/lib/IRTest/ir_test.py)

function(zuvo_add_ir_tests prefix)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  if(NOT TARGET zuvo-opt)
    return()
  endif()
  if(ARG_FILES)
    set(files ${ARG_FILES})
  else()
    file(GLOB files CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.zuvo ${CMAKE_CURRENT_SOURCE_DIR}/inputs/*.zuvo)
  endif()
  foreach(file IN LISTS files)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(STRINGS "${file}" first_line LIMIT_COUNT 1)
    if(NOT first_line MATCHES "^// TEST:")
      continue()
    endif()
    get_filename_component(stem "${file}" NAME_WE)
    add_test(NAME ZUVOIR.${prefix}.${stem}
      COMMAND ${Python3_EXECUTABLE} ${ZUVO_IR_TEST} --opt $<TARGET_FILE:zuvo-opt>
              --work ${CMAKE_CURRENT_BINARY_DIR}/ir-tests/${stem} ${file})
  endforeach()
endfunction()
