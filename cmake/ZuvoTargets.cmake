# Helpers that keep every library and test target declared the same way.

# zuvo_add_library(<name> SOURCES <files...> [DEPS <targets...>])
# A static library whose public headers live under include/.
function(zuvo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC
    ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# zuvo_add_unittest(<name> SOURCES <files...> [DEPS <targets...>])
# A GoogleTest executable registered with CTest, one test entry per test case.
function(zuvo_add_unittest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/test)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZUVO_TEST_INPUTS=${PROJECT_SOURCE_DIR}/test")
endfunction()

# zuvo_add_benchmark(<name> SOURCES <files...> [DEPS <targets...>])
function(zuvo_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# zuvo_add_fuzzer(<name> LIBRARY <library> SOURCES <files...> [SMOKE_ARGS <args...>])
# A libFuzzer executable, built only when ZUVO_BUILD_FUZZERS is ON and the compiler is clang. It
# compiles <library>'s own sources with <files> under coverage instrumentation, so the rest of the
# build stays uninstrumented, links what <library> links, and registers a short deterministic run
# (<args> for libFuzzer) with CTest so that the suite notices a fuzzer that crashes at once.
function(zuvo_add_fuzzer name)
  cmake_parse_arguments(ARG "" "LIBRARY" "SOURCES;SMOKE_ARGS" ${ARGN})
  if(NOT ZUVO_BUILD_FUZZERS)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "ZUVO_BUILD_FUZZERS needs clang; ${name} is not built")
    return()
  endif()
  get_target_property(library_sources ${ARG_LIBRARY} SOURCES)
  get_target_property(library_dir ${ARG_LIBRARY} SOURCE_DIR)
  set(sources ${ARG_SOURCES})
  foreach(source IN LISTS library_sources)
    if(IS_ABSOLUTE "${source}")
      list(APPEND sources "${source}")
    else()
      list(APPEND sources "${library_dir}/${source}")
    endif()
  endforeach()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE
    $<TARGET_PROPERTY:${ARG_LIBRARY},INTERFACE_INCLUDE_DIRECTORIES> ${PROJECT_SOURCE_DIR}/test)
  target_link_libraries(${name} PRIVATE $<TARGET_PROPERTY:${ARG_LIBRARY},INTERFACE_LINK_LIBRARIES>)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  add_test(NAME ${name}Smoke COMMAND ${name} ${ARG_SMOKE_ARGS})
endfunction()
