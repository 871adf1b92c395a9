# The version text "%1 [#%2]" is fixed when the build is configured: the source-control
# description and the branch. A source tree that is not a git checkout gets a fallback.
find_package(Git QUIET)
set(ORVEL_BUILD_DESCRIBE "")
set(ORVEL_BUILD_BRANCH "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always --long --dirty
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE ORVEL_BUILD_DESCRIBE OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE _describe_rc)
  if(NOT _describe_rc EQUAL 0)
    set(ORVEL_BUILD_DESCRIBE "")
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --abbrev-ref HEAD
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE ORVEL_BUILD_BRANCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE _branch_rc)
  if(NOT _branch_rc EQUAL 0)
    set(ORVEL_BUILD_BRANCH "")
  endif()
endif()
if(ORVEL_BUILD_DESCRIBE STREQUAL "")
  set(ORVEL_BUILD_DESCRIBE "unknown")
endif()
if(ORVEL_BUILD_BRANCH STREQUAL "")
  set(ORVEL_BUILD_BRANCH "unknown")
endif()
message(STATUS "ORVEL version: ${ORVEL_BUILD_DESCRIBE} [#${ORVEL_BUILD_BRANCH}]")

configure_file(${CMAKE_CURRENT_LIST_DIR}/orvel_version.h.in
               ${CMAKE_BINARY_DIR}/generated/orvel_version.h @ONLY)
add_library(orvel_version INTERFACE)
target_include_directories(orvel_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
