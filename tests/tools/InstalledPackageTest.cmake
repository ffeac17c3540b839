# Installs the build tree into a fresh prefix, then builds and runs a
# consumer against it three times (CMake package, pkg-config in CMake,
# pkg-config by hand), runs the installed tool and finds its man page. Run with cmake -P; see CMakeLists.txt for the variables.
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

# By hand, as the README shows it: the compiler given pkg-config's flags, and
# the program run with the library's directory on LD_LIBRARY_PATH (no run
# path: outside the loader's own directories it would not start otherwise).
find_program(PKG_CONFIG pkg-config REQUIRED)
run(${PKG_CONFIG} --cflags --libs QuelvarSTLGeoutils)
separate_arguments(pc_flags UNIX_COMMAND "${last_output}")
run(${PKG_CONFIG} --variable=libdir QuelvarSTLGeoutils)
string(STRIP "${last_output}" pc_libdir)
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
run(${CXX} -std=c++17 ${cxx_flags} -o ${WORK_DIR}/by-hand ${CONSUMER_DIR}/main.cpp ${pc_flags})
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${pc_libdir} ${WORK_DIR}/by-hand)
message(STATUS "pkg-config by hand: ${last_output}")

# The installed tool finds the installed library through its run path.
run(${prefix}/bin/stlgeoutils check ${EXAMPLE})
if(NOT last_output MATCHES "single body, 12 triangles")
  message(FATAL_ERROR "unexpected output of the installed tool: ${last_output}")
endif()
# man finds the page through MANPATH, or through PATH: for a directory on
# PATH it looks in ../share/man beside it.
set(man_page ${prefix}/share/man/man1/stlgeoutils.1.gz)
if(NOT EXISTS ${man_page})
  message(FATAL_ERROR "the man page was not installed as ${man_page}")
endif()
find_program(MAN man)
if(MAN)
  foreach(env IN ITEMS "MANPATH=${prefix}/share/man" "PATH=${prefix}/bin:/usr/bin:/bin")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MANPATH ${env} ${MAN} -w stlgeoutils
      OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT found STREQUAL man_page)
      message(FATAL_ERROR "with ${env}, man -w stlgeoutils gives '${found}' (${status}), not ${man_page}")
    endif()
  endforeach()
endif()
message(STATUS "installed tool: ${last_output}")
