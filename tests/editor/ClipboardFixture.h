// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The clipboard list against the clip files and "Clips.db" in the test's temporary home,
// driven through its rows with mouse events and through the drag-and-drop callbacks the
// framework calls.

#include "ClipTunerPedal.h"
#include "app/QVDialogComponent.h"
#include "device/PatchClipFile.h"
#include "devicelink/UserFileWriter.h"
#include "editor/ClipboardComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace clipboardtest
{
inline juce::File folder()
{
    return getClipboardFolder();
}

/** A clip file with that name and one four-byte block per effect id. */
inline juce::File writeClip(const juce::File& file, const std::string& name,
                            std::vector<int32_t> ids = {0x01000010})
{
    ClipboardClip clip;
    clip.generationMask = 2;
    clip.modelMask = 1;
    clip.name = name;
    for (size_t i = 0; i < ids.size(); ++i)
        clip.blocks.emplace_back(4, true);
    clip.effectIds = std::move(ids);
    return writeClipFile(file, clip);
}

inline std::vector<juce::String> filenames(const ClipboardComponent& list)
{
    std::vector<juce::String> names;
    for (const auto& item : list.getRootTree())
        names.push_back(item["filename"].toString());
    return names;
}

/** The messages of the program's dialogs now open, oldest first. */
inline std::vector<juce::String> dialogMessages()
{
    std::vector<juce::String> messages;
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = modal->getNumModalComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(modal->getModalComponent(i)))
            if (auto* dialog = dynamic_cast<QVDialogComponent*>(window->getContentComponent()))
                messages.push_back(dialog->getMessage());
    return messages;
}

inline juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return data;
}

inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<int> position,
                                juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const auto p = position.toFloat();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, now, p, now, clicks, false);
}
} // namespace clipboardtest

class ClipboardTest : public ClipTunerTest
{
protected:
    void TearDown() override
    {
        UserFileWriter::setFaultForTesting(nullptr);
        ClipTunerTest::TearDown();
    }

    /** A list of the clips A, B, C and D (files "A.kpcd" ...), laid out like the page's. */
    std::unique_ptr<ClipboardComponent> makeListOfFour()
    {
        auto list = std::make_unique<ClipboardComponent>();
        layOut(*list);
        for (const char* name : {"A", "B", "C", "D"})
            list->addClip(clipboardtest::writeClip(
                clipboardtest::folder().getChildFile(juce::String(name) + ".kpcd"), name));
        return list;
    }

    static void layOut(ClipboardComponent& list)
    {
        list.setBounds(0, 0, 430, 500);
        list.updateContent();
    }

    /** A left click on a row's cell, through the row component as the framework does. */
    static void clickCell(ClipboardComponent& list, int row, int columnId,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto* rowComponent = list.getComponentForRowNumber(row);
        ASSERT_NE(rowComponent, nullptr) << "row " << row;
        const auto cell =
            list.getHeader().getColumnPosition(list.getHeader().getIndexOfColumnId(columnId, true));
        const juce::Point<int> at(cell.getCentreX(), ClipboardComponent::rowHeight / 2);
        rowComponent->mouseDown(clipboardtest::mouseAt(*rowComponent, at, mods));
        rowComponent->mouseUp(clipboardtest::mouseAt(*rowComponent, at, mods));
    }

    static void doubleClickCell(ClipboardComponent& list, int row, int columnId)
    {
        clickCell(list, row, columnId);
        auto* rowComponent = list.getComponentForRowNumber(row);
        const auto cell =
            list.getHeader().getColumnPosition(list.getHeader().getIndexOfColumnId(columnId, true));
        rowComponent->mouseDoubleClick(clipboardtest::mouseAt(*rowComponent, {cell.getCentreX(), 30},
                                                              juce::ModifierKeys::leftButtonModifier, 2));
    }

    /** A row dragged from `from` and dropped at insertion row `dropRow`. */
    static void dragRow(ClipboardComponent& list, int from, int dropRow)
    {
        clickCell(list, from, 2);
        const int y = ClipboardComponent::headerHeight + dropRow * ClipboardComponent::rowHeight - 20;
        juce::DragAndDropTarget::SourceDetails details("ClipboardItem", &list, {100, y});
        ASSERT_TRUE(list.isInterestedInDragSource(details));
        list.itemDragEnter(details);
        ASSERT_EQ(list.getDropRow(), dropRow);
        list.itemDropped(details);
    }
};
