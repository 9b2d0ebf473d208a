// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** Writes the settings file: 3000 ms after a change and whenever flushed, through the
    program's one writer of user files (UserFileWriter), in the framework's XML form of a
    properties file. The framework's own delayed save is switched off, as it would drop
    the result of a failed write.

    When a write fails, the settings stay in memory and the failure handler is called,
    once until a write succeeds again, so a read-only file or a full disk is told and
    not found out at the next start. Message thread only. */
class SettingsSaver : private juce::ChangeListener, private juce::Timer
{
public:
    /** The delay between a change and its save. */
    static constexpr int saveDelayMs = 3000;

    /** currentSettings gives the settings file object of the moment (null when none);
        it is asked again at each save, as the object may have been reopened. */
    explicit SettingsSaver(std::function<juce::PropertiesFile*()> currentSettings);
    ~SettingsSaver() override;

    /** Starts watching the settings for changes (again after they were reopened). */
    void watch(juce::PropertiesFile& settings);

    /** Writes a pending change now; true when nothing was pending or it was written. */
    bool saveNow(juce::PropertiesFile& settings);

    /** Called with the settings file when a write failed (see above); may be empty. */
    void setFailureHandler(std::function<void(const juce::File&)> handler);

    /** The user was already told that the settings cannot be saved (at start, of a folder
        that cannot be written): the next failures say nothing until a write succeeds. */
    void failureAlreadyTold();

    /** Writes the settings to their file atomically; false (nothing changed) on failure. */
    static bool write(juce::PropertiesFile& settings);

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    std::function<juce::PropertiesFile*()> currentSettings;
    std::function<void(const juce::File&)> onFailure;
    bool failureTold = false;

    JUCE_DECLARE_NON_COPYABLE(SettingsSaver)
};
