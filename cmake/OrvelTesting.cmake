# orvel_add_qtest(<name> SOURCES <files...> LIBRARIES <targets...> [ENVIRONMENT <VAR=value...>])
#
# One QtTest executable registered with CTest. Every test runs on the offscreen platform, so
# widget tests need no display. Under a sanitizer it gets the options of OrvelSanitizers.cmake;
# its own ENVIRONMENT comes last and wins.
function(orvel_add_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBRARIES})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ORVEL_SANITIZER_ENVIRONMENT};${ARG_ENVIRONMENT}"
    TIMEOUT 300)
endfunction()
