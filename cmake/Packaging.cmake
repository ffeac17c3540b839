# Packages made by CPack from the install rules' components (see the top
# CMakeLists.txt): on Linux four Debian packages, on Windows (the mingw
# build) one zip. scripts/package.sh runs both and collects them in dist/.
#
#   libquelvarstlgeoutils1     Runtime       the .so.1 and its symlink
#   libquelvarstlgeoutils-dev  Development   header, .so link, CMake package, pkg-config
#   stlgeoutils                Tool          the tool and its man page
#   python3-stlgeoutils        Python        the Python package, in Debian's python3
#                                            dist-packages (when the module is built)
#
# Each Debian package carries in /usr/share/doc/<package>/ the copyright file
# (from LICENSE), the Debian changelog and the project's CHANGELOG.md, all
# three as lintian expects them.

set(QSTLGEO_VENDOR "The QuelvarSTLGeoutils developers")
set(QSTLGEO_CONTACT "${QSTLGEO_VENDOR} <maintainers@quelvarstlgeoutils.invalid>")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# A version without its entry in CHANGELOG.md stops the configure: the
# changelog is the one place that says what a version added, and the Debian
# changelog takes its date from there.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md _qstlgeo_release
  REGEX "^## ${PROJECT_VERSION} \\([0-9]+-[0-9]+-[0-9]+\\)$")
if(NOT _qstlgeo_release)
  message(FATAL_ERROR "CHANGELOG.md has no heading \"## ${PROJECT_VERSION} (YYYY-MM-DD)\"")
endif()
string(REGEX REPLACE ".*\\(([0-9-]+)\\)$" "\\1" QSTLGEO_RELEASE_DATE "${_qstlgeo_release}")

