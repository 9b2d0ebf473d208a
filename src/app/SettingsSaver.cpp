// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SettingsSaver.h"

#include "devicelink/Timing.h"
#include "devicelink/UserFileWriter.h"

// Gathers bursts of changes into one write. Each change message restarts the timer, whose callback
// asks currentSettings for the object in use and passes it to saveNow, which can also be called
// directly. saveNow and failureAlreadyTold share failureTold, which only a successful write
// clears.
SettingsSaver::SettingsSaver(std::function<juce::PropertiesFile*()> settingsOfTheMoment)
    : currentSettings(std::move(settingsOfTheMoment))
{
}

SettingsSaver::~SettingsSaver()
{
    stopTimer();
}

void SettingsSaver::watch(juce::PropertiesFile& settings)
{
    // Adding twice keeps one registration.
    settings.addChangeListener(this);
}

bool SettingsSaver::saveNow(juce::PropertiesFile& settings)
{
    stopTimer();
    if (!settings.needsToBeSaved())
        return true;
    if (write(settings))
    {
        failureTold = false;
        return true;
    }
    if (!failureTold && onFailure)
    {
        // Set before the call, so a save made from inside the handler cannot report the same
        // failure again.
        failureTold = true;
        onFailure(settings.getFile());
    }
    // The timer is not restarted here: the next attempt needs another change or a direct call.
    return false;
}

void SettingsSaver::setFailureHandler(std::function<void(const juce::File&)> handler)
{
    onFailure = std::move(handler);
}

void SettingsSaver::failureAlreadyTold()
{
    failureTold = true;
}

bool SettingsSaver::write(juce::PropertiesFile& settings)
{
    // Held until the unsaved flag is cleared, so a change from another thread cannot fall in
    // between and be marked as saved.
    const juce::ScopedLock guard(settings.getLock());
    // The same document the framework writes, so files of either stay readable by both.
    juce::XmlElement doc("PROPERTIES");
    const auto& values = settings.getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = doc.createNewChildElement("VALUE");
        entry->setAttribute("name", values.getAllKeys()[i]);
        // A value that parses as XML is nested as an element; plain text such as "1" goes into the
        // attribute.
        if (auto child = juce::parseXML(values.getAllValues()[i]))
            entry->addChildElement(child.release());
        else
            entry->setAttribute("val", values.getAllValues()[i]);
    }
    if (!UserFileWriter::writeText(settings.getFile(), doc.toString()))
        return false;
    settings.setNeedsToBeSaved(false);
    return true;
}

void SettingsSaver::changeListenerCallback(juce::ChangeBroadcaster*)
{
    startTimer(quorvel::scaledMs(saveDelayMs));
}

void SettingsSaver::timerCallback()
{
    // A juce::Timer repeats until stopped, so this makes it fire once per burst.
    stopTimer();
    if (auto* settings = currentSettings ? currentSettings() : nullptr)
        saveNow(*settings);
}
