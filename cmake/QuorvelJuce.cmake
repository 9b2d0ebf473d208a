# SPDX-License-Identifier: GPL-3.0-or-later
# The framework's juce_gui_extra module is compiled from a patched copy in the build
# tree (cmake/patches/juce_gui_extra_linux_webview.patch says why). The copy is made
# afresh at every configure and must take the patch exactly; files that come out the
# same are not touched, so a configure recompiles nothing that did not change.
set(QUORVEL_JUCE_PATCH ${PROJECT_SOURCE_DIR}/cmake/patches/juce_gui_extra_linux_webview.patch)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUORVEL_JUCE_PATCH})
get_target_property(_juce_gui_extra_sources juce_gui_extra INTERFACE_SOURCES)
list(GET _juce_gui_extra_sources 0 _juce_gui_extra_cpp)
get_filename_component(_juce_gui_extra_dir ${_juce_gui_extra_cpp} DIRECTORY)
set(_stage ${CMAKE_BINARY_DIR}/juce_patched/stage)
set(_patched_parent ${CMAKE_BINARY_DIR}/juce_patched/modules)
file(REMOVE_RECURSE ${_stage})
file(COPY ${_juce_gui_extra_dir}/ DESTINATION ${_stage}/juce_gui_extra)
find_program(QUORVEL_PATCH_PROGRAM patch REQUIRED)
execute_process(
    COMMAND ${QUORVEL_PATCH_PROGRAM} --batch --forward --fuzz=0 --no-backup-if-mismatch -p1 -i ${QUORVEL_JUCE_PATCH}
    WORKING_DIRECTORY ${_stage}/juce_gui_extra
    RESULT_VARIABLE _patch_result OUTPUT_VARIABLE _patch_output ERROR_VARIABLE _patch_output)
file(GLOB_RECURSE _rejects ${_stage}/*.rej ${_stage}/*.orig)
if(NOT _patch_result EQUAL 0 OR _rejects)
    message(FATAL_ERROR "The web view patch does not apply to ${_juce_gui_extra_dir}:\n${_patch_output}")
endif()
file(GLOB_RECURSE _staged RELATIVE ${_stage} ${_stage}/*)
foreach(_file IN LISTS _staged)
    get_filename_component(_folder ${_patched_parent}/${_file} DIRECTORY)
    file(MAKE_DIRECTORY ${_folder})
    file(COPY_FILE ${_stage}/${_file} ${_patched_parent}/${_file} ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE_RECURSE ${_stage})
# The module's files include each other by relative paths, so the copy's source sees only
# the copy's files of the module; everyone else reads its (unchanged) headers from Debian.
set_property(TARGET juce_gui_extra PROPERTY INTERFACE_SOURCES ${_patched_parent}/juce_gui_extra/juce_gui_extra.cpp)

# JUCE's module targets carry their sources as INTERFACE sources, so they are linked
# PRIVATE into exactly one static library; everything else links that library.
add_library(quorvel_juce STATIC)
target_link_libraries(quorvel_juce
    PRIVATE
        juce::juce_core juce::juce_data_structures juce::juce_events juce::juce_graphics
        juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_devices
        juce::juce_audio_formats juce::juce_cryptography
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        juce::pkgconfig_JUCE_BROWSER_LINUX_DEPS
    PUBLIC
        juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
target_compile_definitions(quorvel_juce
    PUBLIC
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_CURL=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_WEB_BROWSER=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_ALSA=1
        JUCE_JACK=0)
# Consumers include <JuceHeader.h>-free module headers; expose the module folder.
get_target_property(_juce_core_inc juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(quorvel_juce SYSTEM PUBLIC ${_juce_core_inc})
