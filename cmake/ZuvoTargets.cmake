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
