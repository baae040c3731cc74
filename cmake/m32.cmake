# SPDX-License-Identifier: Apache-2.0
# The filter and the option store for a 32-bit x86 host, with the native
# compilers and -m32 (gcc-multilib, g++-multilib). Only what needs no other
# library: configure with -DSDD_HOST=OFF and googletest from its sources
# (-DSDD_GTEST_SOURCE=/usr/src/googletest); the system's libgsf and gtest
# are 64-bit.
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
# pkg-config would hand over the 64-bit libgsf
set(CMAKE_DISABLE_FIND_PACKAGE_PkgConfig ON)
