# The driver's output on failure, for CTest:
#   cmake -DOPT=<driver> -DGOOD=<input that succeeds> -DBAD=<input that fails> -DWORK=<scratch dir>
#         -P RunOutputFailures.cmake
# A write that fails (a full device, through -o or standard output; a directory that does not
# exist) exits 1 with a message, and a failed run leaves an existing output file as it was.

set(args --allow-unregistered-dialect)

# expect_failed_write(<label> <command...>): exits 1 and says that it cannot write.
function(expect_failed_write label)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 1 OR NOT errors MATCHES "error: cannot write")
    message(FATAL_ERROR "${label}: exit status ${status}, expected 1 with a write error; stderr:\n${errors}")
  endif()
endfunction()

if(EXISTS /dev/full)
  expect_failed_write("-o /dev/full" "${OPT}" ${args} "${GOOD}" -o /dev/full)
  expect_failed_write("bytecode to -o /dev/full" "${OPT}" ${args} --emit-bytecode "${GOOD}" -o /dev/full)
  expect_failed_write("standard output to /dev/full" sh -c "exec \"$0\" $1 \"$2\" > /dev/full" "${OPT}" ${args} "${GOOD}")
endif()
expect_failed_write("-o into a missing directory" "${OPT}" ${args} "${GOOD}" -o "${WORK}/no-such-directory/out.zuvo")

set(dir "${WORK}/output-failures")
file(REMOVE_RECURSE "${dir}")
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${dir}/out.zuvo" "kept\n")
execute_process(COMMAND "${OPT}" ${args} "${BAD}" -o "${dir}/out.zuvo" RESULT_VARIABLE status
                OUTPUT_QUIET ERROR_QUIET)
file(READ "${dir}/out.zuvo" kept)
if(NOT status EQUAL 1 OR NOT kept STREQUAL "kept\n")
  message(FATAL_ERROR "a failed run (status ${status}) changed its output file to:\n${kept}")
endif()

execute_process(COMMAND "${OPT}" ${args} "${GOOD}" -o "${dir}/out.zuvo" RESULT_VARIABLE status)
file(READ "${dir}/out.zuvo" written)
if(NOT status EQUAL 0 OR written STREQUAL "kept\n")
  message(FATAL_ERROR "a successful run (status ${status}) did not replace its output file")
endif()
file(GLOB leftovers "${dir}/*")
list(LENGTH leftovers count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "temporary files were left beside the output: ${leftovers}")
endif()
