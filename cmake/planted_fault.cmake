# An explorer's check of itself: a copy of one of the dialogue's sources
# (SOURCE, under cli/dialogue/) in which each `sound` text becomes the
# `faulty` text after it, built with EXPLORER (tests/model/EXPLORER.cpp)
# and the dialogue's other sources, and the test EXPLORER_catches_NAME
# (label model), which passes only if the explorer reports a violation at
# DEPTH. Configuring fails if the copy can no longer be made, and runs
# again whenever the source changes, so the copy is never stale.
function(vs_planted_fault explorer source name depth)
  file(READ ${PROJECT_SOURCE_DIR}/${source} planted)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  math(EXPR last "${ARGC} - 1")
  foreach(at RANGE 4 ${last} 2)
    math(EXPR next "${at} + 1")
    set(sound "${ARGV${at}}")
    set(faulty "${ARGV${next}}")
    string(FIND "${planted}" "${sound}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "The ${explorer}'s planted fault ${name} no longer matches ${source}")
    endif()
    string(REPLACE "${sound}" "${faulty}" planted "${planted}")
  endforeach()
  get_filename_component(stem ${source} NAME_WE)
  set(copy ${CMAKE_BINARY_DIR}/tests/planted/${stem}_${name}.cpp)
  file(GENERATE OUTPUT ${copy} CONTENT "${planted}")
  set(others ${VS_DIALOGUE_SOURCES})
  list(REMOVE_ITEM others ${source})
  list(TRANSFORM others PREPEND ${PROJECT_SOURCE_DIR}/)
  add_executable(${explorer}_${name} ${PROJECT_SOURCE_DIR}/tests/model/${explorer}.cpp ${others} ${copy})
  target_include_directories(${explorer}_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${explorer}_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${explorer}_catches_${name} COMMAND ${explorer}_${name} --depth ${depth} --expect-violations)
  set_tests_properties(${explorer}_catches_${name} PROPERTIES LABELS model TIMEOUT 900)
endfunction()
