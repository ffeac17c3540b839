# cmake -DSOURCE=<package dir> -DSTAGE=<scratch dir> -DZIP=<out.zip> -DVERSION=<x.y.z> -P MakeAddonZip.cmake
#
# The package's .py files under STAGE/stlgeoutils_blender/, the version put
# into bl_info, then zipped with the package directory at the top (what
# Blender's "Install..." of an add-on zip expects). Fixed times, so that one
# source gives one zip.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/stlgeoutils_blender)
file(GLOB _files RELATIVE ${SOURCE} ${SOURCE}/*.py)
list(SORT _files)
string(REPLACE "." ", " _tuple "${VERSION}")
foreach(_file IN LISTS _files)
  file(READ ${SOURCE}/${_file} _text)
  if(_file STREQUAL "__init__.py")
    string(FIND "${_text}" "\"version\": (0, 0, 0)," _at)
    if(_at EQUAL -1)
      message(FATAL_ERROR "${SOURCE}/__init__.py: no \"version\": (0, 0, 0), in bl_info to set")
    endif()
    string(REPLACE "\"version\": (0, 0, 0)," "\"version\": (${_tuple})," _text "${_text}")
  endif()
  file(WRITE ${STAGE}/stlgeoutils_blender/${_file} "${_text}")
endforeach()
list(TRANSFORM _files PREPEND stlgeoutils_blender/)
file(REMOVE ${ZIP})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip "--mtime=2000-01-01 00:00:00 UTC" ${_files}
  WORKING_DIRECTORY ${STAGE}
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "could not write ${ZIP}")
endif()
