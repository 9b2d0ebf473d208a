// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The page container and its bar against the simulated pedal over the loopback ports and
// the content server on 127.0.0.1. ctest runs each test in a process of its own; run
// together in one, each test still starts clean: the window's close stops the one device
// and server connection, and the fixture readies the device for the next start.

#include "app/AppProperties.h"
#include "app/MainContentComponent.h"
#include "app/QVPage.h"
#include "device/QV.h"
#include "devicelink/DebugLog.h"
#include "online/EffectModuleList.h"
#include "online/ServerConnection.h"
#include "simpedal/SimulatedPedal.h"
#include "support/ContentServer.h"
#include "support/DeviceNotifications.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using quorvel::simpedal::SimulatedPedal;

/** The settings object as the application sets it up. */
inline juce::PropertiesFile& appSettings()
{
    static const bool configured = []
    {
        configureAppProperties();
        return true;
    }();
    (void)configured;
    return *getAppProperties().getUserSettings();
}

/** Whether the device stored the state after the mark of its state history: a state
    may last a millisecond, so whoever asks afterwards reads the record. */
inline bool storedSince(uint64_t mark, int state)
{
    const auto states = QV::getInstance().getStateHistory().since(mark);
    return std::find(states.begin(), states.end(), state) != states.end();
}

inline void pumpFor(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

/** A page that records what the container asks of it. */
struct RecordingPage : QVPage
{
    std::atomic<int> reselected{0}, selected{0}, cleared{0};
    void reselectEditingPatchRow() override
    {
        ++reselected;
        events.push_back("reselect");
    }
    void selectEditingPatchRow() override
    {
        ++selected;
        events.push_back("select");
    }
    void clearEditingPatchRow() override { ++cleared; }
    /** Whether the page shows its busy state now, and how often it was asked to. */
    bool preparing = false;
    int preparingShown = 0;
    void showPreparing(bool on) override
    {
        preparing = on;
        preparingShown += on ? 1 : 0;
        events.push_back(on ? "busy" : "idle");
    }
    /** What the container asked, in order (message thread): "busy", "idle", "select",
        "reselect". */
    std::vector<std::string> events;
};

/** Content served for the model and firmware a test wants. */
struct ServedContent
{
    std::string firmwareVersion = "2.10"; ///< listed for the guitar pedal
    bool firmwareUpdate = false;
    std::string appVersion = "7.2.0.124";
};

class ContainerTest : public ::testing::Test
{
protected:
    static constexpr const char* portName = "Unknown-test MIDI";

    void SetUp() override
    {
        // Before the device exists: its port manager takes the loopback ports.
        setenv("QUORVEL_SIMULATED_PEDAL", "1", 1);
        if (std::getenv("QV_TEST_LOG") != nullptr)
            quorvel::setDebugLogSink([](const std::string& line)
                                     { std::fprintf(stderr, "LOG %s\n", line.c_str()); });
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("container-content-" + juce::Uuid().toString());
        ASSERT_TRUE(root.createDirectory());
        server = std::make_unique<ContentServer>(root.getFullPathName().toStdString());
        ASSERT_TRUE(server->start());
        ServerConnection::getInstance().setServerAddresses(server->webRoot(), server->downloadBase());
    }

    void TearDown() override
    {
        content.reset();
        if (pedal)
            pedal->vanishPorts();
        // A new run of the program: an update that failed here is offered again, and the
        // device, stopped with the window, starts again with the next one.
        device().prepareNewStartForTesting();
        EffectModuleList::getInstance().forgetModelsForTesting(); // they name this test's server
        // What this test left open or set is not there for the next one.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        appSettings().clear();
        server.reset();
        root.deleteRecursively();
    }

    static QV& device() { return QV::getInstance(); }

    void write(const std::string& path, const std::string& text)
    {
        const auto file = root.getChildFile(juce::String(path));
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(file.replaceWithText(juce::String(text)));
    }

    /** The lists of one guitar model without effect modules. */
    void serve(const ServedContent& served)
    {
        const std::string base = server->downloadBase();
        write("AppVersion.lst",
              "{\"apps\":[{\"appName\":\"Brenvick\",\"appVersionMac\":\"1\",\"appVersionWin\":\"" +
                  served.appVersion + "\"}]}");
        write("ModelVersion7_2.lst",
              "{\"models\":[{\"modelId\":\"6E001A00\",\"modelVersion\":\"" + served.firmwareVersion +
                  "\",\"update\":" + (served.firmwareUpdate ? "true" : "false") + "}]}");
        write("QuorvelMIDIPortName7.json", "[\"Unknown-test\"]");
        write("AllKDL7_2.lst",
              "{\"kdl_url\":\"" + base +
                  "KDLF7_2/\",\"models\":[{\"modelId\":\"6E001A00\",\"modelName\":\"QV-G11\","
                  "\"jpegImage\":\"" +
                  base + "images/QV-G11.jpg\",\"editor\":true,\"patch\":true,\"effects\":[]}]}");
        const auto news = juce::File(QUORVEL_SOURCE_DIR).getChildFile("tools/content/news");
        for (const char* name : {"QV3Newsnav_e.txt", "QV3Newsnav_j.txt"})
        {
            root.getChildFile("news").createDirectory();
            news.getChildFile(name).copyFileTo(root.getChildFile("news").getChildFile(name));
        }
    }

    void attachPedal(SimulatedPedal::Config config)
    {
        pedal = std::make_shared<SimulatedPedal>(config);
        ASSERT_TRUE(pedal->attachToLoopback(portName, portName));
    }

    /** The container with recording pages; the server connection starts inside. */
    void makeContainer()
    {
        content = std::make_unique<MainContentComponent>(
            [this]
            {
                QVPageSet pages;
                auto editor = std::make_unique<RecordingPage>();
                editorPage = editor.get();
                pages.editorPage = std::move(editor);
                return pages;
            });
    }

    /** The guitar pedal connected the way the program connects it. */
    void connectGuitarPedal(const ServedContent& served = {})
    {
        serve(served);
        attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
        makeContainer();
        ASSERT_TRUE(pumpUntil([] { return device().isConnected(); })) << device().getLastError();
        ASSERT_TRUE(settleDeviceNotifications()); // the connect's notifications reach the components
    }

    juce::File root;
    std::unique_ptr<ContentServer> server;
    std::shared_ptr<SimulatedPedal> pedal;
    std::unique_ptr<MainContentComponent> content;
    RecordingPage* editorPage = nullptr;
};
