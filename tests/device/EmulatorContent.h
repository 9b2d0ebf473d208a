// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The emulatable-model list of the emulator pedal on a local content server: each
// model's identity file, initial patches and picture, with the list pointing at them.

#include "online/ServerConnection.h"
#include "support/ContentServer.h"

#include <juce_core/juce_core.h>

#include <memory>

class EmulatorContent
{
public:
    ~EmulatorContent()
    {
        server.reset();
        if (content.exists())
            content.deleteRecursively();
    }

    /** Serves the content and points the server connection at it. */
    bool start()
    {
        content = juce::File::createTempFile("content");
        if (!content.getChildFile("HVB").createDirectory() ||
            !juce::File(QUORVEL_SOURCE_DIR "/tools/content/HVB").copyDirectoryTo(content.getChildFile("HVB")))
            return false;
        server = std::make_unique<ContentServer>(content.getFullPathName().toStdString());
        if (!server->start())
            return false;
        ServerConnection::getInstance().setServerAddresses(server->webRoot(), server->downloadBase());
        ServerConnection::getInstance().setRequestDeadline(30000);
        for (const juce::String name : {"QV-G9", "QV-G11", "QV-B11"})
        {
            // The list fetch copies each model's initial patches and picture as well.
            juce::ZipFile::Builder builder;
            builder.addEntry(new juce::MemoryInputStream("patches", 7, true), 9, name + "_AllPatch.bin",
                             juce::Time::getCurrentTime());
            juce::FileOutputStream out(content.getChildFile("HVB/" + name + "_AllPatch.zip"));
            builder.writeToStream(out, nullptr);
            content.getChildFile("HVB/" + name + ".jpg").replaceWithText("jpeg");
        }
        auto list = content.getChildFile("HVB/EmulatableModel7_1.lst");
        return list.replaceWithText(
            list.loadFileAsString().replace("http://127.0.0.1:8765/download/", server->downloadBase()));
    }

private:
    juce::File content;
    std::unique_ptr<ContentServer> server;
};
