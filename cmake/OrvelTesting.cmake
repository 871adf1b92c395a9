# orvel_add_qtest(<name> SOURCES <files...> LIBRARIES <targets...> [ENVIRONMENT <VAR=value...>]
#                 [LABELS <labels...>])
#
# One QtTest executable registered with CTest, compiled with orvel_test_options. Every test runs
# on the offscreen platform, so widget tests need no display. Under a sanitizer it gets the
# options of OrvelSanitizers.cmake, followed by those its own ENVIRONMENT gives for the same
# sanitizer.
#
# Labels in use:
#   tsan  the tests of the controller's and the communicator's threads, which scripts/test
#         runs under ThreadSanitizer (ctest -L tsan);
#   slow  the tests that take more than about ten seconds: ctest -LE slow runs the others.
function(orvel_add_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;ENVIRONMENT;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBRARIES} orvel_test_options)
  add_test(NAME ${name} COMMAND ${name})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()

  # A test's own sanitizer options are added to the common ones, not put in their place.
  set(_environment ${ORVEL_SANITIZER_ENVIRONMENT})
  foreach(_entry IN LISTS ARG_ENVIRONMENT)
    set(_merged FALSE)
    if(_entry MATCHES "^([A-Z]+_OPTIONS)=(.*)$")
      set(_name ${CMAKE_MATCH_1})
      set(_value ${CMAKE_MATCH_2})
      set(_index 0)
      foreach(_common IN LISTS _environment)
        if(_common MATCHES "^${_name}=(.*)$")
          list(REMOVE_AT _environment ${_index})
          list(INSERT _environment ${_index} "${_name}=${CMAKE_MATCH_1}:${_value}")
          set(_merged TRUE)
        endif()
        math(EXPR _index "${_index} + 1")
      endforeach()
    endif()
    if(NOT _merged)
      list(APPEND _environment "${_entry}")
    endif()
  endforeach()

  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${_environment}"
    TIMEOUT 300)
endfunction()
