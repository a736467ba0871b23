# The Windows sides of the platform and desktop layers, tested under Wine: a project of its own
# (this folder's CMakeLists.txt), built with mingw-w64, whose executables run as the tests wine_*.
# Without mingw-w64 nothing is built and the tests skip, saying so; so they do without Wine or
# Xvfb.
include(ExternalProject)

set(WINE_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(WINE_TESTS_BUILD_DIR ${CMAKE_BINARY_DIR}/wine)
find_program(MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(MINGW_CXX)
  ExternalProject_Add(windows_tests
    SOURCE_DIR ${WINE_TESTS_DIR}
    BINARY_DIR ${WINE_TESTS_BUILD_DIR}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
else()
  message(STATUS "x86_64-w64-mingw32-g++-posix not found: the Windows tests (wine_*) will skip")
endif()

set(WINE_TESTS_RUN ${WINE_TESTS_DIR}/run_wine_test)
set(WINE_TESTS_STATE ${WINE_TESTS_BUILD_DIR}/prefix-dir)
add_test(NAME wine_prefix_setup COMMAND ${WINE_TESTS_RUN} setup ${WINE_TESTS_STATE})
add_test(NAME wine_prefix_cleanup COMMAND ${WINE_TESTS_RUN} cleanup ${WINE_TESTS_STATE})
set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine_prefix SKIP_RETURN_CODE 77)
set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix)

# add_wine_test(NAME EXE exe [DISPLAY] [ARGS args...]): exe of the Windows project under Wine,
# with DISPLAY on a virtual X display.
function(add_wine_test name)
  cmake_parse_arguments(PARSE_ARGV 1 wine "DISPLAY" "EXE" "ARGS")
  set(display)
  if(wine_DISPLAY)
    set(display --display)
  endif()
  add_test(NAME ${name} COMMAND ${WINE_TESTS_RUN} run ${WINE_TESTS_STATE} ${display}
    ${WINE_TESTS_BUILD_DIR}/${wine_EXE}.exe ${wine_ARGS})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix RESOURCE_LOCK wine_prefix
    SKIP_RETURN_CODE 77 TIMEOUT 300)
endfunction()

add_wine_test(wine_section EXE test_native_section)
add_wine_test(wine_sockets EXE test_sockets)
add_wine_test(wine_deadline_timer EXE test_deadline_timer)
add_wine_test(wine_message_box_headless EXE test_error_box ARGS --gtest_filter=ErrorBoxHeadless.*)
add_wine_test(wine_message_box_desktop EXE test_error_box DISPLAY ARGS --gtest_filter=ErrorBoxDesktop.*)
add_wine_test(wine_notify_icon EXE test_notify_icon DISPLAY)
