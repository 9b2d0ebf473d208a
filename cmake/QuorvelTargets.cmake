# SPDX-License-Identifier: GPL-3.0-or-later
# Nearly every file includes the framework's headers, which take far longer to parse than
# the file itself; they are parsed once into a precompiled header that the libraries and
# programs reuse. Its owner carries nothing but the framework's settings, so every user
# compiles with the same ones (plus its own).
add_library(quorvel_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
target_link_libraries(quorvel_pch PRIVATE quorvel_juce)
target_precompile_headers(quorvel_pch PRIVATE <juce_gui_extra/juce_gui_extra.h>)

# Each subsystem folder is one static library made of every .cpp in it, so new
# files need no CMake edits.
function(quorvel_subsystem name)
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT _src)
        set(_src ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(quorvel_${name} STATIC ${_src})
    target_include_directories(quorvel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quorvel_${name} PUBLIC ${ARGN} quorvel_juce ZLIB::ZLIB Threads::Threads)
    target_precompile_headers(quorvel_${name} REUSE_FROM quorvel_pch)
endfunction()

# One test binary per subsystem: every .cpp in the tests folder. FILTER, when given, is the
# gtest filter of the tests that ctest lists one by one; the others are registered by the
# folder itself (a table of rows that runs as one sharded entry).
function(quorvel_test_suite name)
    cmake_parse_arguments(_suite "" "FILTER" "" ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT _src)
        return()
    endif()
    add_executable(test_${name} ${_src})
    target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
    target_link_libraries(test_${name} PRIVATE ${_suite_UNPARSED_ARGUMENTS} quorvel_testsupport GTest::gtest GTest::gmock)
    target_precompile_headers(test_${name} REUSE_FROM quorvel_test_pch)
    set(_filter "*")
    if(_suite_FILTER)
        set(_filter "${_suite_FILTER}")
    endif()
    # The test names are gtest's, case names included (see a suite's name generator);
    # without NO_PRETTY_VALUES ctest would append gtest's printout of each case to them.
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "${_filter}"
        PROPERTIES ENVIRONMENT "QUORVEL_TEST_TIMING=fast;no_proxy=127.0.0.1;NO_PROXY=127.0.0.1")
endfunction()
