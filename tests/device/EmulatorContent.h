// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The emulatable-model list of the emulator pedal on a local content server: each
// model's identity file, and the initial patches and picture that
// tools/make_emulation_fixtures.py makes, with the list pointing at them.

#include "online/ServerConnection.h"
#include "support/ContentServer.h"
#include "support/PumpUntil.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

class EmulatorContent
{
public:
    ~EmulatorContent()
    {
        if (started)
            ServerConnection::getInstance().setServerAddresses(previousWebRoot, previousDownloadBase);
    }

    /** Points the server connection at the content (until this object goes). The content
        and its server are made once a process and then shared: they only serve files, and
        a script and an interpreter started for every row would cost a loaded machine
        seconds a row. */
    bool start()
    {
        Shared& shared = Shared::get();
        if (!shared.ready && !shared.make())
            return false;
        previousWebRoot = ServerConnection::getInstance().getWebRoot();
        previousDownloadBase = ServerConnection::getInstance().getDownloadBase();
        started = true;
        ServerConnection::getInstance().setServerAddresses(shared.server->webRoot(),
                                                           shared.server->downloadBase());
        ServerConnection::getInstance().setRequestDeadline(30000);
        return true;
    }

private:
    /** The process's one content folder and server, removed at its exit. */
    struct Shared
    {
        static Shared& get()
        {
            static Shared shared;
            return shared;
        }

        ~Shared()
        {
            server.reset();
            std::error_code ignored;
            if (!folder.empty())
                std::filesystem::remove_all(folder, ignored);
        }

        /** The committed files, the server, then the generated ones with the list naming
            the server's address; false (and tried again by the next start) when a step
            failed. */
        bool make()
        {
            server.reset();
            std::error_code ignored;
            if (!folder.empty())
                std::filesystem::remove_all(folder, ignored);
            const juce::File content = juce::File::createTempFile("content");
            folder = content.getFullPathName().toStdString();
            if (!content.getChildFile("HVB").createDirectory() ||
                !juce::File(QUORVEL_SOURCE_DIR "/tools/content/HVB")
                     .copyDirectoryTo(content.getChildFile("HVB")))
                return false;
            server = std::make_unique<ContentServer>(folder);
            if (!server->start())
                return false;
            juce::ChildProcess script;
            const juce::StringArray command{pythonInterpreter(),
                                            QUORVEL_SOURCE_DIR "/tools/make_emulation_fixtures.py",
                                            "--out",
                                            content.getFullPathName(),
                                            "--base",
                                            juce::String(server->downloadBase())};
            ready = script.start(command, juce::ChildProcess::wantStdErr) &&
                    script.waitForProcessToFinish(hangGuardMs) && script.getExitCode() == 0;
            return ready;
        }

        std::string folder;
        std::unique_ptr<ContentServer> server;
        bool ready = false;
    };

    bool started = false;
    std::string previousWebRoot;
    std::string previousDownloadBase;
};
