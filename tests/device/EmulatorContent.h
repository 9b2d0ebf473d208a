// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The emulatable-model list of the emulator pedal on a local content server: each
// model's identity file, and the initial patches and picture that
// tools/make_emulation_fixtures.py makes, with the list pointing at them.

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
        // The list fetch copies each model's initial patches and picture as well.
        juce::ChildProcess script;
        const juce::StringArray command{"python3", QUORVEL_SOURCE_DIR "/tools/make_emulation_fixtures.py",
                                        "--out",   content.getFullPathName(),
                                        "--base",  juce::String(server->downloadBase())};
        return script.start(command, juce::ChildProcess::wantStdErr) &&
               script.waitForProcessToFinish(60000) && script.getExitCode() == 0;
    }

private:
    juce::File content;
    std::unique_ptr<ContentServer> server;
};
