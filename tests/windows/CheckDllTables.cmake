# The DLL's tables, read with the toolchain's objdump and nm on the build
# machine: exactly the six export names, only system DLLs imported, the
# MSVC names demangling to the header's declarations, and the .lib giving an
# MSVC host both the call and the __imp_ symbol of each MSVC name.
#
#   cmake -DDLL=... -DLIB=... -DOBJDUMP=... -DNM=... -DUNDNAME=... -P CheckDllTables.cmake
cmake_minimum_required(VERSION 3.25)

set(gnu_names
  _ZN18QuelvarSTLGeoUtils12IsSingleBodyEmPd
  _ZN18QuelvarSTLGeoUtils17IsSingleBodyDebugEmPdPc
  _ZN18QuelvarSTLGeoUtils17IsSingleBodyQuickEmPi)
set(msvc_names
  "?IsSingleBody@QuelvarSTLGeoUtils@@YA_NKPEAN@Z"
  "?IsSingleBodyDebug@QuelvarSTLGeoUtils@@YA_NKPEANPEAD@Z"
  "?IsSingleBodyQuick@QuelvarSTLGeoUtils@@YA_NKPEAH@Z")
set(msvc_declarations
  "bool __cdecl QuelvarSTLGeoUtils::IsSingleBody(unsigned long, double *)"
  "bool __cdecl QuelvarSTLGeoUtils::IsSingleBodyDebug(unsigned long, double *, char *)"
  "bool __cdecl QuelvarSTLGeoUtils::IsSingleBodyQuick(unsigned long, int *)")
set(system_dlls kernel32.dll msvcrt.dll)

set(failures 0)
macro(fail)
  message(SEND_ERROR ${ARGN})
  math(EXPR failures "${failures} + 1")
endmacro()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()
# Exports: the name table follows "[Ordinal/Name Pointer] Table" up to the
# first empty line. Imports: one "DLL Name:" line per imported DLL.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table\n" at)
if(at LESS 0)
  message(FATAL_ERROR "no export name table in ${DLL}")
endif()
string(SUBSTRING "${dump}" ${at} -1 names_text)
string(FIND "${names_text}" "\n\n" end)
string(SUBSTRING "${names_text}" 0 ${end} names_text)
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" entries "${names_text}")
set(exports "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\t\\[ *[0-9]+\\] " "" name "${entry}")
  list(APPEND exports "${name}")
endforeach()

string(REGEX MATCHALL "\tDLL Name: [^\n]+" dll_lines "${dump}")
set(imports "")
foreach(entry IN LISTS dll_lines)
  string(REGEX REPLACE "^\tDLL Name: " "" imported "${entry}")
  string(TOLOWER "${imported}" imported)
  list(APPEND imports "${imported}")
  if(NOT imported IN_LIST system_dlls)
    fail("imports a non-system DLL: ${imported}")
  endif()
endforeach()
set(expected ${gnu_names} ${msvc_names})
list(SORT expected)
list(SORT exports)
if(NOT exports STREQUAL expected)
  fail("export names:\n  ${exports}\nexpected:\n  ${expected}")
endif()
if(NOT "kernel32.dll" IN_LIST imports)
  fail("no imports found (objdump output changed?)")
endif()

foreach(name declaration IN ZIP_LISTS msvc_names msvc_declarations)
  execute_process(COMMAND ${UNDNAME} "${name}" OUTPUT_VARIABLE demangled)
  string(FIND "${demangled}" "\n${declaration}\n" at)
  if(at LESS 0)
    fail("${name} demangles to:\n${demangled}expected: ${declaration}")
  endif()
endforeach()

execute_process(COMMAND ${NM} ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} ${LIB} failed")
endif()
foreach(name IN LISTS msvc_names)
  string(REPLACE "?" "\\?" pattern "${name}")
  foreach(symbol "T ${pattern}" "I __imp_${pattern}")
    if(NOT symbols MATCHES " ${symbol}\n")
      fail("${LIB} lacks ${symbol}")
    endif()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
message(STATUS "exports: ${exports}")
message(STATUS "imports: ${imports}")
