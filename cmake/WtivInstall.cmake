# Install rules: both libraries, a CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS vrml wtivnodes EXPORT wtivnodesTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(WTIV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wtivnodes)
install(EXPORT wtivnodesTargets NAMESPACE wtivnodes:: DESTINATION ${WTIV_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/wtivnodesConfig.cmake.in
  ${CMAKE_BINARY_DIR}/wtivnodesConfig.cmake INSTALL_DESTINATION ${WTIV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/wtivnodesConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/wtivnodesConfig.cmake ${CMAKE_BINARY_DIR}/wtivnodesConfigVersion.cmake
  DESTINATION ${WTIV_CMAKE_DIR})

# The .pc file finds its prefix from its own place, so `cmake --install --prefix P` works.
file(RELATIVE_PATH WTIV_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wtivnodes.pc.in ${CMAKE_BINARY_DIR}/wtivnodes.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/wtivnodes.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
