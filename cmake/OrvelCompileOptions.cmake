# What every target of ours compiles with. Each target links one of the two
# interface targets below; orvel_check_compile_options() at the end of the top
# list fails the configure step when a target links neither.
#
# orvel_compile_options: production code, the fuzz targets and the benchmarks.
#   Strings are built from text on purpose (QStringLiteral, QLatin1String,
#   fromUtf8), never by an implicit conversion that guesses the encoding; the
#   toolkit's keywords are spelled Q_SIGNALS, Q_SLOTS and Q_EMIT; nothing that
#   the declared Qt version deprecates is used.
# orvel_test_options: the tests, which are full of "..." literals: the same
#   without the three casting options.
#
# ORVEL_WERROR turns warnings into errors in our code only: the toolkit's
# headers come from imported targets and are system headers.
option(ORVEL_WERROR "Treat compiler warnings in our code as errors" OFF)

# The declared Qt version as QT_VERSION_CHECK gives it: 5.15 is 0x050F00.
string(REPLACE "." ";" _qt_version_parts ${ORVEL_QT_VERSION})
list(GET _qt_version_parts 0 _qt_major)
list(GET _qt_version_parts 1 _qt_minor)
math(EXPR _qt_version_hex "(${_qt_major} << 16) | (${_qt_minor} << 8)" OUTPUT_FORMAT HEXADECIMAL)

add_library(orvel_test_options INTERFACE)
target_compile_definitions(orvel_test_options INTERFACE
  QT_NO_KEYWORDS
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_BEFORE=${_qt_version_hex})
# The full -Wshadow: the toolkit's headers are system headers, so it reports
# our own code only.
target_compile_options(orvel_test_options INTERFACE -Wall -Wextra
  -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wsuggest-override -Wmissing-declarations)
# Clang spells two of them differently: its -Wmissing-declarations is another
# warning, g++'s is its -Wmissing-prototypes; its -Wshadow leaves out the
# parameters that shadow members, which -Wshadow-all holds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(orvel_test_options INTERFACE
    -Winconsistent-missing-override -Wmissing-prototypes -Wshadow-all)
endif()
if(ORVEL_WERROR)
  target_compile_options(orvel_test_options INTERFACE -Werror)
endif()

add_library(orvel_compile_options INTERFACE)
target_link_libraries(orvel_compile_options INTERFACE orvel_test_options)
target_compile_definitions(orvel_compile_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY)

# Fails the configure step when a target that compiles code links neither
# options target, directly: a target without them would quietly build with
# other rules.
function(orvel_check_compile_options dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(_type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(_links ${_target} LINK_LIBRARIES)
      if(NOT "orvel_compile_options" IN_LIST _links AND NOT "orvel_test_options" IN_LIST _links)
        message(FATAL_ERROR "${_target} (${dir}) links neither orvel_compile_options nor orvel_test_options")
      endif()
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_subdir IN LISTS _subdirs)
    orvel_check_compile_options(${_subdir})
  endforeach()
endfunction()
