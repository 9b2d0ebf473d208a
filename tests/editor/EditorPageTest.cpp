// SPDX-License-Identifier: GPL-3.0-or-later
// The editor page against the simulated pedal: what a rebuild shows, the layout, the
// modified state, TAP and the tempo field, the tuner, and the chain edits.
#include "EditorFixture.h"
#include "app/QVDialogComponent.h"
#include "device/PatchClipFile.h"
#include "editor/EffectPickerComponent.h"
#include "library/SavePatchDialogComponent.h"
#include "support/OpenDialogs.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
std::vector<uint32_t> withoutTrailingEmpty(std::vector<uint32_t> ids)
{
    while (!ids.empty() && ids.back() == 0)
        ids.pop_back();
    return ids;
}

/** How many of the program's dialogs now open contain the text. */
int noticesContaining(const juce::String& text)
{
    int n = 0;
    for (auto* window : openDialogWindows())
        if (auto* dialog = dynamic_cast<QVDialogComponent*>(window->getContentComponent()))
            n += dialog->getMessage().contains(text) ? 1 : 0;
    return n;
}

/** The auto-save values (setting 15) the pedal received, in order. */
std::vector<int> autoSaveValuesSent(const SimulatedPedal& pedal)
{
    std::vector<int> values;
    for (const auto& m : pedal.getReceivedMessages())
    {
        const auto& b = m.bytes;
        if (b.size() > 9 && b[1] == 0x7D && b[4] == 0x64 && b[7] == 100 && b[8] == 15)
            values.push_back(b[9]);
    }
    return values;
}

const std::vector<uint32_t> fixtureChain{EditorTest::compId,  1u,
                                         EditorTest::driveId, EditorTest::hallId,
                                         EditorTest::delayId, EditorTest::chorusId};
} // namespace

TEST_F(EditorTest, RebuildShowsThePatchAndItsLoad)
{
    connectAndOpen();
    EXPECT_EQ(page->getPatchNameLabel().getText(), "Edit Me");
    EXPECT_EQ(page->getPatchNumberLabel().getText(), juce::String(device().getPatchNumberText(editedPatch)));
    EXPECT_EQ(page->getLevelKnob().getValue(), 80.0);
    // Four effects of 12.5 % each count; the chorus the pedal does not process does not.
    EXPECT_EQ(page->getProcessorLabel().getText(), "Processor 50%");
    EXPECT_FLOAT_EQ(page->getProcessorLoad(), 0.5f);
    EXPECT_FLOAT_EQ(page->getClipboard().patchLoad, 0.5f);
    EXPECT_EQ(deviceChain(), fixtureChain);

    // No row: the empty state.
    page->getPatchList().deselectAllRows();
    page->rebuildFromPatch();
    EXPECT_EQ(page->getPatchNameLabel().getText(), "---");
    EXPECT_EQ(page->getPatchNumberLabel().getText(), "");
    EXPECT_EQ(page->getProcessorLabel().getText(), "Processor 0%");
    EXPECT_TRUE(page->getPedalViews().empty());
    EXPECT_EQ(page->getOverview().getNumSlotItems(), 0);
}

TEST_F(EditorTest, PedalWithoutCapacityShowsNoLoad)
{
    connectAndOpen();
    device().processingCapacity = 0;
    page->rebuildFromPatch();
    EXPECT_EQ(page->getProcessorLabel().getText(), "Processor 0%");
    EXPECT_EQ(page->getProcessorLoad(), 0.0f);
    page->createComponentSnapshot(page->getLocalBounds());
}

