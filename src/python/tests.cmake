# The Python package's pytest suite, run against the package of the build
# tree and the kolve program built beside it.
execute_process(COMMAND "${KOLVE_PYTHON_EXECUTABLE}" -c "import pytest"
  RESULT_VARIABLE KOLVE_HAVE_PYTEST OUTPUT_QUIET ERROR_QUIET)
if(NOT KOLVE_HAVE_PYTEST EQUAL 0)
  if(KOLVE_REQUIRE_DEV_TOOLS)
    message(FATAL_ERROR "kolve Python tests: pytest not found (apt-get install python3-pytest)")
  endif()
  message(STATUS "kolve Python tests: skipped (pytest not found; apt-get install python3-pytest)")
  return()
endif()
# pytest's own statuses decide: skipped tests (a missing optional package)
# pass, while status 5 (no test collected) fails like any other non-zero.
add_test(NAME python_package
  COMMAND "${KOLVE_PYTHON_EXECUTABLE}" -m pytest -q -p no:cacheprovider "${PROJECT_SOURCE_DIR}/python/tests"
  WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
set_tests_properties(python_package PROPERTIES
  ENVIRONMENT "PYTHONPATH=${PROJECT_BINARY_DIR}/python;KOLVE_BIN=$<TARGET_FILE:kolve_cli>;KOLVE_SOURCE_DATA=${KOLVE_SOURCE_DATA_DIR};MPLBACKEND=Agg"
  TIMEOUT 600)

# The core stands on the services alone (no header or library of the
# program).
add_test(NAME python_core_without_the_program
  COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src/python"
    "-DCORE_LIBS=$<JOIN:$<TARGET_PROPERTY:kolve_python_core,LINK_LIBRARIES>,|>"
    "-DSERVICES_LIBS=$<JOIN:$<TARGET_PROPERTY:kolve_services,LINK_LIBRARIES>,|>"
    -P "${PROJECT_SOURCE_DIR}/src/python/check_core_sources.cmake")
