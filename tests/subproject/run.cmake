# SPDX-License-Identifier: Apache-2.0
# Configures and builds outer/ (a parent project holding this repository
# through add_subdirectory) in a fresh directory, then checks that its own
# program over libsddconv gives the text that this build's sddconv gives.
#
#   cmake -DREPO=... -DDOCUMENT=... -DSDDCONV=... -DGENERATOR=... \
#         -DCXX=... -DC=... -P run.cmake
foreach(var REPO DOCUMENT SDDCONV GENERATOR CXX C)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run.cmake needs -D${var}=...")
  endif()
endforeach()

if(DEFINED ENV{TMPDIR})
  set(tmp $ENV{TMPDIR})
else()
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 10 suffix)
set(work ${tmp}/sdd-subproject-${suffix})

# Every failure removes the directory first.
macro(fail what)
  file(REMOVE_RECURSE ${work})
  message(FATAL_ERROR "${what}")
endmacro()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR "${ARGN}\nexit ${rc}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

get_filename_component(here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
run(${CMAKE_COMMAND} -S ${here}/outer -B ${work} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C} -DSDD_REPO=${REPO})
run(${CMAKE_COMMAND} --build ${work} -j 4)

if(NOT EXISTS ${work}/parent-bin/parent_text)
  fail("the parent's program is not where the parent put it (parent-bin/)")
endif()
run(${work}/parent-bin/parent_text ${DOCUMENT})
set(parent "${out}")
run(${SDDCONV} text ${DOCUMENT})
if(NOT parent STREQUAL out)
  fail("the parent's text differs from sddconv's:\n${parent}\n--- sddconv:\n${out}")
endif()
if(parent STREQUAL "")
  fail("no text from ${DOCUMENT}")
endif()
file(REMOVE_RECURSE ${work})