TEST_F(EditorTest, LayoutKeepsTheStripInsideTheSmallestWindow)
{
    connectAndOpen();
    struct SizeCase
    {
        int width, height;
    };
    for (const auto size : {SizeCase{1140, 640}, SizeCase{1600, 900}, SizeCase{2400, 1200}})
    {
        page->setSize(size.width, size.height);
        const int b = size.width / 2;
        for (juce::Component* child : std::initializer_list<juce::Component*>{
                 &page->getAddButton(), &page->getDeleteButton(), &page->getClipButton(),
                 &page->getSaveButton(), &page->getTapButton(), &page->getTunerButton(),
                 &page->getMaxButton(), &page->getOverview(), &page->getLevelKnob(), &page->getTempoLabel()})
            EXPECT_TRUE(page->getLocalBounds().contains(child->getBounds()))
                << size.width << ": " << child->getName() << " at " << child->getBounds().toString();
        EXPECT_LT(page->getAddButton().getRight(), page->getDeleteButton().getX());
        EXPECT_EQ(page->getDeleteButton().getX(), b - 524);
        EXPECT_EQ(page->getViewport().getBounds(), juce::Rectangle<int>(0, 120, size.width, 280));
        const auto& first = *page->getPedalViews().front();
        EXPECT_TRUE(page->getViewport().isParentOf(&first));
        EXPECT_EQ(page->getLocalArea(&first, first.getLocalBounds()).getY(), 120);
        EXPECT_EQ(page->getPatchList().getY(), 400);
        if (size.width <= 1600) // wider, the framework's layout also widens the clipboard
            EXPECT_EQ(page->getClipboard().getWidth(), 430) << size.width;
    }
    EXPECT_EQ(page->getAddButton().getX(), 1200 - 573);
}

TEST_F(EditorTest, MaxButtonGivesEveryViewItsFullWidth)
{
    connectAndOpen();
    page->setSize(1140, 640);
    const auto& views = page->getPedalViews();
    ASSERT_EQ(views.size(), 11u);
    EXPECT_EQ(page->getContentComponent().getWidth(), 1140);
    EXPECT_EQ(views[0]->getWidth(), 1140 / 11 - 16);

    auto t = juce::Time::currentTimeMillis();
    click(page->getMaxButton(), t);
    ASSERT_TRUE(page->getMaxButton().getToggleState());
    EXPECT_EQ(page->getContentComponent().getWidth(), 11 * 260 + 16);
    for (size_t i = 0; i < views.size(); ++i)
    {
        EXPECT_EQ(views[i]->getWidth(), 244);
        EXPECT_EQ(views[i]->getX(), 16 + static_cast<int>(i) * 260);
        EXPECT_EQ(views[i]->getHeight(), 268);
    }

    // Wide enough for all: the content keeps the page's width.
    page->setSize(3200, 900);
    EXPECT_EQ(page->getContentComponent().getWidth(), 3200);
}

TEST_F(EditorTest, SaveButtonFollowsTheModifiedPatch)
{
    connectAndOpen();
    ASSERT_FALSE(page->isShowingModified());
    const auto textColour = [this]
    { return page->getSaveButton().findColour(MtImageButton::textColourNormalId).getARGB(); };
    EXPECT_EQ(textColour(), 0xffdff8feu);

    page->getPedalViews().at(2)->getKnob(0).setValue(0.5, juce::sendNotificationSync);
    ASSERT_TRUE(device().isEditingPatchModified());
    EXPECT_TRUE(pumpUntil([this] { return page->isShowingModified(); }));
    EXPECT_EQ(textColour(), 0xfff7aa67u);
    ASSERT_TRUE(pumpUntil([this] { return pedalParam(2, 0) == 50; }, 10000));

    device().revertEditingPatch();
    EXPECT_TRUE(pumpUntil([this] { return !page->isShowingModified(); }));
    EXPECT_EQ(textColour(), 0xffdff8feu);
}

namespace
{
/** Inside the question's modal loop: clicks one of its buttons once it is on screen. */
class SaveChangesAnswer : private juce::Timer
{
public:
    using Pick = std::function<juce::Button&(SavePatchDialogComponent&)>;
    explicit SaveChangesAnswer(Pick p) : pick(std::move(p)) { startTimer(20); }
    bool wasAsked() const { return asked; }

private:
    void timerCallback() override
    {
        auto* window = dynamic_cast<juce::DialogWindow*>(juce::Component::getCurrentlyModalComponent());
        auto* question = window != nullptr
                             ? dynamic_cast<SavePatchDialogComponent*>(window->getContentComponent())
                             : nullptr;
        if (question == nullptr || asked)
            return;
        asked = true;
        stopTimer();
        pick(*question).triggerClick();
    }

    Pick pick;
    bool asked = false;
};
} // namespace

