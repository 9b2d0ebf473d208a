// SPDX-License-Identifier: GPL-3.0-or-later
// The "Save Changes" question of the editor's patch list, answered in its real modal
// window with the keyboard and the mouse, as the user answers it.
#include "LibraryFixture.h"
#include "library/PatchListComponent.h"
#include "library/SavePatchDialogComponent.h"

#include <future>
#include <optional>
#include <string>

namespace
{
/** Long enough for the cable to be still out when the request's wait ends (scaled alike). */
constexpr int unpluggedMs = 20000;
/** Waits (inside the question's modal loop) for the question, then answers it. An
    answer that does not close the question within 10 s fails instead of hanging. */
class QuestionAnswerer : private juce::Timer
{
public:
    using Answer = std::function<void(juce::DialogWindow&, SavePatchDialogComponent&)>;

    explicit QuestionAnswerer(Answer a) : answer(std::move(a)) { startTimer(20); }

    /** The question came up and the answer closed it. */
    bool wasAnswered() const { return asked && !stuck; }

private:
    void timerCallback() override
    {
        auto* window = dynamic_cast<juce::DialogWindow*>(juce::Component::getCurrentlyModalComponent());
        if (asked)
        {
            if (window != nullptr && juce::Time::getMillisecondCounter() - askedAt > 10000)
            {
                stuck = true;
                window->exitModalState(-1);
            }
            return;
        }
        if (window == nullptr || !window->isShowing() || window->getPeer() == nullptr)
            return;
        auto* question = dynamic_cast<SavePatchDialogComponent*>(window->getContentComponent());
        if (question == nullptr)
            return;
        asked = true;
        askedAt = juce::Time::getMillisecondCounter();
        answer(*window, *question);
    }

    Answer answer;
    bool asked = false, stuck = false;
    juce::uint32 askedAt = 0;
};

void pressKey(juce::DialogWindow& window, int keyCode)
{
    window.getPeer()->handleKeyPress(juce::KeyPress(keyCode));
}

void clickOn(juce::DialogWindow& window, juce::Button& button)
{
    auto* peer = window.getPeer();
    const auto at = window.getLocalPoint(&button, button.getLocalBounds().getCentre()).toFloat();
    const auto now = juce::Time::currentTimeMillis();
    using Source = juce::MouseInputSource;
    peer->handleMouseEvent(Source::InputSourceType::mouse, at, {}, Source::defaultPressure,
                           Source::defaultOrientation, now);
    peer->handleMouseEvent(Source::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                           Source::defaultPressure, Source::defaultOrientation, now + 5);
    peer->handleMouseEvent(Source::InputSourceType::mouse, at, {}, Source::defaultPressure,
                           Source::defaultOrientation, now + 60);
}

std::string pedalSlotName(SimulatedPedal& pedal, int slot)
{
    quorvel::simpedal::PedalPatchContents contents;
    return pedal.getSlotContents(slot, contents) ? contents.name : std::string();
}

std::string pedalEditBufferName(SimulatedPedal& pedal)
{
    quorvel::simpedal::PedalPatchContents contents;
    return pedal.getEditBufferContents(contents) ? contents.name : std::string();
}

std::string pedalSlotComment(SimulatedPedal& pedal, int slot)
{
    quorvel::simpedal::PedalPatchContents contents;
    return pedal.getSlotContents(slot, contents) ? contents.englishComment : std::string();
}

std::string trimmed(std::string name)
{
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
        name.pop_back();
    return name;
}
} // namespace

class SaveChangesQuestionTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        connectPedal();
        // Auto save off, as on the pedal's own menu: unsaved edits are then asked about.
        pedal->changeSettingOnPedal(15, 0);
        ASSERT_TRUE(pumpUntil([] { return !device().autoSave(); }, 10000));
        list = std::make_unique<PatchListComponent>(1);
        list->setSize(1000, 800);
        list->rebuildRows();
    }

    void TearDown() override
    {
        list.reset();
        LibraryTest::TearDown();
    }

    /** Makes row the patch being edited and gives it an unsaved name, in the program and
        in the pedal's edit buffer. */
    void editName(int row, const juce::String& name)
    {
        list->selectRowAndMakeCurrent(row);
        ASSERT_TRUE(pumpUntil([row] { return device().editingPatchIndex == row; }));
        ASSERT_TRUE(pumpUntil([] { return PatchWriteQueue::getInstance().isIdle(); }));
        // The selection's last replies are read before the edit: one read after it would
        // take the edited patch for the pedal's own.
        ASSERT_TRUE(settleDeviceNotifications());
        pedal->waitUntilIdle();
        ASSERT_TRUE(settleDeviceNotifications());
        list->cellTextEdited(2, row, name);
        ASSERT_TRUE(device().isEditingPatchModified());
        ASSERT_TRUE(
            pumpUntil([this, name] { return trimmed(pedalEditBufferName(*pedal)) == name.toStdString(); }))
            << pedalEditBufferName(*pedal);
        // The pedal's answers to the name's characters are handled before the test goes on:
        // one still under way would hide the edit from the question.
        pedal->waitUntilIdle();
        ASSERT_TRUE(device().getCommandManager().waitUntilIdle(std::chrono::seconds(30)));
        ASSERT_TRUE(settleDeviceNotifications());
    }

    /** Selects row, answers "OK" with Return and waits until the list was told how the
        store ended. */
    void selectAndSave(int row)
    {
        ASSERT_TRUE(selectAndAnswer(row, [](juce::DialogWindow& w, SavePatchDialogComponent&)
                                    { pressKey(w, juce::KeyPress::returnKey); }));
        ASSERT_TRUE(pumpUntil([] { return device().waitForOrderedJobs(0); }, 60000));
        pedal->waitUntilIdle(15000);
        ASSERT_TRUE(settleDeviceNotifications());
        ASSERT_TRUE(list->getLastSaveChangesOutcome().has_value());
    }

    /** Drops the edits of the patch being edited, in the program and on the pedal. */
    void dropEdits()
    {
        closeNotices();
        pedal->clearFaults();
        device().discardEditingPatchEdits();
        ASSERT_TRUE(pumpUntil([] { return device().waitForOrderedJobs(0); }, 60000));
        ASSERT_TRUE(settleDeviceNotifications());
        ASSERT_FALSE(device().isEditingPatchModified());
    }

    /** Selects row as a user does and answers the question; true when it came and went. */
    bool selectAndAnswer(int row, QuestionAnswerer::Answer answer)
    {
        QuestionAnswerer answerer(std::move(answer));
        list->selectRow(row, false, true);
        return pumpUntil([&answerer] { return answerer.wasAnswered(); }, 10000);
    }

    std::unique_ptr<PatchListComponent> list;
};

TEST_F(SaveChangesQuestionTest, OnlyNoDropsTheEditsAndOnlyOkStoresThem)
{
    editName(3, "Edited");
    const auto storedBefore = pedalSlotName(*pedal, 3);

    // Cancel and Escape keep the edits and the patch being edited.
    const struct
    {
        const char* answer;
        QuestionAnswerer::Answer act;
    } keeping[] = {
        {"Cancel",
         [](juce::DialogWindow& w, SavePatchDialogComponent& q) { clickOn(w, q.getCancelButton()); }},
        {"Escape",
         [](juce::DialogWindow& w, SavePatchDialogComponent&) { pressKey(w, juce::KeyPress::escapeKey); }},
    };
    for (const auto& c : keeping)
    {
        ASSERT_TRUE(selectAndAnswer(5, c.act)) << c.answer;
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << c.answer;
        pump(500);
        EXPECT_EQ(device().editingPatchIndex, 3) << c.answer;
        EXPECT_EQ(list->getSelectedRow(0), 3) << c.answer;
        EXPECT_EQ(trimmed(devicePatch(3).name), "Edited") << c.answer;
        EXPECT_TRUE(device().isEditingPatchModified()) << c.answer;
        EXPECT_EQ(pedalSlotName(*pedal, 3), storedBefore) << c.answer;
    }

    // "No" drops them and goes on to the chosen patch.
    ASSERT_TRUE(selectAndAnswer(5, [](juce::DialogWindow& w, SavePatchDialogComponent& q)
                                { clickOn(w, q.getNoButton()); }));
    EXPECT_TRUE(pumpUntil([] { return device().editingPatchIndex == 5; }));
    EXPECT_EQ(trimmed(devicePatch(3).name), trimmed(storedBefore));
    EXPECT_EQ(pedalSlotName(*pedal, 3), storedBefore);

    // "OK" (Return) stores the edited patch on the pedal, then goes on.
    editName(5, "Kept");
    ASSERT_TRUE(selectAndAnswer(7, [](juce::DialogWindow& w, SavePatchDialogComponent&)
                                { pressKey(w, juce::KeyPress::returnKey); }));
    EXPECT_TRUE(pumpUntil([this] { return trimmed(pedalSlotName(*pedal, 5)) == "Kept"; }));
    EXPECT_TRUE(pumpUntil([] { return device().editingPatchIndex == 7; }));
}

