# Tests of the programs as a user calls them.

# Install the build tree into a temporary prefix and build a consumer project
# against the installed package.
# Libraries built with the sanitizers need their runtime in the consumer.
set(KOLVE_CONSUMER_FLAGS "")
if(KOLVE_SANITIZE)
  set(KOLVE_CONSUMER_FLAGS "-fsanitize=address,undefined")
endif()
add_test(NAME install_and_consume
  COMMAND "${CMAKE_COMMAND}"
    "-DKOLVE_BUILD_DIR=${PROJECT_BINARY_DIR}"
    "-DCONSUMER_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/consumer"
    "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_and_consume"
    "-DCONSUMER_FLAGS=${KOLVE_CONSUMER_FLAGS}"
    -P "${CMAKE_CURRENT_SOURCE_DIR}/consumer/install_and_consume.cmake")
set_tests_properties(install_and_consume PROPERTIES TIMEOUT 600)

# The program's tests, by subcommand, also look at its registry of
# subcommands and its number conversions.
foreach(t test_cli test_cli_cgm test_cli_field test_cli_frames test_cli_series test_cli_years)
  target_link_libraries(${t} PRIVATE kolve_cli_core)
  # GCC 12 warns wrongly about overlapping copies in "'" + path + "'"
  # (its bug 105329) once the smaller files inline more.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${t} PRIVATE -Wno-restrict)
  endif()
endforeach()
target_link_libraries(test_cli_number_text PRIVATE kolve_cli_core)
add_dependencies(test_cli_output kolve_cli)
add_dependencies(test_cli_messages kolve_cli)
# --version must print the project's version; the generated manual page and
# completion are compared with the program's own output.
target_compile_definitions(test_cli PRIVATE KOLVE_PROJECT_VERSION="${PROJECT_VERSION}")
add_dependencies(test_cli kolve_docs)

# The kolve examples of README.md and docs/*.md, run from the repository root,
# print what the documents show.
find_program(KOLVE_BASH bash)
if(KOLVE_BASH)
  add_test(NAME readme_examples
    COMMAND "${KOLVE_BASH}" "${CMAKE_CURRENT_SOURCE_DIR}/readme_examples.sh"
      "${PROJECT_SOURCE_DIR}" "$<TARGET_FILE:kolve_cli>")
endif()

# The batch pipeline and its thread team; the program's batches.
target_link_libraries(test_pipeline PRIVATE kolve_cli_core)
target_link_libraries(test_cli_batch PRIVATE kolve_cli_core)

# The CGM values run the program's subcommands one after another in-process.
target_link_libraries(test_cgm_values PRIVATE kolve_cli_core)
# The services on their own: the services library without the program's.
target_link_libraries(test_services PRIVATE kolve_services)
# The geodetic places of the services' CGM conversions.
target_link_libraries(test_geodesy PRIVATE kolve_services)
# The services' collecting sink of a point.
target_link_libraries(test_diagnostics PRIVATE kolve_services)

# The subcommands over arrays of points, against the program in-process.
if(TARGET test_point_arrays AND TARGET kolve_cli_core)
  target_link_libraries(test_point_arrays PRIVATE kolve_cli_core)
endif()
# The array evaluation from several threads at once, on the services alone.
target_link_libraries(test_array_threads PRIVATE kolve_services)

# dip and field in blocks: the array evaluation and the program's batch
# pieces in-process.
if(TARGET test_service_blocks AND TARGET kolve_cli_core)
  target_link_libraries(test_service_blocks PRIVATE kolve_cli_core)
endif()