set(CPACK_PACKAGE_NAME quelvarstlgeoutils)
set(CPACK_PACKAGE_VENDOR "${QSTLGEO_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${QSTLGEO_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each Debian package's description has its own first line; CPack would put
# a common summary in front of every one of them.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # One zip holding every component that the mingw build installs.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION . COMPONENT Development)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME QuelvarSTLGeoutils-${PROJECT_VERSION}-win64)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
else()
  set(QSTLGEO_DEB_REVISION 1)
  set(_qstlgeo_deb_docs ${PROJECT_BINARY_DIR}/debian-doc)
  file(MAKE_DIRECTORY ${_qstlgeo_deb_docs})

  # copyright: machine-readable, the license text from LICENSE (Debian calls
  # the MIT license "Expat").
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _qstlgeo_license)
  set(_qstlgeo_copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: QuelvarSTLGeoutils\n"
    "Upstream-Contact: ${QSTLGEO_CONTACT}\n"
    "\n"
    "Files: *\n"
    "Copyright: 2026 ${QSTLGEO_VENDOR}\n"
    "License: Expat\n")
  set(_qstlgeo_license_body OFF)
  foreach(line IN LISTS _qstlgeo_license)
    if(line MATCHES "^Permission is hereby granted")
      set(_qstlgeo_license_body ON)
    endif()
    if(_qstlgeo_license_body)
      if(line STREQUAL "")
        list(APPEND _qstlgeo_copyright " .\n")
      else()
        list(APPEND _qstlgeo_copyright " ${line}\n")
      endif()
    endif()
  endforeach()
  list(JOIN _qstlgeo_copyright "" _qstlgeo_copyright)
  file(WRITE ${_qstlgeo_deb_docs}/copyright "${_qstlgeo_copyright}")

  # changelog.Debian.gz: one entry per package revision, pointing to the
  # project's changelog, which is installed beside it as changelog.gz.
  execute_process(COMMAND env LC_ALL=C date -u -R -d "${QSTLGEO_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE _qstlgeo_release_rfc2822 OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  file(WRITE ${_qstlgeo_deb_docs}/changelog.Debian
    "quelvarstlgeoutils (${PROJECT_VERSION}-${QSTLGEO_DEB_REVISION}) unstable; urgency=medium\n"
    "\n"
    "  * Version ${PROJECT_VERSION}, packaged with CPack. What it added is in\n"
    "    changelog.gz beside this file.\n"
    "\n"
    " -- ${QSTLGEO_CONTACT}  ${_qstlgeo_release_rfc2822}\n")
  # gzip -n: no name or time stamp inside, so that a rebuild is byte-identical.
  execute_process(COMMAND gzip -9nc INPUT_FILE ${_qstlgeo_deb_docs}/changelog.Debian
    OUTPUT_FILE ${_qstlgeo_deb_docs}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND gzip -9nc INPUT_FILE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    OUTPUT_FILE ${_qstlgeo_deb_docs}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)

  set(QSTLGEO_DEB_RUNTIME libquelvarstlgeoutils${PROJECT_VERSION_MAJOR})
  set(QSTLGEO_DEB_DEVELOPMENT libquelvarstlgeoutils-dev)
  set(QSTLGEO_DEB_TOOL stlgeoutils)
  set(QSTLGEO_DEB_PYTHON python3-stlgeoutils)
  set(_qstlgeo_deb_components Runtime Development Tool)
  if(QSTLGEO_PYTHON_BUILT)
    list(APPEND _qstlgeo_deb_components Python)
  endif()
  foreach(component IN LISTS _qstlgeo_deb_components)
    string(TOUPPER ${component} upper)
    install(FILES ${_qstlgeo_deb_docs}/copyright ${_qstlgeo_deb_docs}/changelog.Debian.gz
      ${_qstlgeo_deb_docs}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QSTLGEO_DEB_${upper}}
      COMPONENT ${component})
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL ${_qstlgeo_deb_components})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${QSTLGEO_DEB_REVISION})
  set(CPACK_DEBIAN_PACKAGE_SOURCE quelvarstlgeoutils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from dpkg-shlibdeps (libc6, and libstdc++6 and libgcc-s1 for the
  # library); the tool holds the library's code itself.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QSTLGEO_DEB_RUNTIME})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # The shlibs file, so that dpkg-shlibdeps of other packages finds ours
  # (only the Runtime package holds a shared object). Later versions with the
  # same SONAME keep the interface: a program built against this one runs
  # with any later 1.x.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # The loader's cache is rebuilt by dpkg's trigger, as lintian expects.
  file(WRITE ${_qstlgeo_deb_docs}/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${_qstlgeo_deb_docs}/triggers)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "check whether a triangle mesh is a single body (library)
QuelvarSTLGeoutils answers one question about a triangle mesh handed to it
in memory: can every triangle be reached from the first one by stepping
across shared edges? It takes a triangle soup (nine doubles per triangle)
or an indexed triangle list, and can write the triangles that are not
reached as an ASCII STL file.

This package holds the shared library.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${QSTLGEO_DEB_DEVELOPMENT})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "check whether a triangle mesh is a single body (development files)
QuelvarSTLGeoutils answers one question about a triangle mesh handed to it
in memory: can every triangle be reached from the first one by stepping
across shared edges?

This package holds the header, the link to the shared library, the CMake
package (find_package(QuelvarSTLGeoutils)) and the pkg-config file.")

  set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${QSTLGEO_DEB_TOOL})
  # The tool loads libzip and expat itself, for 3MF and AMF files only
  # (tools/readers/LazyLibraries.cpp), so dpkg-shlibdeps does not see them:
  # their packages by Debian's name for a SONAME (libzip.so.4: libzip4), at
  # the versions whose symbols files first list every function it takes.
  if(QSTLGEO_LIBZIP_SONAME AND QSTLGEO_EXPAT_SONAME)
    set(_qstlgeo_loaded)
    foreach(pair IN ITEMS "${QSTLGEO_EXPAT_SONAME}=2.0.1" "${QSTLGEO_LIBZIP_SONAME}=1.0")
      string(REGEX MATCH "^(lib[^=]+)\\.so\\.([0-9]+)=(.+)$" _qstlgeo_match "${pair}")
      if(NOT _qstlgeo_match)
        message(FATAL_ERROR "Packaging: no Debian package name for ${pair}")
      endif()
      set(_qstlgeo_name ${CMAKE_MATCH_1})
      set(_qstlgeo_major ${CMAKE_MATCH_2})
      set(_qstlgeo_since ${CMAKE_MATCH_3})
      if(_qstlgeo_name MATCHES "[0-9]$")
        string(APPEND _qstlgeo_name "-")
      endif()
      list(APPEND _qstlgeo_loaded "${_qstlgeo_name}${_qstlgeo_major} (>= ${_qstlgeo_since})")
    endforeach()
    list(JOIN _qstlgeo_loaded ", " CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS)
  endif()
  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_TOOL_DESCRIPTION
    "check mesh files for a single body
