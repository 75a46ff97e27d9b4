# Runs the driver on one input file, for CTest.
#   cmake -DOPT=<driver> -DINPUT=<file> -DMODE=<check|roundtrip> [-DARGS=a|b] [-DEXIT=<status>]
#         [-DEXPECTED=<file>] [-DWORK=<scratch dir>] -P RunOpt.cmake
# check:     the driver's exit status must be EXIT (default 0); with EXPECTED, its output must be
#            that file's text.
# roundtrip: printing, reading the print back and printing again gives the same text, in the
#            custom and in the generic form, and the generic print reads back to the custom one.

string(REPLACE "|" ";" ARGS "${ARGS}")
if(NOT DEFINED EXIT)
  set(EXIT 0)
endif()
if(NOT DEFINED WORK)
  set(WORK "${CMAKE_CURRENT_BINARY_DIR}")
endif()
get_filename_component(stem "${INPUT}" NAME)

# run(<output var> <input file> <extra args...>): the driver's output; fails the test on a
# status other than `expected_status`.
function(run out input expected_status)
  execute_process(COMMAND "${OPT}" ${ARGS} ${ARGN} "${input}"
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT "${status}" STREQUAL "${expected_status}")
    message(FATAL_ERROR "'${OPT} ${ARGS} ${ARGN} ${input}' exited with ${status}, expected ${expected_status}\n"
                        "stderr:\n${errors}\nstdout:\n${output}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

function(expect_same label a b)
  if(NOT "${a}" STREQUAL "${b}")
    message(FATAL_ERROR "${label} differ\n--- first:\n${a}\n--- second:\n${b}")
  endif()
endfunction()

if(MODE STREQUAL "check")
  run(output "${INPUT}" ${EXIT})
  if(DEFINED EXPECTED)
    file(READ "${EXPECTED}" expected)
    expect_same("output and ${EXPECTED}" "${output}" "${expected}")
  endif()
elseif(MODE STREQUAL "roundtrip")
  run(custom "${INPUT}" 0)
  file(WRITE "${WORK}/${stem}.custom" "${custom}")
  run(custom_again "${WORK}/${stem}.custom" 0)
  expect_same("custom print and its reprint" "${custom}" "${custom_again}")

  run(generic "${INPUT}" 0 --print-generic)
  file(WRITE "${WORK}/${stem}.generic" "${generic}")
  run(generic_again "${WORK}/${stem}.generic" 0 --print-generic)
  expect_same("generic print and its reprint" "${generic}" "${generic_again}")
  run(custom_from_generic "${WORK}/${stem}.generic" 0)
  expect_same("custom print and the custom print of the generic form" "${custom}" "${custom_from_generic}")
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
