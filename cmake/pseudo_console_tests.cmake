# The Windows table through a pseudo console, as Windows Terminal, VS Code
# and ssh sessions host console programs: the harness types keys, pastes,
# Ctrl+C and resizes as VT input and reads the screen back. Included by
# wine_tests.cmake with PSEUDO_CONSOLE_ENV set: under Wine on Linux, on the
# real console host on Windows.
set(PSEUDO_CONSOLE_TESTS ${PROJECT_SOURCE_DIR}/tests/wine)
add_executable(vs_pseudo_console ${PSEUDO_CONSOLE_TESTS}/pseudo_console.cpp
               ${PROJECT_SOURCE_DIR}/tests/vt_screen.cpp)
target_include_directories(vs_pseudo_console PRIVATE ${PROJECT_SOURCE_DIR})
# It reads the console's mode after a run.
if(NOT TARGET vs_launcher)
  add_executable(vs_launcher ${PSEUDO_CONSOLE_TESTS}/launcher.cpp)
endif()
if(NOT MSVC)  # wmain; MSVC finds it unasked
  target_link_options(vs_pseudo_console PRIVATE -municode)
  target_link_options(vs_launcher PRIVATE -municode)
endif()

# One test per row of the table, so that a row the host cannot show is
# skipped alone (exit 77, with the reason printed).
find_program(BASH bash REQUIRED)
foreach(row y_repairs declines ctrl_c resize two_copies killed_copy redirected input_elsewhere
            unicode_path)
  add_test(NAME wine_pseudo_console_${row}
           COMMAND ${BASH} ${PSEUDO_CONSOLE_TESTS}/pseudo_console.sh ${row})
  set_tests_properties(wine_pseudo_console_${row} PROPERTIES
    TIMEOUT 300 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ENVIRONMENT "${PSEUDO_CONSOLE_ENV};PSEUDO_CONSOLE_EXE=$<TARGET_FILE:vs_pseudo_console>;LAUNCHER_EXE=$<TARGET_FILE:vs_launcher>"
    SKIP_RETURN_CODE 77 LABELS pseudo_console)
  if(NOT CMAKE_HOST_WIN32)
    set_tests_properties(wine_pseudo_console_${row} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endforeach()