// "No" on the first patch (0-0) drops its edits in the program and on the pedal, whether
// another patch is chosen next or a comment is edited.
TEST_F(SaveChangesQuestionTest, NoOnTheFirstPatchDropsItsEditsOnThePedalToo)
{
    const auto stored = trimmed(pedalSlotName(*pedal, 0));
    const auto clickNo = [](juce::DialogWindow& w, SavePatchDialogComponent& q)
    { clickOn(w, q.getNoButton()); };
    for (const bool commentEdit : {false, true})
    {
        SCOPED_TRACE(commentEdit ? "a comment edited" : "another patch selected");
        editName(0, "Edited");
        if (commentEdit)
        {
            QuestionAnswerer answerer(clickNo);
            list->cellTextEdited(3, 2, "Note");
            ASSERT_TRUE(answerer.wasAnswered());
            // The same patch again, as the pedal holds it.
            EXPECT_TRUE(pumpUntil([this, &stored] { return trimmed(pedalEditBufferName(*pedal)) == stored; }))
                << pedalEditBufferName(*pedal);
            EXPECT_EQ(device().editingPatchIndex, 0);
            EXPECT_TRUE(pumpUntil([] { return !device().isEditingPatchModified(); }, 10000));
        }
        else
        {
            ASSERT_TRUE(selectAndAnswer(2, clickNo));
            EXPECT_TRUE(pumpUntil([] { return device().editingPatchIndex == 2; }));
        }
        EXPECT_EQ(trimmed(devicePatch(0).name), stored);
        EXPECT_EQ(trimmed(pedalSlotName(*pedal, 0)), stored);
        ASSERT_TRUE(pumpUntil([] { return device().waitForOrderedJobs(0); }));
    }
}

// A comment edit of the edited patch stores the edits first ("OK" to the question, or auto
// save): the pedal ends with both, the comment last, and the window never waits for the
// pedal.
TEST_F(SaveChangesQuestionTest, CommentEditAfterTheStoreReachesThePedalAfterItWithoutHoldingTheWindow)
{
    constexpr int replyDelayMs = 1000;
    for (const bool autoSave : {false, true})
    {
        SCOPED_TRACE(autoSave ? "auto save on" : "OK to the question");
        if (autoSave)
        {
            pedal->changeSettingOnPedal(15, 1);
            ASSERT_TRUE(pumpUntil([] { return device().autoSave(); }, 10000));
        }
        const int row = autoSave ? 5 : 3;
        const std::string name = autoSave ? "Auto" : "Asked", comment = autoSave ? "Auto note" : "Asked note";
        editName(row, juce::String(name));
        pedal->setReplyDelayMs(replyDelayMs);
        if (autoSave)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            list->cellTextEdited(3, row, juce::String(comment));
            // The store alone takes a reply of the slow pedal.
            EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, replyDelayMs / 2.0);
        }
        else
        {
            QuestionAnswerer answerer([](juce::DialogWindow& w, SavePatchDialogComponent&)
                                      { pressKey(w, juce::KeyPress::returnKey); });
            list->cellTextEdited(3, row, juce::String(comment));
            ASSERT_TRUE(answerer.wasAnswered());
        }
        ASSERT_TRUE(pumpUntil([] { return device().waitForOrderedJobs(0); }, 60000));
        pedal->setReplyDelayMs(0);
        EXPECT_TRUE(pumpUntil(
            [&] {
                return trimmed(pedalSlotName(*pedal, row)) == name &&
                       pedalSlotComment(*pedal, row) == comment;
            },
            60000))
            << pedalSlotName(*pedal, row) << " / " << pedalSlotComment(*pedal, row);
    }
}

