# Checks on the project as a whole, beside its tests.

# A gate runs only where its tool is installed. Where it is missing the
# gate is reported as skipped, and configuring says which tool it lacks.
function(vs_gate name tool)
  if(${tool})
    add_test(NAME ${name} COMMAND ${ARGN})
  else()
    # CLANG_TIDY names clang-tidy, MINGW_W64_HEADERS the mingw-w64 headers.
    string(TOLOWER "${tool}" missing)
    string(REPLACE "_" "-" missing "${missing}")
    message(STATUS "Gate ${name} is skipped: ${missing} not found")
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${missing} not found")
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped:")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS gate WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()

if(NOT WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/static_checks.cmake)
endif()

# Two builds from the same source, stamp included, give the same bytes.
set(VS_REPRO_ARGS)
if(CMAKE_TOOLCHAIN_FILE)
  list(APPEND VS_REPRO_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
endif()
add_test(NAME gate_reproducible_build
         COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/check_reproducible.sh ${PROJECT_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/reproducible $<TARGET_FILE_NAME:VolumeSalvager> ${VS_REPRO_ARGS})
set_tests_properties(gate_reproducible_build PROPERTIES LABELS gate TIMEOUT 600)

# The packages hold what a user needs; on Linux the .tar.gz is made from a
# static release build of its own.
add_test(NAME gate_packages
         COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/check_packages.sh ${PROJECT_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/package-check)
set_tests_properties(gate_packages PROPERTIES LABELS gate TIMEOUT 300)

# The release artifacts, from two checkouts at different paths, are the
# same bytes with the same sums. Making them needs the Windows cross
# compiler and dpkg-shlibdeps as well.
if(NOT WIN32)
  find_program(MINGW_W64_GXX x86_64-w64-mingw32-g++)
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT DPKG_SHLIBDEPS)
    set(VS_DIST_TOOL DPKG_SHLIBDEPS)
  else()
    set(VS_DIST_TOOL MINGW_W64_GXX)
  endif()
  vs_gate(gate_dist_reproducible ${VS_DIST_TOOL} bash ${PROJECT_SOURCE_DIR}/cmake/check_dist_reproducible.sh
          ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/dist-check)
  set_tests_properties(gate_dist_reproducible PROPERTIES TIMEOUT 900)
endif()

# Debian's own checker accepts the .deb: an error fails the gate, warnings
# are printed.
if(NOT WIN32)
  find_program(LINTIAN lintian)
  vs_gate(gate_lintian LINTIAN bash ${PROJECT_SOURCE_DIR}/cmake/check_lintian.sh ${LINTIAN}
          ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/lintian-check)
  set_tests_properties(gate_lintian PROPERTIES TIMEOUT 300)
endif()

# The workflows for the hosted runners (.github/workflows/) validate
# against the workflow schema. bash cmake/setup.sh test installs the
# validator, pinned, into the user's cache directory.
if(NOT CMAKE_HOST_WIN32)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(VS_TOOL_CACHE $ENV{XDG_CACHE_HOME}/volumesalvager)
  else()
    set(VS_TOOL_CACHE $ENV{HOME}/.cache/volumesalvager)
  endif()
  file(GLOB ACTION_VALIDATOR ${VS_TOOL_CACHE}/action-validator-*/node_modules/.bin/action-validator)
  if(ACTION_VALIDATOR)
    list(SORT ACTION_VALIDATOR)
    list(GET ACTION_VALIDATOR -1 ACTION_VALIDATOR)
  else()
    set(ACTION_VALIDATOR "ACTION_VALIDATOR-NOTFOUND")
  endif()
  vs_gate(gate_workflows ACTION_VALIDATOR bash ${PROJECT_SOURCE_DIR}/cmake/check_workflows.sh
          ${ACTION_VALIDATOR} ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/workflow-check)
endif()
