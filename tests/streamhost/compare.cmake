# SPDX-License-Identifier: Apache-2.0
# Every corpus file through this build's stream_host and filter (HOST,
# FILTER, under EMULATOR when given) and through the reference build's
# (REFERENCE: a 64-bit Linux build tree): the text, the plain calls and the
# extended calls must be byte-equal. The streams are extracted once, with
# the reference build's extract_streams, into WORK.
cmake_minimum_required(VERSION 3.21)
foreach(v REFERENCE HOST FILTER CORPUS WORK)
  if(NOT ${v})
    message(FATAL_ERROR "compare.cmake needs -D${v}=")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/streams)
file(GLOB docs ${CORPUS}/*.sdd ${CORPUS}/*.sda)
list(SORT docs)
execute_process(COMMAND ${REFERENCE}/extract_streams ${WORK}/streams ${docs}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "extract_streams failed (${rc}): ${err}")
endif()
set(dirs)
foreach(doc ${docs})
  get_filename_component(name ${doc} NAME)
  list(APPEND dirs ${WORK}/streams/${name})
endforeach()
list(LENGTH docs count)

# wine keeps its state in a prefix of this run's own and says nothing of
# its own doings; no Mono or Gecko is wanted.
set(env ${CMAKE_COMMAND} -E env WINEPREFIX=${WORK}/wine WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml=")
foreach(mode text trace extended)
  set(flags)
  if(mode STREQUAL "trace")
    set(flags -t)
  elseif(mode STREQUAL "extended")
    set(flags -t -x)
  endif()
  execute_process(COMMAND ${REFERENCE}/stream_host ${flags} ${REFERENCE}/libsddfilter.so.1 ${dirs}
                  OUTPUT_FILE ${WORK}/reference-${mode}.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the reference stream_host failed (${rc}, ${mode}): ${err}")
  endif()
  execute_process(COMMAND ${env} ${EMULATOR} ${HOST} ${flags} ${FILTER} ${dirs}
                  OUTPUT_FILE ${WORK}/this-${mode}.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "stream_host failed (${rc}, ${mode}): ${err}")
  endif()
  file(SIZE ${WORK}/reference-${mode}.txt size)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/reference-${mode}.txt
                          ${WORK}/this-${mode}.txt RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${mode}: this build's output differs from the reference's: "
                        "diff ${WORK}/reference-${mode}.txt ${WORK}/this-${mode}.txt")
  endif()
  message(STATUS "${mode}: ${count} documents, ${size} bytes, equal")
endforeach()
