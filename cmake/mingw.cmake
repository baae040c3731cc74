# SPDX-License-Identifier: Apache-2.0
# The filter's DLL for Windows, cross-built with mingw-w64 for the
# processor SDD_MINGW_ARCH that cmake/mingw-<arch>.cmake sets (its POSIX
# thread model: the option store takes a shared lock). The C and C++
# runtimes are linked in, so sddfilter.dll and sddutil.dll need nothing but
# Windows' own DLLs. Configure with -DSDD_HOST=OFF -DSDD_TESTS=OFF.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${SDD_MINGW_ARCH})
set(CMAKE_C_COMPILER ${SDD_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${SDD_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${SDD_MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${SDD_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# -fstack-protector-strong (the project's compile flag) links libssp
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -fstack-protector-strong")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -fstack-protector-strong")
# pkg-config would hand over the build machine's libgsf
set(CMAKE_DISABLE_FIND_PACKAGE_PkgConfig ON)