// "No" from the SAVE button drops the edit on the pedal as well, with its auto save on or
// off: what plays is the stored patch, a later "OK" stores that, and the knob shows it.
TEST_F(EditorTest, NoToSaveChangesDropsTheEditOnThePedalToo)
{
    connectAndOpen();
    const auto storedParam = [this]
    {
        PedalPatchContents contents;
        return pedal->getSlotContents(editedPatch, contents) ? contents.positions[2].params[0] : 0xFFFFFFFFu;
    };
    const uint32_t stored = storedParam();
    const double shown = page->getPedalViews().at(2)->getKnob(0).getValue();
    const std::vector<uint8_t> patchSave{0x7D, 0x00, 0x6E, 0x64, 0x0D};
    // The pedal's auto save changes and program changes in the order it received them.
    const auto autoSaveSteps = [this]
    {
        const uint8_t command = device().isNewerProtocol() ? 0x20 : 0x03;
        const std::vector<uint8_t> setting{
            0xF0, 0x7D, 0x00, 0x6E, 0x64, command, 0x00, device().getPatchCommonUnit(), 15};
        std::string steps;
        for (const auto& m : pedal->getReceivedMessages())
        {
            const char* step = nullptr;
            if (!m.bytes.empty() && (m.bytes[0] & 0xF0) == 0xC0)
                step = "select";
            else if (m.bytes.size() > setting.size() &&
                     std::equal(setting.begin(), setting.end(), m.bytes.begin()))
                step = m.bytes[setting.size()] == 0 ? "off" : "on";
            if (step != nullptr)
                steps += (steps.empty() ? "" : " ") + std::string(step);
        }
        return steps;
    };
    auto t = juce::Time::currentTimeMillis();
    for (int autoSave : {1, 0})
    {
        SCOPED_TRACE("auto save " + std::to_string(autoSave));
        pedal->changeSettingOnPedal(15, autoSave);
        ASSERT_TRUE(pumpUntil([autoSave] { return device().autoSave() == (autoSave != 0); }, 10000));

        page->getPedalViews().at(2)->getKnob(0).setValue(0.5, juce::sendNotificationSync);
        ASSERT_TRUE(pumpUntil([this] { return pedalParam(2, 0) == 50 && page->isShowingModified(); }, 10000));
        pedal->clearReceivedMessages();
        {
            SaveChangesAnswer no([](SavePatchDialogComponent& q) -> juce::Button&
                                 { return q.getNoButton(); });
            click(page->getSaveButton(), t);
            ASSERT_TRUE(no.wasAsked());
        }
        EXPECT_TRUE(pumpUntil([&] { return pedalParam(2, 0) == stored; }, 10000)) << pedalParam(2, 0);
        EXPECT_TRUE(pumpUntil([this] { return !page->isShowingModified(); }));
        // The pedal selected the patch again, and with auto save on only between turning it
        // off and on: a pedal with auto save on keeps the edit over a selection.
        const std::string steps = autoSave ? "off select on" : "select";
        EXPECT_TRUE(pumpUntil([&] { return autoSaveSteps() == steps; }, 10000)) << autoSaveSteps();
        EXPECT_EQ(pedal->getGlobalSettings()[15], autoSave);

        const int saves = pedal->countReceived(patchSave);
        {
            SaveChangesAnswer ok([](SavePatchDialogComponent& q) -> juce::Button&
                                 { return q.getOkButton(); });
            click(page->getSaveButton(), t);
            ASSERT_TRUE(ok.wasAsked());
        }
        ASSERT_TRUE(pumpUntil([&] { return pedal->countReceived(patchSave) > saves; }, 10000));
        ASSERT_TRUE(settleDeviceNotifications());
        EXPECT_EQ(storedParam(), stored);
        EXPECT_EQ(pedalParam(2, 0), stored);
        EXPECT_TRUE(
            pumpUntil([&] { return page->getPedalViews().at(2)->getKnob(0).getValue() == shown; }, 5000))
            << page->getPedalViews().at(2)->getKnob(0).getValue();
    }
}

TEST_F(EditorTest, TapSetsTheTempoOnlyInRange)
{
    connectAndOpen([](SimulatedPedal& p) { p.setGlobalSetting(2, 100); });
    struct TapCase
    {
        int intervalMs;
        int tempo; ///< what the pedal then has
    };
    const TapCase cases[] = {{500, 120}, {200, 120}, {2000, 120}, {400, 150}};
    int64_t t = 1'700'000'000'000;
    page->tapAt(t); // the first press measures from time 0: ignored
    EXPECT_EQ(device().getGlobalSetting(2), 100);
    for (const auto& c : cases)
    {
        page->tapAt(t += c.intervalMs);
        EXPECT_EQ(device().getGlobalSetting(2), c.tempo) << c.intervalMs << " ms";
        EXPECT_EQ(page->getTempoLabel().getText(), juce::String(c.tempo) + " BPM") << c.intervalMs << " ms";
    }
    EXPECT_TRUE(pumpUntil([this] { return pedal->getGlobalSettings()[2] == 150; }, 10000));
}

