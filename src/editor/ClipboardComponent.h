// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Stand-in for the clipboard until it arrives. */
inline juce::File getClipboardFolder()
{
    return getDocumentsFolder().getChildFile("Clipboard");
}

class ClipboardComponent : public juce::Component
{
public:
    void addClip(const juce::File& file) { files.add(file); }
    juce::String getSelectedClipFilename() const
    {
        return selectedRow >= 0 && selectedRow < files.size() ? files[selectedRow].getFileName()
                                                              : juce::String();
    }
    int getNumRows() { return files.size(); }

    int selectedRow = -1;
    float patchLoad = 0.0f;

private:
    juce::Array<juce::File> files;
};
