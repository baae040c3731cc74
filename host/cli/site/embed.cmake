# SPDX-License-Identifier: Apache-2.0
# Writes a C++ source that holds a file's bytes as a char array:
#   cmake -DIN=file -DOUT=file.cpp -DNAME=kName -P embed.cmake
# gives `extern const char kName[]` and `extern const size_t kNameSize`.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# one line per 32 bytes keeps the generated file readable for a compiler
string(REGEX REPLACE "(('[^']*',){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp" "// Generated from ${IN}; do not edit.\n#include <cstddef>\n"
  "namespace sddhost {\nextern const char ${NAME}[] = {${bytes}'\\0'};\n"
  "extern const size_t ${NAME}Size = ${size};\n}  // namespace sddhost\n")
file(RENAME "${OUT}.tmp" "${OUT}")