TEST_F(EditorTest, TempoFieldCutsTheTranslatedUnit)
{
    juce::LocalisedStrings::setCurrentMappings(
        new juce::LocalisedStrings("language: Test\n\"BPM\" = \"Schlaege/min\"\n", false));
    connectAndOpen([](SimulatedPedal& p) { p.setGlobalSetting(2, 100); });
    auto& tempo = page->getTempoLabel();
    ASSERT_EQ(tempo.getText(), "100 Schlaege/min");

    tempo.showEditor();
    auto* editor = tempo.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getText(), "100");
    editor->setText("130.6", false);
    tempo.hideEditor(false);
    EXPECT_EQ(device().getGlobalSetting(2), 130);
    EXPECT_TRUE(pumpUntil([&] { return tempo.getText() == "130 Schlaege/min"; }, 10000)) << tempo.getText();

    tempo.showEditor();
    tempo.getCurrentTextEditor()->setText("fast", false);
    tempo.hideEditor(false);
    EXPECT_EQ(tempo.getText(), "130 Schlaege/min");
    EXPECT_EQ(device().getGlobalSetting(2), 130);
    juce::LocalisedStrings::setCurrentMappings(nullptr);
}

TEST_F(EditorTest, UnplugWhileTheTunerShowsLeavesAWorkingPage)
{
    connectAndOpen();
    auto t = juce::Time::currentTimeMillis();
    click(page->getTunerButton(), t);
    ASSERT_TRUE(pumpUntil([this] { return pedal->isTunerOn(); }, 10000));
    pedal->sendUnsolicited({0xF0, 0x7D, 0x00, 0x6E, 0x64, 0x0B, 0xF7}); // the pedal shows its tuner
    ASSERT_TRUE(pumpUntil([this] { return page->getTunerView() != nullptr; }, 10000));
    EXPECT_FALSE(page->getOverview().isVisible());

    // While the tuner shows, a button only asks the pedal to leave it.
    click(page->getAddButton(), t);
    EXPECT_TRUE(pumpUntil([this] { return !pedal->isTunerOn(); }, 10000));
    EXPECT_FALSE(page->getAddButton().getToggleState());

    pedal->vanishPorts();
    ASSERT_TRUE(pumpUntil([] { return device().getState() != DeviceState::Connected; }, 30000));
    EXPECT_TRUE(pumpUntil([this] { return page->getTunerView() == nullptr; }, 10000));
    EXPECT_FALSE(page->getTunerButton().getToggleState());

    pedal->restorePorts();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000));
    ASSERT_TRUE(settleDeviceNotifications());
    EXPECT_TRUE(pumpUntil([this] { return page->getOverview().isVisible(); }, 10000));
    click(page->getDeleteButton(), t);
    EXPECT_TRUE(page->getDeleteButton().getToggleState());
    EXPECT_EQ(page->getOverview().getMode(), EffectOverviewComponent::deleteMode);
}

