# SPDX-License-Identifier: Apache-2.0
# The filter's DLL for 32-bit Windows (i686): cmake/mingw.cmake.
set(SDD_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
