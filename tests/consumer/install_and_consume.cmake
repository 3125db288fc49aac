# Installs the build tree into a fresh prefix, builds the consumer project
# against the installed package, and checks that the consumer and the
# installed kolve program (run from the prefix, without --data) agree.
#   -DKOLVE_BUILD_DIR=  the configured and built tree
#   -DCONSUMER_SOURCE_DIR=  tests/consumer
#   -DWORK_DIR=  scratch directory (emptied first)
#   -DCONSUMER_FLAGS=  compiler and linker flags of the consumer (optional)
foreach(v KOLVE_BUILD_DIR CONSUMER_SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()

function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# The installed program must find its data without help.
unset(ENV{KOLVE_DATA})
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run_checked("${CMAKE_COMMAND}" --install "${KOLVE_BUILD_DIR}" --prefix "${prefix}")

foreach(f bin/kolve bin/KolveReader include/kolve/port/dip.h include/kolve/mainfield/model.h
          include/kolve/base/onebased.h include/kolve/records/output.h
          include/kolve/cgmtables/cgm_tables.h include/kolve/cgmtables/table_cache.h
          share/kolve/igrf2015.dat share/kolve/KOLVE_foF2_COEFFS_20160523_1200.ASC
          share/man/man1/kolve.1 share/bash-completion/completions/kolve)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The internal headers (shared blocks, generated tables) stay in the tree.
foreach(f include/kolve/mainfield/detail/state.h include/kolve/port/detail/blocks.h include/kolve/refield/detail/igrf11_tables.h
          include/kolve/mainfield/include include/kolve/cgm/internal)
  if(EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "installed although internal: ${f}")
  endif()
endforeach()
file(GLOB_RECURSE installed_details "${prefix}/include/kolve/*/detail/*")
if(installed_details)
  message(FATAL_ERROR "internal headers installed: ${installed_details}")
endif()

run_checked("${CMAKE_COMMAND}" -S "${CONSUMER_SOURCE_DIR}" -B "${WORK_DIR}/build"
  "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
run_checked("${CMAKE_COMMAND}" --build "${WORK_DIR}/build")
run_checked("${WORK_DIR}/build/consumer")
string(STRIP "${last_output}" consumer_out)
separate_arguments(consumer_values UNIX_COMMAND "${consumer_out}")
list(GET consumer_values 0 consumer_modip)
list(GET consumer_values 1 consumer_total)

# The installed program finds its data beside itself; its results for the
# same point with the library's default coefficients must be the consumer's,
# digit for digit.
run_checked("${prefix}/bin/kolve" dip --lat -11.95 --lon 283.13 --height 300 --year 2016.6 --format csv --model legacy)
string(REGEX MATCH "\n[^,]*,[^,]*,[^,]*,([^,\n]*)" m "${last_output}")
set(kolve_modip "${CMAKE_MATCH_1}")
run_checked("${prefix}/bin/kolve" field --lat -11.95 --lon 283.13 --height 300 --year 2016.6 --format csv --model legacy)
string(REGEX MATCH "\n[^,]*,[^,]*,[^,]*,([^,\n]*)" m "${last_output}")
set(kolve_total "${CMAKE_MATCH_1}")
if(NOT consumer_modip STREQUAL kolve_modip OR NOT consumer_total STREQUAL kolve_total)
  message(FATAL_ERROR "consumer gives modip ${consumer_modip}, total ${consumer_total}; "
                      "installed kolve gives ${kolve_modip}, ${kolve_total}")
endif()
message(STATUS "consumer and installed kolve agree: modip ${consumer_modip}, total ${consumer_total} nT")
# The program's default set, the 14th generation, is installed beside it too.
run_checked("${prefix}/bin/kolve" field --lat -11.95 --lon 283.13 --height 300 --year 2029.5 --format csv)

# The prefix can be moved: the program looks beside itself first.  Its data,
# not the source tree's, is what it reads: with a file taken away from the
# moved prefix, a year that needs it fails and the message names that
# prefix.
set(moved "${WORK_DIR}/moved")
file(RENAME "${prefix}" "${moved}")
execute_process(COMMAND "${moved}/bin/kolve" dip --lat -11.95 --lon 283.13 --height 300 --year 2016.6 --format csv --model legacy
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCH "\n[^,]*,[^,]*,[^,]*,([^,\n]*)" m "${out}")
if(NOT rc EQUAL 0 OR NOT CMAKE_MATCH_1 STREQUAL consumer_modip)
  message(FATAL_ERROR "moved kolve: status ${rc}, modip '${CMAKE_MATCH_1}' (wanted ${consumer_modip})\n${err}")
endif()
file(REMOVE "${moved}/share/kolve/dgrf1945.dat")
execute_process(COMMAND "${moved}/bin/kolve" dip --lat 0 --lon 0 --height 300 --year 1947 --model legacy
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${err}" "${moved}/share/kolve/dgrf1945.dat" at)
if(rc EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "moved kolve without dgrf1945.dat: status ${rc}, stderr: ${err}")
endif()
message(STATUS "the moved prefix reads its own data files")