TEST_F(EditorTest, ChainEditsGiveTheChainThePedalDumps)
{
    connectAndOpen();
    auto t = juce::Time::currentTimeMillis();

    // Delete the drive (key 2), clicked on the strip.
    click(page->getDeleteButton(), t);
    ASSERT_EQ(page->getOverview().getMode(), EffectOverviewComponent::deleteMode);
    auto& overview = page->getOverview();
    clickAt(overview, overview.getSlotBounds(1).getCentre(), t);
    EXPECT_EQ(page->getOverview().getMode(), EffectOverviewComponent::normalMode);
    const std::vector<uint32_t> afterDelete{compId, 1u, hallId, delayId, chorusId};
    ASSERT_TRUE(
        pumpUntil([&] { return deviceChain() == afterDelete && page->getPedalViews().size() == 10; }));
    EXPECT_EQ(pedalChain(), afterDelete);
    EXPECT_EQ(page->getOverview().getNumSlotItems(), 9);

    // Delete mode left on the empty space before the chain deletes nothing.
    click(page->getDeleteButton(), t);
    page->effectSlotClicked(0);
    pump(300);
    EXPECT_EQ(pedalChain(), afterDelete);

    // An empty slot after the compressor (the gap after key 1).
    click(page->getAddButton(), t);
    page->effectSlotClicked(1);
    const std::vector<uint32_t> afterAdd{compId, 1u, 0u, hallId, delayId, chorusId};
    ASSERT_TRUE(pumpUntil([&] { return deviceChain() == afterAdd; }));
    EXPECT_EQ(pedalChain(), afterAdd);

    // The delay (slot 3) to the front.
    page->effectMoved(&page->getOverview(), 3, 0);
    const std::vector<uint32_t> afterMove{delayId, compId, 1u, 0u, hallId, chorusId};
    ASSERT_TRUE(pumpUntil([&] { return deviceChain() == afterMove; }));
    EXPECT_EQ(pedalChain(), afterMove);
    EXPECT_TRUE(pumpUntil([this] { return page->getPedalViews().at(0)->getView().effectId == delayId; }));
}

TEST_F(EditorTest, ClipCreatedAndPastedBackArrivesWholeWithAutoSaveRestored)
{
    connectAndOpen();
    ASSERT_TRUE(device().autoSave());

    // The drive and the reverb (slots 1 and 2) as a clip.
    auto t = juce::Time::currentTimeMillis();
    click(page->getClipButton(), t);
    ASSERT_EQ(page->getOverview().getMode(), EffectOverviewComponent::clipMode);
    page->effectSlotsSelected(1, 3);
    EXPECT_EQ(page->getOverview().getMode(), EffectOverviewComponent::normalMode);
    ASSERT_TRUE(pumpUntil([this] { return page->getClipboard().getNumRows() == 1; }, 10000));
    auto& list = page->getClipboard();
    clickAt(list, list.getRowPosition(0, true).getCentre(), t);
    ASSERT_EQ(list.getSelectedRow(), 0);
    const auto file = getClipboardFolder().getChildFile(page->getClipboard().getSelectedClipFilename());
    EXPECT_TRUE(file.getFileName().startsWith("Clip 1_"));
    ClipboardClip clip;
    ASSERT_TRUE(readClipFile(device(), file, clip));
    EXPECT_EQ(clip.name, "Clip 1");
    EXPECT_EQ(clip.effectIds,
              (std::vector<int32_t>{static_cast<int32_t>(driveId), static_cast<int32_t>(hallId)}));

    // Delete the compressor to make room, then paste the clip at the front.
    click(page->getDeleteButton(), t);
    page->effectSlotClicked(1);
    const std::vector<uint32_t> afterDelete{driveId, hallId, delayId, chorusId};
    ASSERT_TRUE(pumpUntil([&] { return deviceChain() == afterDelete; }));
    pedal->clearReceivedMessages();
    // A slow pedal: the paste waits for several replies, the page does not.
    pedal->setReplyDelayMs(1000);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    page->clipDropped(-1);
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 900.0);
    EXPECT_TRUE(page->isPastingClip());
    pump(100);
    pedal->setReplyDelayMs(0);
    const std::vector<uint32_t> pasted{driveId, hallId, driveId, hallId, delayId, chorusId};
    ASSERT_TRUE(pumpUntil([&] { return deviceChain() == pasted && !page->isPastingClip(); }, 30000))
        << "pedal chain size " << pedalChain().size();
    EXPECT_EQ(withoutTrailingEmpty(pedalChain()), pasted);

    // Auto save went off around the insert and is back on.
    EXPECT_EQ(autoSaveValuesSent(*pedal), (std::vector<int>{0, 1}));
    EXPECT_TRUE(pumpUntil([this] { return pedal->getGlobalSettings()[15] == 1; }, 10000));
    EXPECT_TRUE(device().autoSave());
}

namespace
{
/** A clip of the drive and the reverb made on the page, waited for in its clipboard;
    returns the clip's file (none when it did not come). */
juce::File makeClipAndRoom(EditorPageComponent& page, const std::function<bool(std::function<bool()>)>& until)
{
    page.effectSlotsSelected(1, 3);
    if (!until([&page] { return page.getClipboard().getNumRows() == 1; }))
        return {};
    return getClipboardFolder().getChildFile(
        page.getClipboard().getRootTree().getChild(0).getProperty("filename").toString());
}
} // namespace

