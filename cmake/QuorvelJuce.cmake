# SPDX-License-Identifier: GPL-3.0-or-later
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
