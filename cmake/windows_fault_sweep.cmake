# Every Windows call of the .exe's main runs failed in turn, under Wine
# (label faults), beside the POSIX sweep: a test copy of the tool whose call
# table logs and fails calls, a small program that runs it on a console and
# reads the console's mode around it, and the judge, which reuses the POSIX
# sweep's invariants. Its check of itself runs a copy that ignores
# FlushFileBuffers' result, which the sweep must catch.
set(VS_FAULTS_DIR ${PROJECT_SOURCE_DIR}/tests/faults)
foreach(variant faults planted_flush)
  if(variant STREQUAL "faults")
    set(plant ${VS_FAULTS_DIR}/no_planted_fault_win.cpp)
  else()
    set(plant ${VS_FAULTS_DIR}/planted_flush_result_ignored_win.cpp)
  endif()
  add_executable(VolumeSalvager_${variant} ${PROJECT_SOURCE_DIR}/cli/windows/main.cpp
                 ${VS_FAULTS_DIR}/fault_injection_win.cpp ${plant})
  target_include_directories(VolumeSalvager_${variant} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(VolumeSalvager_${variant} PRIVATE ${VS_PROGRAM_LIBRARIES})
  target_link_options(VolumeSalvager_${variant} PRIVATE -municode)
  vs_warnings(VolumeSalvager_${variant})
endforeach()
add_executable(vs_run_on_console ${VS_FAULTS_DIR}/run_on_console_win.cpp)
target_link_options(vs_run_on_console PRIVATE -municode)
vs_warnings(vs_run_on_console)
add_executable(vs_windows_fault_check ${VS_FAULTS_DIR}/windows_fault_check.cpp
               ${VS_FAULTS_DIR}/fault_invariants.cpp)
target_include_directories(vs_windows_fault_check PRIVATE ${PROJECT_SOURCE_DIR})
vs_warnings(vs_windows_fault_check)

# The runs need the 64-bit Wine (wine_tests.cmake); elsewhere the copies are
# built, so that they stay in step with the tool, and not run.
if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64" OR CMAKE_HOST_WIN32 OR
   (DEFINED VS_FAULT_SWEEP AND NOT VS_FAULT_SWEEP))
  return()
endif()
set(VS_WINDOWS_FAULT_ENV ${WINE_ENV}
  RUN_ON_CONSOLE_EXE=$<TARGET_FILE:vs_run_on_console>
  FAULT_CHECK_EXE=$<TARGET_FILE:vs_windows_fault_check>)
add_test(NAME windows_fault_sweep COMMAND bash ${VS_FAULTS_DIR}/windows_fault_sweep.sh)
set_tests_properties(windows_fault_sweep PROPERTIES
  ENVIRONMENT "${VS_WINDOWS_FAULT_ENV};VOLUME_SALVAGER_EXE=$<TARGET_FILE:VolumeSalvager_faults>")
add_test(NAME windows_fault_sweep_catches_a_planted_fault
         COMMAND bash ${VS_FAULTS_DIR}/windows_fault_sweep.sh --only FlushFileBuffers --expect-violations)
set_tests_properties(windows_fault_sweep_catches_a_planted_fault PROPERTIES
  ENVIRONMENT "${VS_WINDOWS_FAULT_ENV};VOLUME_SALVAGER_EXE=$<TARGET_FILE:VolumeSalvager_planted_flush>")
set_tests_properties(windows_fault_sweep windows_fault_sweep_catches_a_planted_fault PROPERTIES
  LABELS faults FIXTURES_REQUIRED wine TIMEOUT 2400 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
