# SPDX-License-Identifier: Apache-2.0
# What `cmake --install` puts under the prefix, and the Debian package made
# from the same tree (cpack -G DEB):
#
#   bin/sddconv
#   lib/libsddfilter.so.1, lib/libsddutil.so.1, lib/libsddconv.so.1 (each with
#     its .so link), lib/libsddconv-raster.so (the PNG and PDF module),
#     lib/libsddconv-paint.so (the PNG's short way)
#   include/sddfilter.h, include/sddutil.h, include/sddconv/*.h
#   lib/pkgconfig/sddfilter.pc, sddutil.pc, sddconv.pc
#   lib/cmake/sddfilter/ (find_package(sddfilter): sddfilter::sddfilter,
#     sddfilter::sddutil, sddfilter::sddconv)
#   share/man/man1/sddconv.1
#   share/bash-completion/completions/sddconv, share/zsh/.../_sddconv
#   share/doc/sddconv/ (README, docs, LICENSE, copyright)
#
# The installed tree does not depend on where it is: sddconv finds its
# libraries through RUNPATH $ORIGIN/../lib and the filter relative to itself,
# the filter finds libsddutil beside itself, and the pkg-config and CMake
# files work out the prefix from their own place.
#
# sddmake is not installed: it is built from the test support (testing/),
# which is never part of a product.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SDD_SHIPPED_LIBRARIES sddfilter sddutil)
if(TARGET sddconv_lib)
  list(APPEND SDD_SHIPPED_LIBRARIES sddconv_lib)
endif()
set_target_properties(${SDD_SHIPPED_LIBRARIES} PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(sddfilter INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(sddutil INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(sddheader INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(sddheader PROPERTIES EXPORT_NAME header)
if(TARGET sddconv_lib)
  target_include_directories(sddconv_lib INTERFACE
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(sddconv_lib PROPERTIES EXPORT_NAME sddconv)
  target_compile_features(sddconv_lib INTERFACE cxx_std_20)
endif()

# bin/ to lib/, as the programs' RUNPATH and sddconv's filter search see it.
file(RELATIVE_PATH SDD_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(SDD_FILTER_SONAME libsddfilter.so.${PROJECT_VERSION_MAJOR})

install(TARGETS ${SDD_SHIPPED_LIBRARIES} sddheader EXPORT sddfilterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# libsddconv loads its PNG and PDF renderer from beside itself.
if(TARGET sddconv_raster)
  install(TARGETS sddconv_raster LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
if(TARGET sddconv_paint)
  install(TARGETS sddconv_paint LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/sddfilter.h ${PROJECT_SOURCE_DIR}/util/sddutil.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET sddconv_lib)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/lib/include/sddconv
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
  target_compile_definitions(sddconv_lib PRIVATE
    SDD_BIN_TO_LIB="${SDD_BIN_TO_LIB}" SDD_FILTER_SONAME="${SDD_FILTER_SONAME}")
endif()
if(TARGET sddconv)
  set_target_properties(sddconv PROPERTIES INSTALL_RPATH "$ORIGIN/${SDD_BIN_TO_LIB}")
  target_link_options(sddconv PRIVATE "-Wl,--enable-new-dtags")
  target_compile_definitions(sddconv PRIVATE SDDCONV_VERSION="${PROJECT_VERSION}")
  install(TARGETS sddconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/man/sddconv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# pkg-config: the prefix is found from the .pc file's own directory.
file(RELATIVE_PATH SDD_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" SDD_PC_TO_PREFIX "${SDD_PC_TO_PREFIX}")
set(SDD_PKGCONFIG sddfilter sddutil)
if(TARGET sddconv_lib)
  list(APPEND SDD_PKGCONFIG sddconv)
endif()
foreach(pc ${SDD_PKGCONFIG})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/packaging/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# The CMake package.
set(SDD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/sddfilter)
install(EXPORT sddfilterTargets NAMESPACE sddfilter:: DESTINATION ${SDD_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/sddfilterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/sddfilterConfig.cmake INSTALL_DESTINATION ${SDD_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/sddfilterConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/sddfilterConfig.cmake
  ${PROJECT_BINARY_DIR}/packaging/sddfilterConfigVersion.cmake DESTINATION ${SDD_CMAKE_DIR})

# Shell completion. zsh looks in site-functions below most prefixes; Debian's
# zsh reads packages' files from vendor-completions, so a /usr install (the
# Debian package) goes there. The prefix is known only when installing.
if(TARGET sddconv)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/completion/sddconv.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME sddconv)
  set(SDD_ZSH_FILE ${CMAKE_CURRENT_LIST_DIR}/completion/_sddconv)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(zshDir vendor-completions)
    else()
      set(zshDir site-functions)
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${zshDir}\"
      TYPE FILE FILES \"${SDD_ZSH_FILE}\")")
endif()

# The licence, and Debian's machine-readable copyright file (which also
# names the licences of the test documents in the source).
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
  FILES_MATCHING PATTERN "*.md")

# The package is the top-level build's: in a parent project, CPack is the
# parent's to set up.
if(PROJECT_IS_TOP_LEVEL)
  include(${CMAKE_CURRENT_LIST_DIR}/cpack.cmake)
endif()
