# What `cmake --install` adds beside the library and its header: the CMake
# package and the pkg-config file. Both find the files relative to where they
# are installed, so the tree can be installed under any prefix and moved.
include(CMakePackageConfigHelpers)

set(QSTLGEO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuelvarSTLGeoutils)
install(EXPORT QuelvarSTLGeoutilsTargets
  NAMESPACE QuelvarSTLGeoutils::
  DESTINATION ${QSTLGEO_PACKAGE_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuelvarSTLGeoutilsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuelvarSTLGeoutilsConfig.cmake
  INSTALL_DESTINATION ${QSTLGEO_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuelvarSTLGeoutilsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/QuelvarSTLGeoutilsConfig.cmake
  ${PROJECT_BINARY_DIR}/QuelvarSTLGeoutilsConfigVersion.cmake
  DESTINATION ${QSTLGEO_PACKAGE_DIR} COMPONENT Development)

# pkg-config: paths relative to the .pc file (${pcfiledir}) unless the
# install directories were given as absolute paths.
set(QSTLGEO_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(QSTLGEO_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(QSTLGEO_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(QSTLGEO_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH _qstlgeo_pc_up /prefix/${QSTLGEO_PC_DIR} /prefix)
  string(REGEX REPLACE "/$" "" _qstlgeo_pc_up "${_qstlgeo_pc_up}")
  set(QSTLGEO_PC_PREFIX "\${pcfiledir}/${_qstlgeo_pc_up}")
  set(QSTLGEO_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(QSTLGEO_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/QuelvarSTLGeoutils.pc.in
  ${PROJECT_BINARY_DIR}/QuelvarSTLGeoutils.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/QuelvarSTLGeoutils.pc DESTINATION ${QSTLGEO_PC_DIR}
  COMPONENT Development)
