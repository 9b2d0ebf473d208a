// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/MidiManager.h"
#include "devicelink/LoopbackMidiBackend.h"
#include "devicelink/ScriptedPeer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

using ::testing::ElementsAre;

namespace
{
/** Records what reaches it through the manager's fan-out. */
struct Recorder : juce::MidiInputCallback
{
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& m) override
    {
        // Delivery and get() may run on different threads, so both take the lock before touching
        // seen.
        std::lock_guard<std::mutex> guard(lock);
        // Keeps the status byte alone: a controller event on channel 1 is stored as 0xB0, whatever
        // its controller number or value.
        seen.push_back(m.getRawData()[0]);
    }
    std::vector<int> get()
    {
        // The result is copied under the lock, so the caller can inspect it while more messages
        // arrive.
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }
    std::mutex lock;
    std::vector<int> seen;
};
} // namespace

TEST(MidiManagerTest, PortChoiceFollowsTheAcceptedNameOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> accepted;
        std::vector<std::string> devices; // in the system's order
        std::string expected;
    };
    // Accepted names are tried in their own order, each as a case-sensitive part of the device
    // names. With {"A", "B"} and devices {"xBy", "xAy"}, "A" is tried first and finds "xAy",
    // although "xBy" is listed earlier. An empty expected string means no port was found.
    const std::vector<Case> cases = {
        {"earlier accepted name wins", {"A", "B"}, {"xBy", "xAy"}, "xAy"},
        {"first device with the name wins", {"Pedal"}, {"Pedal One", "Pedal Two"}, "Pedal One"},
        {"case matters", {"pedal"}, {"Pedal One"}, ""},
        {"built-in placeholder matches nothing", {"Unknown-test"}, {"Pedal One"}, ""},
        {"empty accepted name matches nothing", {"", "Q"}, {"Pedal One"}, ""},
        {"empty name skipped, later one used", {"", "Two"}, {"Pedal One", "Pedal Two"}, "Pedal Two"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopbackMidiBackend backend;
        // Input and output share one name, so both directions must give the same answer. No
        // messages are exchanged, so no peer is needed.
        for (const auto& device : c.devices)
            backend.attachPeer(device, device, nullptr);

        MidiManager fromConstructor(c.accepted, &backend);
        EXPECT_EQ(fromConstructor.findPortName(true), c.expected);
        EXPECT_EQ(fromConstructor.findPortName(false), c.expected);
        EXPECT_EQ(fromConstructor.arePortsAvailable(), !c.expected.empty());

        // Starts from a name that would match "Pedal One". If setPortNames added to the list
        // instead of replacing it, the cases expecting an empty result would find that device.
        MidiManager replaced({"Pedal"}, &backend);
        replaced.setPortNames(c.accepted);
        EXPECT_EQ(replaced.findPortName(true), c.expected);
    }
}

TEST(MidiManagerTest, AMissingOutputLeavesBothPortsClosed)
{
    LoopbackMidiBackend backend;
    // An empty output name gives a device that has an input but no output.
    backend.attachPeer("Pedal In", "", nullptr);
    MidiManager midi({"Pedal"}, &backend);

    midi.sendMessage(juce::MidiMessage::programChange(1, 1)); // nothing open: nothing happens
    midi.closePorts();
    EXPECT_EQ(midi.findPortName(true), "Pedal In");
    EXPECT_FALSE(midi.arePortsAvailable());
    try
    {
        midi.openPorts();
        FAIL() << "openPorts should throw";
    }
    catch (const std::runtime_error& e)
    {
        // The text ends after the colon because no output name was found to put there.
        EXPECT_STREQ(e.what(), "Error opening output MIDI port: ");
    }
    EXPECT_EQ(midi.getLastError(), "Error opening output MIDI port: ");
    EXPECT_FALSE(midi.arePortsOpen());
    // The input does exist, so this check shows that a failed output does not leave the pair half
    // open.
    EXPECT_FALSE(backend.isInputOpen("Pedal In"));

    // Through the message thread the failure stays in the list and goes no further.
    midi.openPortsOnMessageThread();
    EXPECT_FALSE(midi.arePortsOpen());
    EXPECT_EQ(midi.getLastError(), "Error opening output MIDI port: ");
}

