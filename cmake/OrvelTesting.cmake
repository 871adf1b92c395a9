# orvel_add_qtest(<name> SOURCES <files...> LIBRARIES <targets...> [ENVIRONMENT <VAR=value...>]
#                 [LABELS <labels...>] [NAMESPACE_ADDRESSES <addresses...>] [NAMESPACE_HOSTS <file>])
#
# One QtTest executable registered with CTest, compiled with orvel_test_options. Every test runs
# on the offscreen platform, so widget tests need no display. Under a sanitizer it gets the
# options of OrvelSanitizers.cmake, followed by those its own ENVIRONMENT gives for the same
# sanitizer. With NAMESPACE_ADDRESSES it runs in a network namespace of its own whose loopback
# interface holds those addresses too (IPv4 or IPv6), and with NAMESPACE_HOSTS in a mount
# namespace as well, where that file is /etc/hosts and names resolve from it alone
# (tests/support/in-network-namespace); where no namespace can be made, it is skipped.
#
# Labels in use:
#   tsan  the tests of the controller's and the communicator's threads, which scripts/test
#         runs under ThreadSanitizer (ctest -L tsan);
#   slow  the tests that take more than about ten seconds: ctest -LE slow runs the others.
function(orvel_add_qtest name)
  cmake_parse_arguments(ARG "" "NAMESPACE_HOSTS" "SOURCES;LIBRARIES;ENVIRONMENT;LABELS;NAMESPACE_ADDRESSES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBRARIES} orvel_test_options)
  if(ARG_NAMESPACE_ADDRESSES OR ARG_NAMESPACE_HOSTS)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/in-network-namespace $<TARGET_FILE:${name}>)
    string(REPLACE ";" " " _addresses "${ARG_NAMESPACE_ADDRESSES}")
    list(APPEND ARG_ENVIRONMENT "ORVEL_NAMESPACE_ADDRESSES=${_addresses}")
    if(ARG_NAMESPACE_HOSTS)
      list(APPEND ARG_ENVIRONMENT "ORVEL_NAMESPACE_HOSTS=${ARG_NAMESPACE_HOSTS}")
    endif()
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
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
