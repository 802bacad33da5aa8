# The tool for other machines, tested from this one. For each target in
# VS_CROSS_TARGETS (i386, aarch64, s390x: cmake/linux-TARGET.cmake), a build
# of its own makes the tool, its unit tests and fuzz corpus replays with
# Debian's cross compiler; they run under qemu-user. The end-to-end table of
# this build then runs once more per target, natively, with the target's
# tool under the emulator in place of the native one. Every test is
# labelled cross.
include(ExternalProject)

foreach(target ${VS_CROSS_TARGETS})
  set(toolchain ${PROJECT_SOURCE_DIR}/cmake/linux-${target}.cmake)
  if(NOT EXISTS ${toolchain})
    message(FATAL_ERROR "No toolchain file for the cross target ${target}: ${toolchain}")
  endif()
  set(build ${CMAKE_BINARY_DIR}/cross-${target})
  ExternalProject_Add(cross_${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${build}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVS_GATES=OFF
               -DVS_FUZZING=OFF -DVS_FAULT_SWEEP=OFF -DVS_END_TO_END=OFF
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)

  add_test(NAME ${target}:unit_tests_and_corpora
           COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
  set_tests_properties(${target}:unit_tests_and_corpora PROPERTIES LABELS cross TIMEOUT 900)

  foreach(test ${VS_END_TO_END_TESTS})
    gtest_discover_tests(${test} TEST_PREFIX "${target}:" WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS cross
                 ENVIRONMENT "VS_TOOL_UNDER_TEST=${build}/tests/emulated/VolumeSalvager")
    add_dependencies(${test} cross_${target})
  endforeach()
endforeach()
