// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library pages against the simulated pedal over the loopback MIDI ports, in the
// test's temporary home. Each test runs in a process of its own (ctest), so a test may
// connect and disconnect the one device freely.

#include "app/AppFolders.h"
#include "app/QVDialogComponent.h"
#include "device/QV.h"
#include "devicelink/UserFileWriter.h"
#include "library/ApplicationUndoManager.h"
#include "library/PatchPoolComponent.h"
#include "library/PatchPoolFiles.h"
#include "library/PatchWriteQueue.h"
#include "online/ServerConnection.h"
#include "simpedal/SimulatedPedal.h"
#include "support/DeviceNotifications.h"
#include "support/OpenDialogs.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using quorvel::simpedal::SimulatedPedal;

/** A small wave file of this name (".wav" added), filled with fill, in the temporary
    folder's folderName: a source outside the pools. */
inline juce::String makeSourceWave(const juce::String& folderName, const juce::String& name, uint8_t fill)
{
    auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(folderName);
    folder.createDirectory();
    auto file = folder.getChildFile(name + ".wav");
    // Mono 16-bit PCM at 48 kHz: a "fmt " chunk and 64 bytes of samples.
    juce::MemoryOutputStream data;
    data.write("RIFF", 4);
    data.writeInt(4 + 24 + 8 + 64);
    data.write("WAVEfmt ", 8);
    data.writeInt(16);
    data.writeShort(1);
    data.writeShort(1);
    data.writeInt(48000);
    data.writeInt(96000);
    data.writeShort(2);
    data.writeShort(16);
    data.write("data", 4);
    data.writeInt(64);
    data.writeRepeatedByte(fill, 64);
    EXPECT_TRUE(file.replaceWithData(data.getData(), data.getDataSize()));
    return file.getFullPathName();
}

class LibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("QUORVEL_SIMULATED_PEDAL", "1", 1);
        getDocumentsFolder().deleteRecursively();
        getLegacyPatchPoolPath().deleteRecursively();
    }

    void TearDown() override
    {
        UserFileWriter::setFaultForTesting(nullptr);
        setPoolFileReadObserverForTesting(nullptr);
        setPoolFileMoveFaultForTesting(nullptr);
        PatchWriteQueue::getInstance().waitUntilIdle();
        if (device().getState() == DeviceState::Connected)
            device().disconnect();
        if (pedal)
            pedal->vanishPorts();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(50);
    }

    static QV& device() { return QV::getInstance(); }

    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    /** Waits until the pool's file work has ended and its results are in the tree. */
    static bool settle(PatchPoolComponent& pool)
    {
        return pumpUntil([&pool] { return !pool.isBusy(); });
    }

    /** The texts of the program's dialogs now open, in the order they were opened. */
    static juce::StringArray noticesShown()
    {
        juce::StringArray texts;
        for (auto* window : openDialogWindows())
            if (auto* dialog = dynamic_cast<QVDialogComponent*>(window->getContentComponent()))
                texts.add(dialog->getMessage());
        return texts;
    }

    /** How many open dialogs contain the text. */
    static int noticesContaining(const juce::String& text)
    {
        int n = 0;
        for (const auto& notice : noticesShown())
            if (notice.contains(text))
                ++n;
        return n;
    }

    /** Closes every dialog that is open. */
    static void closeNotices()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(20);
    }

    /** Puts pedal on the loopback ports and connects the device to it on this thread. */
    void attachAndConnect(int timeoutMs = 60000)
    {
        ASSERT_TRUE(pedal->attachToLoopback("Unknown-test MIDI In", "Unknown-test MIDI Out"));
        ServerConnection::getInstance().parseModelVersionList(
            juce::String(
                "{\"models\":[{\"modelId\":\"6E001A00\",\"modelVersion\":\"1.00\",\"update\":false}]}"),
            false);
        device().start();
        ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, timeoutMs))
            << "state " << device().getState() << ", last error " << device().getLastError();
    }

    /** A guitar pedal with its 100 patches, connected on this thread. */
    void connectPedal()
    {
        pedal = std::make_shared<SimulatedPedal>(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
        ASSERT_NO_FATAL_FAILURE(attachAndConnect());
        ASSERT_EQ(patchCount(), pedal->getConfig().patchCount);
        ASSERT_TRUE(settleDeviceNotifications());
    }

    static int patchCount()
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        return static_cast<int>(device().patches.size());
    }

    /** Every patch slot of the pedal, as the pedal holds it. */
    std::vector<std::vector<uint8_t>> pedalSlots() const
    {
        std::vector<std::vector<uint8_t>> slots;
        for (int i = 0; i < pedal->getConfig().patchCount; ++i)
            slots.push_back(pedal->getPatchSlot(i));
        return slots;
    }

    /** Waits until the pedal holds exactly these slots (writes are queued). */
    bool waitForSlots(const std::vector<std::vector<uint8_t>>& expected, int timeoutMs = 60000)
    {
        return pumpUntil([&] { return PatchWriteQueue::getInstance().isIdle() && pedalSlots() == expected; },
                         timeoutMs);
    }

    /** The device's patch at index, copied under its lock. */
    static PatchRecord devicePatch(int index)
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        return device().patches.at(static_cast<size_t>(index));
    }

    /** ".kptc" files of the pedal's first patches, in a folder of their own. */
    static juce::StringArray writePatchFiles(const juce::File& folder, int count, int firstPatch = 0)
    {
        juce::StringArray files;
        for (int i = 0; i < count; ++i)
        {
            auto patch = devicePatch(firstPatch + i);
            files.add(writePatchFile(patch, folder, false, juce::String(i + 1) + " - ").getFullPathName());
        }
        return files;
    }

    std::shared_ptr<SimulatedPedal> pedal;
};
