# SPDX-License-Identifier: Apache-2.0
# The filter's DLL for Windows (x86_64), cross-built with mingw-w64 (its
# POSIX thread model: the option store takes a shared lock). The C and C++
# runtimes are linked in, so sddfilter.dll and sddutil.dll need nothing but
# Windows' own DLLs. Configure with -DSDD_HOST=OFF -DSDD_TESTS=OFF.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# -fstack-protector-strong (the project's compile flag) links libssp
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -fstack-protector-strong")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -fstack-protector-strong")
# pkg-config would hand over the build machine's libgsf
set(CMAKE_DISABLE_FIND_PACKAGE_PkgConfig ON)
