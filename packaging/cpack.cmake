# SPDX-License-Identifier: Apache-2.0
# cpack -G DEB (from the build directory) gives sddconv_<version>_<arch>.deb
# with the installed tree under /usr; its dependencies come from
# dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sddconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "sddconv")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "sddconv maintainers <sddconv@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "converts StarOffice Impress binary presentations to text, JSON and SVG")
set(CPACK_PACKAGE_DESCRIPTION
  "sddconv reads legacy StarOffice Impress and Draw presentations (binary compound\n files, *.sdd, *.sda, *.vor) through a plug-in filter, libsddfilter, and writes\n their text, their structure as JSON, an SVG picture per page, their metadata\n or a trace of the filter's calls. Includes the filter's header, pkg-config\n and CMake files for other hosts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Its own libraries sit beside the programs: dpkg-shlibdeps is told where.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Nettle is loaded when the first file is hashed, not linked, so
# dpkg-shlibdeps does not see it: the package that holds it is named here,
# beside what the Python module asks for.
if(SDD_NETTLE_LIBRARY)
  get_filename_component(SDD_NETTLE_REAL ${SDD_NETTLE_LIBRARY} REALPATH)
  execute_process(COMMAND dpkg -S ${SDD_NETTLE_REAL} OUTPUT_VARIABLE SDD_NETTLE_OWNER
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^[^:]+" SDD_NETTLE_PACKAGE "${SDD_NETTLE_OWNER}")
  if(SDD_NETTLE_PACKAGE AND CPACK_DEBIAN_PACKAGE_DEPENDS)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${SDD_NETTLE_PACKAGE}")
  elseif(SDD_NETTLE_PACKAGE)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${SDD_NETTLE_PACKAGE}")
  endif()
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
