# Installs the build tree into a fresh prefix, then builds and runs a
# consumer against it twice (CMake package, pkg-config) and runs the
# installed tool. Run with cmake -P; see CMakeLists.txt for the variables.
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGV}\n${out}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(configure -G ${GENERATOR} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/with-cmake ${configure}
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/with-cmake)
run(${WORK_DIR}/with-cmake/consumer)
message(STATUS "CMake package: ${last_output}")

file(GLOB_RECURSE pc_files ${prefix}/*/QuelvarSTLGeoutils.pc)
list(LENGTH pc_files pc_count)
if(NOT pc_count EQUAL 1)
  message(FATAL_ERROR "expected one installed QuelvarSTLGeoutils.pc, found: ${pc_files}")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/with-pkg-config ${configure}
    -DUSE_PKG_CONFIG=ON)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/with-pkg-config)
run(${WORK_DIR}/with-pkg-config/consumer)
message(STATUS "pkg-config: ${last_output}")

# The installed tool finds the installed library through its run path.
run(${prefix}/bin/stlgeoutils check ${EXAMPLE})
if(NOT last_output MATCHES "single body, 12 triangles")
  message(FATAL_ERROR "unexpected output of the installed tool: ${last_output}")
endif()
if(NOT EXISTS ${prefix}/share/man/man1/stlgeoutils.1)
  message(FATAL_ERROR "the man page was not installed")
endif()
message(STATUS "installed tool: ${last_output}")
