// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The chain overview and the effect picker against the simulated guitar pedal over the
// loopback ports, with the content server's effect modules known to the program, so the
// pedal's effects have their names, categories, icons and loads. Components sit in a
// window of their own on the virtual screen and get their mouse and keys through its
// peer, as a user's would arrive.

#include "device/DeviceBehaviourFixture.h"
#include "online/DownloadTestSupport.h"
#include "online/EffectModuleList.h"
#include "support/ContentServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

using quorvel::simpedal::PedalPatchContents;

/** Ids of the modules the content fixtures list for the guitar pedal. */
namespace chain
{
constexpr uint32_t comp = 0x01000010, drive = 0x02000020, hall = 0x0B000030, chorus = 0x05000040,
                   phaser = 0x07000050, delay = 0x08000060, flanger = 0x09000070;
constexpr uint32_t guitarModel = 0x6E001A00;
} // namespace chain

/** Mouse and keys as a user's arrive: through the peer of a top-level window. */
class PeerInput
{
public:
    explicit PeerInput(juce::Component& topLevel) : top(topLevel) {}

    /** Mouse events at points of `in` (its own coordinates). */
    void move(juce::Component& in, juce::Point<int> at) { send(in, at, {}); }
    void press(juce::Component& in, juce::Point<int> at)
    {
        send(in, at, {});
        send(in, at, juce::ModifierKeys::leftButtonModifier);
    }
    void drag(juce::Component& in, juce::Point<int> at)
    {
        send(in, at, juce::ModifierKeys::leftButtonModifier);
    }
    void release(juce::Component& in, juce::Point<int> at) { send(in, at, {}); }
    void click(juce::Component& in, juce::Point<int> at)
    {
        press(in, at);
        release(in, at);
        // Two clicks in a row would count as a double click.
        time += 1000;
    }
    void key(int keyCode) { top.getPeer()->handleKeyPress(juce::KeyPress(keyCode)); }

private:
    void send(juce::Component& in, juce::Point<int> at, juce::ModifierKeys mods)
    {
        using Source = juce::MouseInputSource;
        time += 20;
        const auto inPeer = top.getLocalPoint(&in, at).toFloat();
        top.getPeer()->handleMouseEvent(Source::InputSourceType::mouse, inPeer, mods, Source::defaultPressure,
                                        Source::defaultOrientation, time);
    }

    juce::Component& top;
    juce::int64 time = juce::Time::currentTimeMillis();
};

/** A top-level window of its own holding one component. */
class PeerWindow : public PeerInput
{
public:
    PeerWindow(juce::Component& content, juce::Rectangle<int> contentBounds, int width = 800,
               int height = 400)
        : PeerInput(holder)
    {
        holder.setBounds(40, 40, width, height);
        holder.addAndMakeVisible(content);
        content.setBounds(contentBounds);
        holder.addToDesktop(0);
        holder.setVisible(true);
    }

    ~PeerWindow() { holder.removeFromDesktop(); }

private:
    juce::Component holder;
};

class EditorChainTest : public DeviceBehaviourTest
{
protected:
    void SetUp() override
    {
        DeviceBehaviourTest::SetUp();
        root = juce::File::createTempFile("served");
        ASSERT_TRUE(root.createDirectory());
        server = std::make_unique<ContentServer>(root.getFullPathName().toStdString());
        ASSERT_TRUE(server->start());
        ServerConnection::getInstance().setServerAddresses(server->webRoot(), server->downloadBase());
        ASSERT_TRUE(makeModuleFixtures(root, server->downloadBase()));
        EffectModuleList::getInstance().parseKdlList(root.getChildFile("AllKDL7_2.lst").loadFileAsString());
        auto* guitar = EffectModuleList::getInstance().findKdlModelById(chain::guitarModel);
        ASSERT_NE(guitar, nullptr);
        ASSERT_TRUE(downloads::waitUntil(
            [guitar]
            {
                for (auto* r : guitar->effects)
                    if (r->loadState.load() < EffectRecord::loaded)
                        return false;
                return true;
            }));
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; },
                  5000);
        DeviceBehaviourTest::TearDown();
        server.reset();
        root.deleteRecursively();
    }

    /** The content server's module archives and list, with the modules' own names. */
    static bool makeModuleFixtures(const juce::File& out, const std::string& base)
    {
        juce::StringArray args{pythonInterpreter(),
                               QUORVEL_SOURCE_DIR "/tools/make_content_fixtures.py",
                               "--out",
                               out.getFullPathName(),
                               "--base",
                               juce::String(base)};
        juce::ChildProcess process;
        return process.start(args) && process.waitForProcessToFinish(60000) && process.getExitCode() == 0;
    }

    /** Runs the message loop for a while (for what must not happen). */
    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    /** The guitar pedal, connected, editing patch `number` (prepared first when given). */
    void connectAndEdit(int number, const std::function<void()>& prepare = {})
    {
        connect(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar),
                [&]
                {
                    pedal->installFactoryEffects();
                    if (prepare)
                        prepare();
                });
        edit(number);
        pedal->clearReceivedMessages();
    }

    /** Patch data with these effects from position 0 (1 marks the second half of a
        double-width effect), the rest of the pedal's positions empty. */
    std::vector<uint8_t> patchOf(const std::string& name, const std::vector<uint32_t>& ids) const
    {
        PedalPatchContents contents;
        contents.name = name;
        contents.generationMask = pedal->getConfig().isNewerGeneration() ? 2 : 1;
        contents.modelMask = pedal->getConfig().patchModelMask;
        contents.positions.resize(pedal->getConfig().maxPositions);
        for (size_t p = 0; p < ids.size(); ++p)
            contents.positions[p].effectId = ids[p];
        contents.patchParams[7] = 80;
        for (int k = 0; k < 5; ++k)
            contents.patchParams[static_cast<size_t>(8 + k)] = static_cast<uint32_t>(k);
        for (size_t q = 0; q < ids.size(); ++q)
            if ((ids[q] >> 24) == 0x0B)
                contents.patchParams[3] |= 1u << q;
        auto data = quorvel::simpedal::buildPedalPatchData(contents);
        data.resize(pedal->getConfig().patchDataSize, 0);
        return data;
    }

    /** The effect ids of the pedal's edit buffer, one per position. */
    std::vector<uint32_t> pedalChain() const
    {
        PedalPatchContents buffer;
        std::vector<uint32_t> ids;
        if (pedal->getEditBufferContents(buffer))
            for (const auto& position : buffer.positions)
                ids.push_back(position.effectId);
        return ids;
    }

    /** The effect ids of the device's editing patch, copied under its lock. */
    std::vector<int32_t> editingChain()
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        const PatchRecord* patch = device().getEditingPatch();
        return patch != nullptr ? patch->effectIds : std::vector<int32_t>();
    }

    juce::File root;
    std::unique_ptr<ContentServer> server;
};
