// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVPage.h"

#include <functional>
#include <memory>

/** The pages the main content shows, built by the program's entry (which knows the
    editor and library pages) and handed to the container, which owns them from then on.
    A missing page is replaced by an empty one. */
struct QVPageSet
{
    std::unique_ptr<QVPage> effectPage;
    std::unique_ptr<QVPage> patchPage;
    std::unique_ptr<QVPage> editorPage;
    std::unique_ptr<QVPage> newsPage;
    std::unique_ptr<QVPage> irPage;

    /** The application-wide undo manager that "Undo" works on; none: "Undo" stays off. */
    juce::UndoManager* undoManager = nullptr;
    /** How "Undo" undoes (the library's manager keeps a step that could not be undone);
        none: undoManager's own undo. */
    std::function<void()> undo;

    /** Makes the content of the "Device Settings" dialog; none: the command does nothing. */
    std::function<std::unique_ptr<juce::Component>()> makeDeviceSettings;
};

/** Builds the pages; called once, inside the container's constructor, after the
    navigation bar exists (which brings the device and the server connection up). */
using QVPageFactory = std::function<QVPageSet()>;
