// SPDX-License-Identifier: GPL-3.0-or-later
// Every test binary runs with a message manager and inside a temporary home folder, so
// settings, caches and documents never touch the real user's files.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return 2;
    const std::filesystem::path home(pattern);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_directories(home / "Documents");

    // With an application factory set, the framework treats the process as an
    // application and installs its X error handlers, so a window opened under Xvfb does
    // not end the test binary.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