// "OK" whose store the pedal did not confirm: the edits stay in the editor, the patch being
// edited stays, the list keeps its row, and the user is told by the outcome's kind (never
// as a refusal: the pedal may hold them).
TEST_F(SaveChangesQuestionTest, AStoreThePedalDidNotConfirmKeepsTheEditsAndThePatchBeingEdited)
{
    using Kind = PedalOutcome::Kind;
    using FaultKind = SimulatedPedal::FaultKind;
    const auto store = SimulatedPedal::fxRequest(0x0D);
    const struct
    {
        const char* fault;
        FaultKind kind;
        int value;
        const char* name;
        Kind told;
        bool pedalStores;
        /** A late answer still reports the stored patch: the program then knows. */
        bool stillModified;
    } rows[] = {
        // The pedal's refusal is a status message in place of the slot it answers a store
        // with: what the program sees is no answer.
        {"refused", FaultKind::errorStatus, 9, "Refused", Kind::notAnswered, false, true},
        {"answer lost", FaultKind::replyLost, 0, "Lost", Kind::notAnswered, true, true},
        {"answer late", FaultKind::delay, 5500, "Late", Kind::notAnswered, true, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.fault);
        ASSERT_NO_FATAL_FAILURE(editName(3, row.name));
        const auto storedBefore = trimmed(pedalSlotName(*pedal, 3));
        pedal->addFault({store, row.kind, row.value, 1});
        ASSERT_NO_FATAL_FAILURE(selectAndSave(5));
        EXPECT_EQ(list->getLastSaveChangesOutcome()->store.kind, row.told);
        EXPECT_EQ(trimmed(pedalSlotName(*pedal, 3)), row.pedalStores ? row.name : storedBefore);
        EXPECT_EQ(device().editingPatchIndex, 3);
        EXPECT_EQ(list->getSelectedRow(0), 3);
        EXPECT_EQ(trimmed(devicePatch(3).name), row.name);
        EXPECT_EQ(trimmed(pedalEditBufferName(*pedal)), row.name);
        EXPECT_EQ(device().isEditingPatchModified(), row.stillModified);
        EXPECT_EQ(noticesShown().size(), 1) << noticesShown().joinIntoString(" | ");
        ASSERT_NO_FATAL_FAILURE(dropEdits());
    }
}

// The cable pulled as the store goes out: told as the pedal gone, and the selection is not
// carried out.
TEST_F(SaveChangesQuestionTest, AStoreCutByAnUnplugIsToldAndTheSelectionIsNotCarriedOut)
{
    ASSERT_NO_FATAL_FAILURE(editName(3, "Cut"));
    pedal->addFault({SimulatedPedal::fxRequest(0x0D), SimulatedPedal::FaultKind::unplug, unpluggedMs, 1});
    ASSERT_NO_FATAL_FAILURE(selectAndSave(5));
    EXPECT_EQ(list->getLastSaveChangesOutcome()->store.kind, PedalOutcome::Kind::pedalGone);
    EXPECT_NE(device().editingPatchIndex, 5);
    EXPECT_EQ(noticesContaining("disconnected"), 1) << noticesShown().joinIntoString(" | ");
}

// The store went through and the edit buffer's read after it did not: the list names the
// slot by what it now holds, the selection goes on, and the user hears it was stored but
// not read back.
TEST_F(SaveChangesQuestionTest, AStoreNotReadBackListsWhatTheSlotHoldsAndGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(editName(3, "Kept"));
    pedal->addFault({SimulatedPedal::fxRequest(0x13), SimulatedPedal::FaultKind::noReply, 0, 1});
    ASSERT_NO_FATAL_FAILURE(selectAndSave(5));
    const auto outcome = *list->getLastSaveChangesOutcome();
    EXPECT_TRUE(outcome.stored());
    EXPECT_FALSE(outcome.readBack);
    EXPECT_EQ(trimmed(pedalSlotName(*pedal, 3)), "Kept");
    EXPECT_EQ(trimmed(devicePatch(3).name), "Kept");
    EXPECT_TRUE(pumpUntil([] { return device().editingPatchIndex == 5; }));
    EXPECT_EQ(noticesContaining("read back"), 1) << noticesShown().joinIntoString(" | ");
}

// A handler of the pedal's message (a knob turned on the pedal) held open while the user
// picks another patch: the edits are still asked about.
TEST_F(SaveChangesQuestionTest, TheQuestionIsAskedWhileAHandlerOfThePedalsMessageIsUnderWay)
{
    ASSERT_NO_FATAL_FAILURE(editName(3, "Edited"));
    // Shared with the hook, which stays for the rest of this test's process: the input
    // thread may call it at any time, so it is never replaced under it.
    struct Hold
    {
        std::atomic<bool> armed{true};
        std::promise<void> entered, release;
    };
    auto hold = std::make_shared<Hold>();
    auto released = hold->release.get_future().share();
    device().pedalMessageHoldForTesting = [hold, released]
    {
        if (!hold->armed.exchange(false))
            return;
        hold->entered.set_value();
        released.wait();
    };
    pedal->turnKnobOnPedal(0, 2, 7);
    const bool held =
        hold->entered.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    const bool asked = held && selectAndAnswer(5, [](juce::DialogWindow& w, SavePatchDialogComponent& q)
                                               { clickOn(w, q.getCancelButton()); });
    hold->armed = false;
    hold->release.set_value();
    ASSERT_TRUE(held);
    ASSERT_TRUE(settleDeviceNotifications());
    EXPECT_TRUE(asked);
    EXPECT_EQ(device().editingPatchIndex, 3);
    EXPECT_TRUE(device().isEditingPatchModified());
}