stlgeoutils check reads STL (binary and ASCII), OBJ, OFF, PLY, 3MF, AMF
and glTF (.gltf and .glb) files, or whole directories of them, and tells
for each mesh, or each object of a 3MF, AMF or glTF file, whether its
triangles form a single body, with the number of bodies and the size of
the largest. It can print JSON, list each body (box, area, volume, open
and non-manifold edges) and write the triangles that are not reached from
the first one as an ASCII STL file. stlgeoutils split writes each body to
its own binary STL file, and stlgeoutils view writes a self-contained
HTML page that shows the bodies in 3D.")

  if(QSTLGEO_PYTHON_BUILT)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${QSTLGEO_DEB_PYTHON})
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    # The extension holds the library's code (as the tool does) and is built
    # for one interpreter's ABI (cpython-311: Debian 12's python3); numpy is
    # used through its C interface at run time, hence its ABI's virtual
    # package; libzip and expat are loaded for 3MF and AMF files as the tool
    # loads them. dpkg-shlibdeps adds libc6, libstdc++6 and libgcc-s1.
    string(REGEX MATCH "^([0-9]+)\\.([0-9]+)$" _qstlgeo_match "${QSTLGEO_PYTHON_VERSION}")
    math(EXPR _qstlgeo_next_minor "${CMAKE_MATCH_2} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${QSTLGEO_PYTHON_VERSION}~), python3 (<< ${CMAKE_MATCH_1}.${_qstlgeo_next_minor}), python3-numpy, python3-numpy-abi9")
    if(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS)
      string(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ", ${CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS}")
    endif()
    # Byte-compiled on install and the cache removed on removal, as Debian's
    # Python packages do (py3compile and py3clean come with python3).
    file(WRITE ${_qstlgeo_deb_docs}/python/postinst
      "#!/bin/sh\nset -e\nif command -v py3compile >/dev/null 2>&1; then\n\tpy3compile -p ${QSTLGEO_DEB_PYTHON}\nfi\n")
    file(WRITE ${_qstlgeo_deb_docs}/python/prerm
      "#!/bin/sh\nset -e\nif command -v py3clean >/dev/null 2>&1; then\n\tpy3clean -p ${QSTLGEO_DEB_PYTHON}\nfi\n")
    file(CHMOD ${_qstlgeo_deb_docs}/python/postinst ${_qstlgeo_deb_docs}/python/prerm
      PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${_qstlgeo_deb_docs}/python/postinst ${_qstlgeo_deb_docs}/python/prerm)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "check whether a triangle mesh is a single body (Python 3)
QuelvarSTLGeoutils answers one question about a triangle mesh: can every
triangle be reached from the first one by stepping across shared edges?

This package holds the Python 3 module stlgeoutils: numpy arrays in, the
answer, the report and each body's figures out; the readers of STL, OBJ,
OFF, PLY, 3MF, AMF and glTF files; and batch checks of many files in
worker processes, whose functions pickle for multiprocessing and Dask.")
  endif()
endif()

include(CPack)