// Two clips dropped quickly on a pedal that answers after a second: the second is refused
// and told while the first is still going in, the first lands whole, and auto save goes
// off once and on once.
TEST_F(EditorTest, ASecondClipDroppedDuringAPasteIsRefusedAndTold)
{
    connectAndOpen();
    ASSERT_TRUE(device().autoSave());
    auto t = juce::Time::currentTimeMillis();
    click(page->getClipButton(), t);
    ASSERT_NE(makeClipAndRoom(*page, [](std::function<bool()> c) { return pumpUntil(c, 10000); }),
              juce::File());
    auto& list = page->getClipboard();
    clickAt(list, list.getRowPosition(0, true).getCentre(), t);
    click(page->getDeleteButton(), t);
    page->effectSlotClicked(1);
    const std::vector<uint32_t> afterDelete{driveId, hallId, delayId, chorusId};
    ASSERT_TRUE(pumpUntil([&] { return deviceChain() == afterDelete; }));

    pedal->clearReceivedMessages();
    pedal->setReplyDelayMs(1000);
    page->clipDropped(-1);
    page->clipDropped(-1);
    EXPECT_EQ(noticesContaining("still being pasted"), 1);
    pedal->setReplyDelayMs(0);
    const std::vector<uint32_t> pasted{driveId, hallId, driveId, hallId, delayId, chorusId};
    ASSERT_TRUE(pumpUntil([&] { return deviceChain() == pasted && !page->isPastingClip(); }, 60000));
    EXPECT_EQ(pedalChain(), pasted);
    EXPECT_EQ(autoSaveValuesSent(*pedal), (std::vector<int>{0, 1}));
    EXPECT_EQ(pedal->getGlobalSettings()[15], 1);
    EXPECT_EQ(noticesContaining("could not"), 0);
}

// The pedal goes right after it switched auto save off for a paste: the paste is told as
// failed, once, and when the pedal is back its auto save is the user's again. A clip file
// damaged after it was listed is told too, and nothing reaches the pedal.
TEST_F(EditorTest, APasteCutShortByThePedalOrADamagedClipIsToldAndAutoSaveComesBack)
{
    connectAndOpen();
    ASSERT_TRUE(device().autoSave());
    auto t = juce::Time::currentTimeMillis();
    click(page->getClipButton(), t);
    const auto file = makeClipAndRoom(*page, [](std::function<bool()> c) { return pumpUntil(c, 10000); });
    ASSERT_NE(file, juce::File());
    auto& list = page->getClipboard();
    clickAt(list, list.getRowPosition(0, true).getCentre(), t);
    click(page->getDeleteButton(), t);
    page->effectSlotClicked(1);
    const std::vector<uint32_t> afterDelete{driveId, hallId, delayId, chorusId};
    ASSERT_TRUE(pumpUntil([&] { return deviceChain() == afterDelete; }));

    // Damaged on disk after it was listed.
    juce::MemoryBlock whole;
    ASSERT_TRUE(file.loadFileAsData(whole));
    ASSERT_TRUE(file.replaceWithText("not a clip"));
    pedal->clearReceivedMessages();
    page->clipDropped(-1);
    ASSERT_TRUE(pumpUntil([&] { return !page->isPastingClip(); }, 30000));
    EXPECT_EQ(noticesContaining("could not be read"), 1);
    // The list's next reload finds the same damaged file: it was told already.
    list.reloadClips();
    pump(20);
    EXPECT_EQ(noticesContaining("could not be read"), 1);
    EXPECT_EQ(deviceChain(), afterDelete);
    EXPECT_TRUE(autoSaveValuesSent(*pedal).empty());
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump(20);
    ASSERT_TRUE(file.replaceWithData(whole.getData(), whole.getSize()));

    // Unplugged as soon as auto save went off.
    std::thread unplugger(
        [this]
        {
            for (int i = 0; i < 20000 && autoSaveValuesSent(*pedal).empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pedal->vanishPorts();
        });
    page->clipDropped(-1);
    ASSERT_TRUE(pumpUntil([&] { return !page->isPastingClip(); }, 60000));
    unplugger.join();
    EXPECT_EQ(autoSaveValuesSent(*pedal), std::vector<int>{0});
    EXPECT_EQ(noticesContaining("could not be pasted"), 1);
    EXPECT_EQ(noticesContaining("switched on again when it is connected next"), 1);
    EXPECT_EQ(pedal->getGlobalSettings()[15], 0);

    pedal->restorePorts();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000));
    EXPECT_TRUE(pumpUntil([this] { return pedal->getGlobalSettings()[15] == 1; }, 10000));
    EXPECT_TRUE(device().autoSave());
}

