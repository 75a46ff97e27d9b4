# Installation: the public headers (the generated operation headers included), the product
# libraries of lib/ under the ZUVO:: namespace, the driver, the operation-definition generator with
# its CMake helper, and a CMake package, so that another project writes
#   find_package(ZUVO CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE ZUVO::GPUDialect)
# and gets every library the dialect needs, in link order, through the exported dependencies.
include(CMakePackageConfigHelpers)

set(ZUVO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZUVO)
set(ZUVO_INSTALL_OPGENDIR ${CMAKE_INSTALL_DATADIR}/zuvo/zuvo-opgen)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.def" PATTERN "*.inc")
# Generated headers of the product's own namespaces; the test families generate theirs beside
# them, under names of their own, and are not installed.
install(DIRECTORY ${PROJECT_BINARY_DIR}/include/zuvo ${PROJECT_BINARY_DIR}/include/gpu
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h" PATTERN "*.inc")

get_property(zuvo_product_libraries GLOBAL PROPERTY ZUVO_PRODUCT_LIBRARIES)
install(TARGETS ${zuvo_product_libraries} EXPORT ZUVOTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS zuvo-opt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT ZUVOTargets NAMESPACE ZUVO:: DESTINATION ${ZUVO_INSTALL_CMAKEDIR})

install(FILES ${PROJECT_SOURCE_DIR}/tools/zuvo-opgen/zuvo-opgen.py
  ${PROJECT_SOURCE_DIR}/tools/zuvo-opgen/README.md DESTINATION ${ZUVO_INSTALL_OPGENDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/zuvo-opgen/opgen DESTINATION ${ZUVO_INSTALL_OPGENDIR}
  FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZUVOConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZUVOConfig.cmake
  INSTALL_DESTINATION ${ZUVO_INSTALL_CMAKEDIR}
  PATH_VARS ZUVO_INSTALL_OPGENDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZUVOConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZUVOConfig.cmake ${PROJECT_BINARY_DIR}/ZUVOConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/ZuvoOpGen.cmake DESTINATION ${ZUVO_INSTALL_CMAKEDIR})
