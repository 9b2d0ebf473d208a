// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A connected device against the simulated pedal, with every notification recorded and
// helpers to build the messages the pedal sends on its own.

#include "QVTestFixture.h"

#include "simpedal/PedalPatchBuilder.h"
#include "simpedal/PedalWireCoding.h"

#include <algorithm>
#include <string>
#include <vector>

/** Every notification of the device, in arrival order, as short texts. */
struct AllEventsDelegate : RecordingDelegate
{
    void deviceStateChanged() override { add("state"); }
    void effectsUpdated(std::vector<EffectUpdateInfo> updated) override
    {
        add("updated:" + std::to_string(updated.size()));
    }
    void editingPatchChanged() override { add("editing"); }
    void impulseResponsesChanged() override { add("ir"); }
    void displayParamsChanged(int) override { add("display"); }
    void deviceDataChanged(int what) override { add("data:" + std::to_string(what)); }
    void patchListChanged() override { add("list"); }
    void aboutToLeaveEditingPatch() override { add("leave"); }
    void hardwareUiLockChanged(int state) override { add("ui:" + std::to_string(state)); }
    void rhythmLooperInfoReceived() override { add("looper"); }
    void firmwareUpdateProgress(int stage, float) override { add("firmware:" + std::to_string(stage)); }

    /** Events that start with prefix. */
    int countPrefix(const std::string& prefix)
    {
        std::lock_guard<std::mutex> guard(lock);
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
    size_t size()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events.size();
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
};

class DeviceBehaviourTest : public QVPedalTest
{
protected:
    void SetUp() override
    {
        QVPedalTest::SetUp();
        device().addListener(&events);
    }

    void TearDown() override
    {
        device().removeListener(&events);
        QVPedalTest::TearDown();
    }

    /** Connects a pedal of this description through the whole sequence. */
    void connect(const SimulatedPedal::Config& description, const std::function<void()>& prepare = {})
    {
        config = description;
        attachPedal(config);
        if (prepare)
            prepare();
        listFirmware(config.modelId, config.firmwareVersion, false);
        ASSERT_EQ(connectDirectly(), 1) << device().getLastError();
        // What the port-change thread does with a successful sequence.
        device().setState(DeviceState::Connected);
        waitForQuietPedal();
    }

    void connect(SimulatedPedal::Model model = SimulatedPedal::Model::guitar)
    {
        connect(SimulatedPedal::presetConfig(model));
    }

    /** Selects a patch for editing the way the editor does. */
    void edit(int number)
    {
        device().selectEditingPatch(number, false, false);
        ASSERT_EQ(device().editingPatchIndex, number);
        waitForQuietPedal();
    }

    /** Runs a request behind everything queued so far; afterwards all of it has gone out. */
    void drainQueue()
    {
        CommandRequest request;
        request.commandId = 0x6411; // "FX Product Info"
        device().executeAndWait(request);
        pedal->waitUntilIdle();
    }

    bool waitFor(const std::string& event, int count = 1, int timeoutMs = 5000)
    {
        return pumpUntil([&] { return events.count(event) >= count; }, timeoutMs);
    }

    /** Reverts, whatever patch they name: the snapshot a revert hands over may already
        be the next patch's by the time a listener reads it. */
    int reverts() { return events.countPrefix("reverted:"); }
    bool waitForReverts(int count, int timeoutMs = 5000)
    {
        return pumpUntil([&] { return reverts() >= count; }, timeoutMs);
    }

    /** Lets detached follow-up work of the device run out. */
    static void settle(int ms = 300)
    {
        pumpUntil([] { return false; }, ms);
    }

    /** Received messages whose body (after F0) starts with prefix, in order. */
    std::vector<std::vector<uint8_t>> received(const std::vector<uint8_t>& prefix) const
    {
        std::vector<std::vector<uint8_t>> found;
        for (const auto& message : pedal->getReceivedMessages())
            if (message.bytes.size() > prefix.size() &&
                std::equal(prefix.begin(), prefix.end(), message.bytes.begin() + 1))
                found.push_back(message.bytes);
        return found;
    }

    /** Index of the first received message that starts with prefix, at or after from. */
    int indexOfReceived(const std::vector<uint8_t>& prefix, size_t from = 0) const
    {
        const auto messages = pedal->getReceivedMessages();
        for (size_t i = from; i < messages.size(); ++i)
        {
            const auto& bytes = messages[i].bytes;
            if (bytes.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin() + 1))
                return static_cast<int>(i);
        }
        return -1;
    }

    /** A parameter message as the pedal sends it (the newer or the older form). */
    static std::vector<uint8_t> parameterMessage(bool newerProtocol, uint8_t origin, uint8_t unit,
                                                 uint8_t param, uint32_t value)
    {
        std::vector<uint8_t> m{0xF0,   0x7D, 0x00,
                               0x6E,   0x64, static_cast<uint8_t>(newerProtocol ? 0x20 : 0x03),
                               origin, unit, param};
        quorvel::simpedal::appendUInt32L7(m, value);
        m.push_back(0xF7);
        return m;
    }

    /** The pedal's edit-buffer dump with its flag. */
    std::vector<uint8_t> editBufferMessage(uint8_t flag, std::vector<uint8_t> data) const
    {
        data.resize(config.patchDataSize, 0);
        std::vector<uint8_t> m{0xF0, 0x7D, 0x00, 0x6E, 0x64, 0x12, flag};
        quorvel::simpedal::appendUInt16L7(m, config.patchDataSize);
        const auto packed = quorvel::simpedal::pack7(data);
        m.insert(m.end(), packed.begin(), packed.end());
        quorvel::simpedal::appendUInt32L7(m, quorvel::simpedal::pedalCrc32(data));
        m.push_back(0xF7);
        return m;
    }

    /** Patch data with effects at the given positions (0: empty, 1: second half). */
    std::vector<uint8_t> patchWith(const std::string& name, const std::vector<uint32_t>& ids,
                                   const std::vector<std::pair<size_t, uint32_t>>& patchParams = {}) const
    {
        quorvel::simpedal::PedalPatchContents contents;
        contents.name = name;
        contents.englishComment = contents.japaneseComment = "about " + name;
        contents.generationMask = config.isNewerGeneration() ? 2 : 1;
        contents.modelMask = config.patchModelMask;
        contents.positions.resize(config.maxPositions);
        for (size_t p = 0; p < ids.size() && p < contents.positions.size(); ++p)
            contents.positions[p].effectId = ids[p];
        for (const auto& [k, value] : patchParams)
            contents.patchParams[k] = value;
        auto data = quorvel::simpedal::buildPedalPatchData(contents);
        data.resize(config.patchDataSize, 0);
        return data;
    }

    SimulatedPedal::Config config;
    AllEventsDelegate events;
};
