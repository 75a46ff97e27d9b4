# Helpers that keep every library and test target declared the same way.

# zuvo_add_library(<name> SOURCES <files...> [DEPS <targets...>])
# A static library whose public headers live under include/. It states its C++20 requirement, so
# that a project using it through add_subdirectory or the installed package compiles against it
# in C++20 whatever standard it sets itself. The libraries of lib/ are the product: each gets the
# alias ZUVO::<name without its ZUVO prefix> (ZUVOGPUDialect is ZUVO::GPUDialect), the name under
# which the installed package exports it. Libraries of test/ are test support and stay local.
function(zuvo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/lib/" product_position)
  if(product_position EQUAL 0)
    string(REGEX REPLACE "^ZUVO" "" export_name "${name}")
    set_target_properties(${name} PROPERTIES EXPORT_NAME ${export_name})
    add_library(ZUVO::${export_name} ALIAS ${name})
    set_property(GLOBAL APPEND PROPERTY ZUVO_PRODUCT_LIBRARIES ${name})
  endif()
endfunction()

# zuvo_add_unittest(<name> SOURCES <files...> [DEPS <targets...>])
# A GoogleTest executable registered with CTest, one test entry per test case.
function(zuvo_add_unittest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/test)
  # Parameterised cases are named by their name generators; the printed parameter (raw bytes
  # for a plain struct) stays out of the test names.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "ZUVO_TEST_INPUTS=${PROJECT_SOURCE_DIR}/test")
endfunction()

# zuvo_add_benchmark(<name> SOURCES <files...> [DEPS <targets...>])
function(zuvo_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# zuvo_add_fuzzer(<name> LIBRARY <libraries...> SOURCES <files...> [CORPUS <dirs...>] [SMOKE_ARGS <args...>])
# A libFuzzer executable, built only when ZUVO_BUILD_FUZZERS is ON and the compiler is clang. It
# compiles the own sources of the <libraries> with <files> under coverage instrumentation, so the
# rest of the build stays uninstrumented, links what those libraries link, and registers a short
# deterministic run (<args> for libFuzzer, with the files of the CORPUS folders as seed inputs)
# with CTest so that the suite notices a fuzzer that crashes at once. It also writes
# fuzzers/<name>.txt in the build folder, the executable's path on the first line and a seed
# folder on each further line, for scripts/fuzz.sh, which runs every fuzzer so described for a
# bounded time.
function(zuvo_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "LIBRARY;SOURCES;CORPUS;SMOKE_ARGS" ${ARGN})
  if(NOT ZUVO_BUILD_FUZZERS)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "ZUVO_BUILD_FUZZERS needs clang; ${name} is not built")
    return()
  endif()
  set(sources ${ARG_SOURCES})
  foreach(library IN LISTS ARG_LIBRARY)
    get_target_property(library_sources ${library} SOURCES)
    get_target_property(library_dir ${library} SOURCE_DIR)
    foreach(source IN LISTS library_sources)
      # Generated operation classes are included by the library's sources, not compiled alone.
      if(source MATCHES "\\.inc$")
        continue()
      endif()
      if(IS_ABSOLUTE "${source}")
        list(APPEND sources "${source}")
      else()
        list(APPEND sources "${library_dir}/${source}")
      endif()
    endforeach()
  endforeach()
  add_executable(${name} ${sources})
  foreach(library IN LISTS ARG_LIBRARY)
    # The library's generated files come first; its private include folders hold some of them,
    # and its sources may need its private definitions.
    add_dependencies(${name} ${library})
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
    target_link_libraries(${name} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_LINK_LIBRARIES>)
  endforeach()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/test)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)

  # The seeds are handed over as inputs, so that the smoke run writes nothing into the source tree.
  set(corpus_dirs)
  set(seed_files)
  foreach(dir IN LISTS ARG_CORPUS)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND corpus_dirs "${dir}")
    file(GLOB files "${dir}/*")
    list(APPEND seed_files ${files})
  endforeach()
  set(smoke_args ${ARG_SMOKE_ARGS})
  if(seed_files)
    list(JOIN seed_files "," seed_list)
    list(APPEND smoke_args "-seed_inputs=${seed_list}")
  endif()
  add_test(NAME ${name}Smoke COMMAND ${name} ${smoke_args})

  list(JOIN corpus_dirs "\n" corpus_lines)
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/fuzzers/${name}.txt"
    CONTENT "$<TARGET_FILE:${name}>\n${corpus_lines}\n")
endfunction()
