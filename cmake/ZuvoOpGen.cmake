# zuvo_add_op_definitions(<target> DEFINITIONS <file.ops.py> HEADER <include path> SOURCE <name>)
#
# Runs the operation-definition generator on <file.ops.py> at build time. The header is written
# to ${PROJECT_BINARY_DIR}/include/<include path> (for example gpu/KernelOps.h.inc, included as
# "gpu/KernelOps.h.inc") and the source to ${CMAKE_CURRENT_BINARY_DIR}/<name> (included by the
# family's .cpp as "<name>"). The definitions may import modules from their own folder and from
# the folders in ZUVO_OPGEN_MODULE_PATHS. The generator re-runs when the definition file, a
# Python module it imports from those folders, or any generator file changes. <target> gets both
# folders on its include path and depends on the generated files.
# The installed package sets ZUVO_OPGEN_DIR to its copy of the generator before including this.
if(NOT DEFINED ZUVO_OPGEN_DIR)
  set(ZUVO_OPGEN_DIR ${PROJECT_SOURCE_DIR}/tools/zuvo-opgen)
endif()
set(ZUVO_OPGEN ${ZUVO_OPGEN_DIR}/zuvo-opgen.py)

function(zuvo_add_op_definitions target)
  cmake_parse_arguments(ARG "" "DEFINITIONS;HEADER;SOURCE" "" ${ARGN})
  if(NOT ARG_DEFINITIONS OR NOT ARG_HEADER OR NOT ARG_SOURCE)
    message(FATAL_ERROR "zuvo_add_op_definitions needs DEFINITIONS, HEADER and SOURCE")
  endif()
  get_filename_component(definitions ${ARG_DEFINITIONS} ABSOLUTE)
  set(header ${PROJECT_BINARY_DIR}/include/${ARG_HEADER})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${ARG_SOURCE})
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${ARG_SOURCE}.d)
  file(GLOB generator_files CONFIGURE_DEPENDS ${ZUVO_OPGEN_DIR}/opgen/*.py)
  # Folders of shared definition modules: a directory sets ZUVO_OPGEN_MODULE_PATHS for the
  # families below it.
  set(module_path_args)
  foreach(folder IN LISTS ZUVO_OPGEN_MODULE_PATHS)
    list(APPEND module_path_args --module-path ${folder})
  endforeach()
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${Python3_EXECUTABLE} ${ZUVO_OPGEN} ${definitions} ${module_path_args}
            --header ${header} --source ${source} --source-root ${PROJECT_SOURCE_DIR}
            --depfile ${depfile} --depfile-target ${header}
    DEPENDS ${definitions} ${ZUVO_OPGEN} ${generator_files}
    DEPFILE ${depfile}
    COMMENT "Generating operation classes from ${ARG_DEFINITIONS}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "${target}_${ARG_SOURCE}" generated_target)
  add_custom_target(${generated_target} DEPENDS ${header} ${source})
  add_dependencies(${target} ${generated_target})
  target_sources(${target} PRIVATE ${header} ${source})
  set_source_files_properties(${header} ${source} PROPERTIES HEADER_FILE_ONLY TRUE GENERATED TRUE)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
