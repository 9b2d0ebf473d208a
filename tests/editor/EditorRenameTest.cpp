// SPDX-License-Identifier: GPL-3.0-or-later
// The name typed into the editor's name field reaches the pedal one character at a time:
// where the pedal does not take one, the list and the field show what the pedal holds, and
// the page is told how the rename ended.
#include "EditorFixture.h"
#include "app/QVDialogComponent.h"
#include "support/OpenDialogs.h"

#include <optional>
#include <string>

namespace
{
/** Long enough for the cable to be still out when the request's wait ends (scaled alike). */
constexpr int unpluggedMs = 20000;
std::string trimmed(std::string name)
{
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
        name.pop_back();
    return name;
}

/** The host's parameter message that sets character `index` of the edit buffer's name, in
    the protocol the connected pedal speaks. */
std::vector<uint8_t> nameCharacter(int index)
{
    auto& device = QV::getInstance();
    auto prefix = SimulatedPedal::fxRequest(device.isNewerProtocol() ? 0x20 : 0x03);
    prefix.insert(prefix.end(), {0x00, device.getNameUnit(), static_cast<uint8_t>(index)});
    return prefix;
}

int noticesOpen()
{
    int n = 0;
    for (auto* window : openDialogWindows())
        n += dynamic_cast<QVDialogComponent*>(window->getContentComponent()) != nullptr ? 1 : 0;
    return n;
}
} // namespace

class EditorRenameTest : public EditorTest
{
protected:
    std::string pedalName() const
    {
        PedalPatchContents contents;
        return pedal->getEditBufferContents(contents) ? trimmed(contents.name) : std::string("<none>");
    }

    static std::string listName()
    {
        // Empty while a reconnect reads the pedal's patches again.
        std::lock_guard<std::mutex> guard(device().patchLock);
        return device().patches.size() > editedPatch ? trimmed(device().patches[editedPatch].name) : "<none>";
    }

    /** Types the name into the field as the user does, and waits until the page was told. */
    void rename(const juce::String& name)
    {
        page->getPatchNameLabel().setText(name, juce::sendNotificationSync);
        ASSERT_TRUE(pumpUntil([] { return device().waitForBackgroundJobs(0); }, 60000));
        ASSERT_TRUE(settleDeviceNotifications());
    }
};

TEST_F(EditorRenameTest, ARenameStopsAtACharacterThePedalDidNotTakeAndShowsTheNameThePedalHolds)
{
    ASSERT_NO_FATAL_FAILURE(connectAndOpen());
    using Kind = PedalOutcome::Kind;
    using FaultKind = SimulatedPedal::FaultKind;
    const struct
    {
        const char* fault;
        std::optional<FaultKind> kind;
        int value;
        const char* name;
        Kind told;
    } rows[] = {
        {"none", std::nullopt, 0, "Taken", Kind::done},
        // The pedal's refusal is a status message in place of the echo it answers a
        // character with: what the program sees is no answer.
        {"refused", FaultKind::errorStatus, 9, "Penamed", Kind::notAnswered},
        {"answer lost", FaultKind::replyLost, 0, "Lost", Kind::notAnswered},
        {"answer late", FaultKind::delay, 5500, "Late", Kind::notAnswered},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.fault);
        const std::string before = pedalName();
        if (row.kind)
            pedal->addFault({nameCharacter(2), *row.kind, row.value, 1});
        ASSERT_NO_FATAL_FAILURE(rename(row.name));
        // A late answer still comes: what it changes is read before the names are compared.
        pedal->waitUntilIdle(10000);
        ASSERT_TRUE(settleDeviceNotifications());
        ASSERT_TRUE(page->getLastRenameOutcome().has_value());
        EXPECT_EQ(page->getLastRenameOutcome()->kind, row.told);
        if (row.told == Kind::done)
            EXPECT_EQ(pedalName(), row.name);
        if (row.kind == FaultKind::errorStatus)
            EXPECT_EQ(pedalName(), std::string(row.name).substr(0, 2) + before.substr(2)) << before;
        EXPECT_EQ(listName(), pedalName());
        EXPECT_EQ(trimmed(page->getPatchNameLabel().getText().toStdString()), pedalName());
        EXPECT_EQ(noticesOpen(), row.told == Kind::done ? 0 : 1);
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(50);
        pedal->clearFaults();
    }
}

// The cable pulled at a character: told as the pedal gone, and once it is back the list
// shows the name the pedal's edit buffer holds.
TEST_F(EditorRenameTest, ARenameCutByAnUnplugIsToldAndTheListShowsThePedalOnceItIsBack)
{
    ASSERT_NO_FATAL_FAILURE(connectAndOpen());
    pedal->addFault({nameCharacter(2), SimulatedPedal::FaultKind::unplug, unpluggedMs, 1});
    ASSERT_NO_FATAL_FAILURE(rename("Unplugged"));
    ASSERT_TRUE(page->getLastRenameOutcome().has_value());
    EXPECT_EQ(page->getLastRenameOutcome()->kind, PedalOutcome::Kind::pedalGone);
    EXPECT_EQ(noticesOpen(), 1);
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000));
    ASSERT_TRUE(settleDeviceNotifications());
    EXPECT_TRUE(pumpUntil([this] { return listName() == pedalName(); }, 10000))
        << listName() << " / " << pedalName();
}
