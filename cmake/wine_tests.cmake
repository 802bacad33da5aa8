# Tests of the cross-built .exe: the file itself (its imports against the
# declared Windows floor, its manifest and PE flags) for every architecture,
# and, for the 64-bit .exe, runs on the build host under Wine. The
# interactive ones type keys in a tmux pane, since Wine reads the console
# only when standard input is a terminal.
# Built on Windows itself, the .exe runs on the real console host: only the
# table through a pseudo console applies (no Wine, no tmux, no Xvfb).
if(CMAKE_HOST_WIN32)
  set(PSEUDO_CONSOLE_ENV VOLUME_SALVAGER_EXE=$<TARGET_FILE:VolumeSalvager>)
  include(${PROJECT_SOURCE_DIR}/cmake/pseudo_console_tests.cmake)
  set(WINDOWS_TEST_RUNNER)
  set(WINDOWS_TEST_ENV)
  include(${PROJECT_SOURCE_DIR}/cmake/windows_unit_tests.cmake)
  return()
endif()
find_program(MINGW_OBJDUMP ${MINGW_PREFIX}-objdump)
if(NOT MINGW_OBJDUMP)
  message(FATAL_ERROR "The Windows tests need ${MINGW_PREFIX}-objdump; bash cmake/setup.sh test installs it.")
endif()
add_test(NAME exe_imports_within_windows_floor
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/wine/imports.sh ${MINGW_OBJDUMP} $<TARGET_FILE:VolumeSalvager>
                 ${PROJECT_SOURCE_DIR}/cli/windows/imports-allowed.txt)
add_test(NAME exe_properties
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/wine/exe_properties.sh ${MINGW_OBJDUMP} ${CMAKE_RC_COMPILER}
                 $<TARGET_FILE:VolumeSalvager> ${PROJECT_VERSION} ${VS_MANIFEST_ARCHITECTURE}
                 ${VS_WINDOWS_FLOOR_VERSION})

# 32-bit Windows programs need a 32-bit Wine, which a kernel without IA-32
# emulation cannot run: the 32-bit .exe is checked as a file only.
if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  message(STATUS "The ${CMAKE_SYSTEM_PROCESSOR} .exe is checked as a file; it is not run (no 32-bit Wine)")
  return()
endif()

find_program(WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(WINE64 NAMES wine64 wine)
find_program(TMUX tmux)
find_program(XVFB Xvfb)
find_program(XDOTOOL xdotool)
foreach(tool WINE64 TMUX XVFB XDOTOOL)
  if(NOT ${tool})
    message(FATAL_ERROR "The Windows tests need wine64, tmux, Xvfb and xdotool; ${tool} was not "
                        "found; bash cmake/setup.sh test installs them all.")
  endif()
endforeach()

set(WINE_TESTS ${PROJECT_SOURCE_DIR}/tests/wine)

# Starts the tool as other programs do: with no window, or a hidden one.
add_executable(vs_launcher ${WINE_TESTS}/launcher.cpp)
target_link_options(vs_launcher PRIVATE -municode)
set(WINE_ENV
  WINE64=${WINE64}
  WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
  WINEDEBUG=-all
  LANG=C.UTF-8
  LC_ALL=C.UTF-8
  TMUX_BIN=${TMUX}
  XVFB_BIN=${XVFB}
  XDOTOOL_BIN=${XDOTOOL}
  VOLUME_SALVAGER_EXE=$<TARGET_FILE:VolumeSalvager>
  LAUNCHER_EXE=$<TARGET_FILE:vs_launcher>)

# Making the Wine prefix takes a while; it is done once for all tests.
add_test(NAME wine_prefix COMMAND bash ${WINE_TESTS}/make_prefix.sh)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${WINE_ENV}" TIMEOUT 300)

foreach(name outcomes dialogue window unicode_paths console_window read_only launchers
             alone_on_terminal shared_console changed_path nobody_to_answer orphaned_prompt)
  add_test(NAME wine_${name} COMMAND bash ${WINE_TESTS}/${name}.sh)
  set_tests_properties(wine_${name} PROPERTIES
    FIXTURES_REQUIRED wine ENVIRONMENT "${WINE_ENV}" TIMEOUT 300
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    # 77: a case that cannot be shown here; the script prints why.
    SKIP_RETURN_CODE 77)
endforeach()
# It copies the shared Wine prefix, which no other test may be changing.
set_tests_properties(wine_console_window PROPERTIES RUN_SERIAL TRUE)

# The table through a pseudo console, under Wine here.
set(PSEUDO_CONSOLE_ENV ${WINE_ENV})
include(${PROJECT_SOURCE_DIR}/cmake/pseudo_console_tests.cmake)
# The unit tests of the code that knows no system, as the .exe's compiler
# builds them.
set(WINDOWS_TEST_RUNNER ${WINE64})
set(WINDOWS_TEST_ENV ${WINE_ENV})
include(${PROJECT_SOURCE_DIR}/cmake/windows_unit_tests.cmake)
