# SPDX-License-Identifier: Apache-2.0
# The filter's DLL for 64-bit Windows (x86_64): cmake/mingw.cmake.
set(SDD_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
