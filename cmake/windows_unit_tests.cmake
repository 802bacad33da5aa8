# The unit tests of the code that knows no operating system, built by the
# Windows compiler and run on Windows (under Wine here): the key and reach
# decisions, the turn's name, path display, the block, UTF-16 names,
# Windows path forms and the VT screen meet a 16-bit wchar_t and the
# Windows C runtime. Included by wine_tests.cmake with
# WINDOWS_TEST_RUNNER (the program that runs a test: Wine, or nothing on
# Windows) and WINDOWS_TEST_ENV set.
find_package(GTest QUIET)
if(NOT TARGET GTest::gtest_main)
  # GoogleTest needs std::mutex, which Debian's default mingw-w64 (win32
  # threads) lacks; its posix-threads compilers have it.
  include(CheckCXXSourceCompiles)
  check_cxx_source_compiles("#include <mutex>\nstd::mutex m;\nint main() { return 0; }"
                            VS_WINDOWS_CXX_HAS_MUTEX)
  if(NOT VS_WINDOWS_CXX_HAS_MUTEX)
    message(STATUS "The Windows unit tests are not built: ${CMAKE_CXX_COMPILER} has no std::mutex "
                   "for GoogleTest (a toolchain with ${MINGW_PREFIX}-g++-posix builds them; the "
                   "windows workflow on a hosted runner runs them)")
    return()
  endif()
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "The Windows unit tests need GoogleTest: on Windows (MSYS2) the "
                        "package mingw-w64-x86_64-gtest, elsewhere libgtest-dev's sources "
                        "(bash cmake/setup.sh test installs them)")
  endif()
  # Debian's sources, built by the Windows compiler.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()

set(UNIT_TESTS ${PROJECT_SOURCE_DIR}/tests)
add_executable(windows_trailer_block_test ${UNIT_TESTS}/trailer_block_test.cpp)
target_link_libraries(windows_trailer_block_test PRIVATE vs_trailer GTest::gtest_main)
add_executable(windows_path_display_test ${UNIT_TESTS}/path_display_test.cpp)
target_link_libraries(windows_path_display_test PRIVATE vs_dialogue GTest::gtest_main)
add_executable(windows_console_key_test ${UNIT_TESTS}/console_key_test.cpp
               ${UNIT_TESTS}/console_reach_test.cpp ${UNIT_TESTS}/console_turn_test.cpp
               ${UNIT_TESTS}/scripted_sources.cpp)
target_link_libraries(windows_console_key_test PRIVATE vs_dialogue GTest::gtest_main)
add_executable(windows_windows_path_test ${UNIT_TESTS}/windows_path_test.cpp)
add_executable(windows_utf16_text_test ${UNIT_TESTS}/utf16_text_test.cpp)
add_executable(windows_vt_screen_test ${UNIT_TESTS}/vt_screen_test.cpp ${UNIT_TESTS}/vt_screen.cpp)
foreach(test windows_trailer_block_test windows_path_display_test windows_console_key_test
             windows_windows_path_test windows_utf16_text_test windows_vt_screen_test)
  target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${test} PRIVATE GTest::gtest_main)
  add_test(NAME ${test} COMMAND ${WINDOWS_TEST_RUNNER} $<TARGET_FILE:${test}>)
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${WINDOWS_TEST_ENV}" TIMEOUT 300
                       LABELS windows_unit)
  if(NOT CMAKE_HOST_WIN32)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endforeach()