TEST_F(EditorTest, RestoringTheDefaultsWhileTheTunerShowsLeavesAWorkingPage)
{
    connectAndOpen();
    pedal->sendUnsolicited({0xF0, 0x7D, 0x00, 0x6E, 0x64, 0x0B, 0xF7}); // the pedal shows its tuner
    ASSERT_TRUE(pumpUntil([this] { return page->getTunerView() != nullptr; }, 10000));

    // The pedal goes through its factory reset (state 7) and comes back connected; its
    // tuner is off afterwards, and the page must not keep showing it.
    // The restoring state can be over before anyone looks (also a listener, told on a
    // thread of its own), and the state before and after it is the same: the device's
    // record of its states shows the restore and the connected state after it.
    const auto mark = device().getStateHistory().mark();
    device().startAllInitialize();
    const auto restoredAndBack = [&]
    {
        const auto states = device().getStateHistory().since(mark);
        const auto restoring = std::find(states.begin(), states.end(), DeviceState::RestoringDefaults);
        return restoring != states.end() &&
               std::find(restoring, states.end(), DeviceState::Connected) != states.end();
    };
    // The message thread is kept from running meanwhile, as a busy machine may keep it:
    // the page hears of the restore only once it is over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!restoredAndBack() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(restoredAndBack()) << ::testing::PrintToString(device().getStateHistory().since(mark));
    // The notifications of the last state reach the page; the state is connected for good.
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 10000));
    // The page hears of it on the message thread, after the notifier's thread has run: a
    // loaded machine takes its time, so its reaction (which lasts) is waited for.
    EXPECT_TRUE(pumpUntil(
        [this] { return page->getTunerView() == nullptr && page->getOverview().isVisible(); }, 10000));
    EXPECT_EQ(page->getTunerView(), nullptr);
    EXPECT_TRUE(page->getOverview().isVisible());
    // The patch selected again at the restore's end rebuilds the page once more; the click
    // comes after, as a user's would.
    ASSERT_TRUE(settleDeviceNotifications());
    auto t = juce::Time::currentTimeMillis();
    click(page->getDeleteButton(), t);
    EXPECT_TRUE(page->getDeleteButton().getToggleState());
}

// An unplug and a reconnect quicker than the page hears of them: the state the page then
// reads is connected again, and still the tuner, which the pedal dropped, goes.
TEST_F(EditorTest, AQuickUnplugAndReconnectWhileTheTunerShowsClosesIt)
{
    connectAndOpen();
    pedal->sendUnsolicited({0xF0, 0x7D, 0x00, 0x6E, 0x64, 0x0B, 0xF7}); // the pedal shows its tuner
    ASSERT_TRUE(pumpUntil([this] { return page->getTunerView() != nullptr; }, 10000));
    ASSERT_TRUE(settleDeviceNotifications());

    const auto mark = device().getStateHistory().mark();
    // What the port check does for ports that went and came back, here on the message
    // thread itself, which runs nothing else meanwhile, as a busy machine may keep it: the
    // page hears of the unplug only once the pedal is connected again. (The connect opens
    // the ports on the message thread, so another thread could not do it while this one
    // waits.)
    int connected = -1;
    device().disconnect();
    device().connect([&connected](bool ok) { connected = ok ? 1 : 0; });
    if (connected == 1)
        device().setState(DeviceState::Connected);
    ASSERT_EQ(connected, 1) << device().getLastError();
    const auto states = device().getStateHistory().since(mark);
    ASSERT_NE(std::find(states.begin(), states.end(), DeviceState::Disconnected), states.end())
        << ::testing::PrintToString(states);
    ASSERT_EQ(device().getState(), DeviceState::Connected);

    EXPECT_TRUE(pumpUntil(
        [this] { return page->getTunerView() == nullptr && page->getOverview().isVisible(); }, 10000));
    ASSERT_TRUE(settleDeviceNotifications());
    EXPECT_EQ(page->getTunerView(), nullptr);
    EXPECT_FALSE(page->getTunerButton().getToggleState());
}

