// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ClipboardComponent.h"

#include "app/AppFolders.h"
#include "editor/ClipboardLabelCellComponent.h"

juce::File getClipboardFolder()
{
    return getDocumentsFolder().getChildFile("Clipboard");
}

ClipboardComponent::ClipboardComponent() : nameEditor(std::make_unique<ClipboardLabelCellComponent>(*this)) {}
ClipboardComponent::~ClipboardComponent() = default;
void ClipboardComponent::addClip(juce::File) {}
juce::String ClipboardComponent::getSelectedClipFilename() const
{
    return {};
}
int ClipboardComponent::getSelectedClipUsage() const
{
    return 0;
}
const ClipboardClip* ClipboardComponent::getSelectedClip() const
{
    return nullptr;
}
juce::File ClipboardComponent::makeDragOutCopy() const
{
    return {};
}
int ClipboardComponent::getNumRows()
{
    return 0;
}
void ClipboardComponent::paintRowBackground(juce::Graphics&, int, int, int, bool) {}
void ClipboardComponent::paintCell(juce::Graphics&, int, int, int, int, bool) {}
void ClipboardComponent::cellClicked(int, int, const juce::MouseEvent&) {}
void ClipboardComponent::cellDoubleClicked(int, int, const juce::MouseEvent&) {}
juce::var ClipboardComponent::getDragSourceDescription(const juce::SparseSet<int>&)
{
    return "ClipboardItem";
}
void ClipboardComponent::paintOverChildren(juce::Graphics&) {}
bool ClipboardComponent::isInterestedInDragSource(const SourceDetails&)
{
    return false;
}
void ClipboardComponent::itemDragEnter(const SourceDetails&) {}
void ClipboardComponent::itemDragMove(const SourceDetails&) {}
void ClipboardComponent::itemDragExit(const SourceDetails&) {}
void ClipboardComponent::itemDropped(const SourceDetails&) {}
bool ClipboardComponent::isInterestedInFileDrag(const juce::StringArray&)
{
    return false;
}
void ClipboardComponent::fileDragEnter(const juce::StringArray&, int, int) {}
void ClipboardComponent::fileDragMove(const juce::StringArray&, int, int) {}
void ClipboardComponent::fileDragExit(const juce::StringArray&) {}
void ClipboardComponent::filesDropped(const juce::StringArray&, int, int) {}
void ClipboardComponent::deviceStateChanged() {}
void ClipboardComponent::effectsChanged() {}
void ClipboardComponent::reloadClips() {}
void ClipboardComponent::renameClip(int, int, const juce::String&) {}
void ClipboardComponent::deleteClip(int, int) {}
void ClipboardComponent::moveRow(int, int) {}
void ClipboardComponent::showRowMenu(int) {}
juce::Image ClipboardComponent::createIconStrip(const ClipboardClip&)
{
    return {};
}
void ClipboardComponent::loadDatabase() {}
bool ClipboardComponent::saveDatabase()
{
    return false;
}
void ClipboardComponent::appendItem(const juce::String&, int) {}
void ClipboardComponent::updateDropRow(int, int, bool) {}
void ClipboardComponent::setSelectedRow(int) {}
juce::File ClipboardComponent::clipFileOfRow(int) const
{
    return {};
}
void ClipboardComponent::showWriteFailure(const juce::String&) {}