TEST(MidiManagerTest, MessagesTravelBothWaysAndStopWhenThePortsVanish)
{
    LoopbackMidiBackend backend;
    auto peer = std::make_shared<ScriptedPeer>();
    // This device is attached first but does not contain "Pedal", so the ports must be chosen by
    // name and not by position.
    backend.attachPeer("Other In", "Other Out", nullptr);
    backend.attachPeer("Pedal In", "Pedal Out", peer);
    MidiManager midi({"Pedal"}, &backend);
    Recorder first, second;
    midi.addListener(&first);
    midi.addListener(&second);

    midi.openPortsOnMessageThread();
    // Stops the test here on failure, since the exchanges below mean nothing with closed ports.
    ASSERT_TRUE(midi.arePortsOpen());
    EXPECT_TRUE(backend.isInputOpen("Pedal In"));
    EXPECT_TRUE(backend.isOutputOpen("Pedal Out"));

    midi.sendMessage(juce::MidiMessage::programChange(1, 7));
    peer->sendToHost(juce::MidiMessage::controllerEvent(1, 0, 1));
    // Flushing comes before the checks so that messages still on their way are counted.
    backend.flush();
    // Program change 7 on channel 1 is two bytes: status 0xC0, whose low four bits hold the
    // channel counted from zero, then 0x07.
    EXPECT_THAT(peer->getReceived(), ElementsAre(ScriptedPeer::Bytes{0xC0, 0x07}));
    EXPECT_THAT(first.get(), ElementsAre(0xB0));
    EXPECT_THAT(second.get(), ElementsAre(0xB0));

    // Pulled cable: not listed, and nothing gets through in either direction.
    backend.setPortsPresent("Pedal In", "Pedal Out", false);
    EXPECT_FALSE(midi.arePortsAvailable());
    midi.sendMessage(juce::MidiMessage::programChange(1, 8));
    peer->sendToHost(juce::MidiMessage::controllerEvent(1, 0, 2));
    backend.flush();
    // The counts stay at one from the first exchange: program 8 and controller value 2 were both
    // dropped.
    EXPECT_EQ(peer->getReceived().size(), 1u);
    EXPECT_EQ(first.get().size(), 1u);

    backend.setPortsPresent("Pedal In", "Pedal Out", true);
    EXPECT_TRUE(midi.arePortsAvailable());

    midi.closePorts();
    EXPECT_FALSE(backend.isInputOpen("Pedal In"));
    // The cable is back in place by now, so the silence comes from the closed input and not from a
    // missing port.
    peer->sendToHost(juce::MidiMessage::controllerEvent(1, 0, 3));
    backend.flush();
    EXPECT_EQ(first.get().size(), 1u);
    // The recorders are declared after midi and so are destroyed before it; removing them keeps
    // the manager from holding dangling pointers.
    midi.removeListener(&first);
    midi.removeListener(&second);
}

TEST(MidiManagerTest, SimulatedPedalSelectsTheLoopbackBackend)
{
    // The variable belongs to the whole process, so it is set just around the first construction.
    // The second manager is built after it is removed and must get another backend.
    setenv("QUORVEL_SIMULATED_PEDAL", "1", 1);
    MidiManager simulated({"Pedal"});
    unsetenv("QUORVEL_SIMULATED_PEDAL");
    MidiManager system({"Pedal"});

    EXPECT_EQ(&simulated.getBackend(), &LoopbackMidiBackend::instance());
    EXPECT_NE(&system.getBackend(), &LoopbackMidiBackend::instance());
}
