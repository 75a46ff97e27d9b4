# Runs the driver's bytecode road on one input file, for CTest.
#   cmake -DOPT=<driver> -DINPUT=<file> [-DARGS=a|b] -DWORK=<scratch dir> -P RunBytecodeOpt.cmake
# The text the driver prints for INPUT must be what it prints for the bytecode it writes of
# INPUT: at each version (--bytecode-version) into a file (-o), and to standard output. A version
# the format cannot hold fails with its reason.

string(REPLACE "|" ";" ARGS "${ARGS}")
get_filename_component(stem "${INPUT}" NAME)

# run(<output var> <expected status> <args...>): the driver's standard output and error.
function(run out errors expected_status)
  execute_process(COMMAND "${OPT}" ${ARGS} ${ARGN}
                  OUTPUT_VARIABLE output ERROR_VARIABLE error_text RESULT_VARIABLE status)
  if(NOT "${status}" STREQUAL "${expected_status}")
    message(FATAL_ERROR "'${OPT} ${ARGS} ${ARGN}' exited with ${status}, expected ${expected_status}\n"
                        "stderr:\n${error_text}\nstdout:\n${output}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
  set(${errors} "${error_text}" PARENT_SCOPE)
endfunction()

function(expect_same label a b)
  if(NOT "${a}" STREQUAL "${b}")
    message(FATAL_ERROR "${label} differ\n--- first:\n${a}\n--- second:\n${b}")
  endif()
endfunction()

run(text errors 0 "${INPUT}")
foreach(version 5 6)
  set(file "${WORK}/${stem}.v${version}.zvb")
  run(ignored errors 0 --emit-bytecode --bytecode-version=${version} -o "${file}" "${INPUT}")
  run(back errors 0 "${file}")
  expect_same("the text of the input and of its version-${version} bytecode" "${text}" "${back}")
endforeach()

# Standard output carries the bytes unchanged.
set(file "${WORK}/${stem}.stdout.zvb")
execute_process(COMMAND "${OPT}" ${ARGS} --emit-bytecode "${INPUT}" OUTPUT_FILE "${file}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "writing bytecode to standard output exited with ${status}")
endif()
run(back errors 0 "${file}")
expect_same("the text of the input and of the bytecode written to standard output" "${text}" "${back}")

run(ignored errors 1 --emit-bytecode --bytecode-version=9 "${INPUT}")
if(NOT errors MATCHES "bytecode version 9 is newer than the current version 6")
  message(FATAL_ERROR "an unsupported version was not reported:\n${errors}")
endif()