TEST_F(EditorTest, NameAndLevelReachThePedal)
{
    connectAndOpen();
    const auto pedalName = [this]
    {
        PedalPatchContents contents;
        return pedal->getEditBufferContents(contents) ? contents.name : std::string();
    };

    auto& name = page->getPatchNameLabel();
    name.showEditor();
    auto* editor = name.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText({}, false);
    editor->insertTextAtCaret("Dry/Wet:Lead*"); // refused characters and too long
    EXPECT_EQ(editor->getText(), "DryWetLead");
    editor->setText({}, false);
    editor->insertTextAtCaret("Abc");
    name.hideEditor(false);
    // Three characters and seven blanks, each waited for on a device thread.
    EXPECT_TRUE(pumpUntil([&] { return pedalName() == "Abc       "; }, 20000)) << "'" << pedalName() << "'";

    page->getLevelKnob().setValue(101, juce::sendNotificationSync);
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            PedalPatchContents contents;
            return pedal->getEditBufferContents(contents) && contents.patchParams[7] == 101;
        },
        10000));
}

TEST_F(EditorTest, LabelsShowTheirStartingTextsUntilThePedalIsThere)
{
    ASSERT_NE(device().getState(), DeviceState::Connected);
    auto early = std::make_unique<EditorPageComponent>();
    EXPECT_EQ(early->getPatchNumberLabel().getText(), "020");
    EXPECT_EQ(early->getPatchNameLabel().getText(), "---");
    EXPECT_EQ(early->getProcessorLabel().getText(), "Processor 0%");
    EXPECT_EQ(early->getTempoLabel().getText(), "120 BPM");
    EXPECT_FALSE(early->getPatchNumberLabel().isVisible());

    // The first rebuild comes with the connected pedal.
    connectAndOpen();
    EXPECT_TRUE(pumpUntil([&] { return early->getPatchNumberLabel().getText() != "020"; }, 10000));
    EXPECT_TRUE(early->getPatchNumberLabel().isVisible());
    early.reset();
}

// Every connect sends the notifications that reload the edit buffer (6, 7, 11): they close
// the picker of a unit that may be gone, but a failure told before, here a damaged clipboard
// list found at start, stays open until its OK is pressed; so it does through a reconnect.
TEST_F(EditorTest, AToldFailureStaysOpenThroughTheNotificationsOfAConnect)
{
    getClipboardFolder().createDirectory();
    ASSERT_TRUE(getClipboardFolder().getChildFile("Clips.db").replaceWithText("not a list"));
    connectAndOpen();
    const juce::String told = "clipboard list could not be read";
    ASSERT_EQ(noticesContaining(told), 1);

    const auto openPicker = [this]
    {
        page->openEffectPicker(2);
        return juce::Component::SafePointer<juce::Component>(juce::Component::getCurrentlyModalComponent());
    };
    for (int what : {6, 7, 11})
    {
        auto picker = openPicker();
        auto* window = dynamic_cast<juce::DialogWindow*>(picker.getComponent());
        ASSERT_NE(window, nullptr) << what;
        ASSERT_NE(dynamic_cast<EffectPickerComponent*>(window->getContentComponent()), nullptr) << what;
        page->deviceDataChanged(what);
        EXPECT_TRUE(pumpUntil([&] { return picker == nullptr; }, 10000)) << what << ": the picker closes";
        EXPECT_EQ(noticesContaining(told), 1) << what;
    }

    // Unplugged and back: the connect's notifications close the picker opened before.
    auto picker = openPicker();
    const auto mark = device().getStateHistory().mark();
    pedal->vanishPorts();
    const auto since = [&](int state)
    {
        const auto states = device().getStateHistory().since(mark);
        return std::find(states.begin(), states.end(), state) != states.end();
    };
    ASSERT_TRUE(pumpUntil([&] { return since(DeviceState::PortsGone) || since(DeviceState::Disconnected); }));
    pedal->restorePorts();
    ASSERT_TRUE(pumpUntil([&] { return since(DeviceState::Connected) && picker == nullptr; }, 60000))
        << "state " << device().getState();
    EXPECT_EQ(noticesContaining(told), 1);
}
