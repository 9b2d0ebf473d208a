// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware update dialog: its stages, and the whole update through the program.
#include "ContainerFixture.h"

#include "app/AppFont.h"
#include "app/QVUpdaterProgressComponent.h"
#include "support/HoldsInOrder.h"

#include <iterator>
#include <thread>

namespace
{
juce::Colour pixel(juce::Component& component, int x, int y)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f).getPixelAt(x, y);
}

/** Sends a notification as the device does, from a thread of its own, and runs the
    message loop until the dialog has taken it. */
void notifyFromDeviceThread(QVUpdaterProgressComponent& dialog, int stage, float progress)
{
    std::thread([&dialog, stage, progress] { dialog.firmwareUpdateProgress(stage, progress); }).join();
    ASSERT_TRUE(drainMessageThread());
}

QVUpdaterProgressComponent* findOpenDialog()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(modal->getModalComponent(i)))
            if (auto* dialog = dynamic_cast<QVUpdaterProgressComponent*>(window->getContentComponent()))
                return dialog;
    return nullptr;
}

/** Waits for the updater to open and then for its "OK", which shows once the update ended. */
void waitForUpdaterResult(juce::Component::SafePointer<QVUpdaterProgressComponent>& shown)
{
    QVUpdaterProgressComponent* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = findOpenDialog()) != nullptr; }))
        << QV::getInstance().getLastError();
    shown = dialog;
    ASSERT_TRUE(pumpUntil([&] { return shown != nullptr && shown->getOkButton().isVisible(); }));
}

/** Content that lists firmware 2.20 for the guitar pedal as an update to install. */
ServedContent newerFirmware()
{
    ServedContent served;
    served.firmwareVersion = "2.20";
    served.firmwareUpdate = true;
    return served;
}

/** Puts a firmware archive holding this data as "QV-G11.KUF" where the server serves it. */
void serveFirmwareArchive(const juce::File& root, const std::string& firmware)
{
    juce::ZipFile::Builder builder;
    builder.addEntry(new juce::MemoryInputStream(firmware.data(), firmware.size(), true), 6, "QV-G11.KUF",
                     juce::Time::getCurrentTime());
    const auto zip = root.getChildFile("FirmwareUpdate/QV-G11.zip");
    zip.getParentDirectory().createDirectory();
    juce::FileOutputStream out(zip);
    ASSERT_TRUE(builder.writeToStream(out, nullptr));
}

const juce::Colour donePart(0xff2191af), restPart(0xff1e6186), background(0xff1c2026);
} // namespace

TEST(FirmwareDialog, StagesOneAndThree)
{
    appSettings();
    QV::getInstance().announceFirmwareProgress(QuorvelDeviceDelegate::firmwareStarting, 0.0f);
    pumpFor(100);
    QVUpdaterProgressComponent dialog;
    dialog.setSize(352, 124);
    EXPECT_EQ(dialog.getStatusText(), "Downloading...");
    EXPECT_FALSE(dialog.getOkButton().isVisible());
    EXPECT_EQ(pixel(dialog, 40, 80), background); // no bar before stage 1

    notifyFromDeviceThread(dialog, QuorvelDeviceDelegate::firmwareWriting, 0.5f);
    ASSERT_EQ(dialog.getStatusText(), "Updating...");
    EXPECT_FLOAT_EQ(dialog.getProgress(), 0.45f);
    // 288 pixels of bar from x 32: 129 done, the rest still to go.
    EXPECT_EQ(pixel(dialog, 32, 80), donePart);
    EXPECT_EQ(pixel(dialog, 160, 80), donePart);
    EXPECT_EQ(pixel(dialog, 162, 80), restPart);
    EXPECT_EQ(pixel(dialog, 318, 80), restPart);
    EXPECT_EQ(pixel(dialog, 320, 80), background);
    EXPECT_FALSE(dialog.getOkButton().isVisible());

    notifyFromDeviceThread(dialog, QuorvelDeviceDelegate::firmwareFailed, 0.0f);
    ASSERT_TRUE(dialog.getOkButton().isVisible());
    EXPECT_EQ(dialog.getStatusText(), "Error updating device firmware.");
    EXPECT_EQ(dialog.getOkButton().getBounds(), juce::Rectangle<int>(154, 82, 44, 26));
    EXPECT_EQ(pixel(dialog, 40, 80), background);

    // The last write progress overtaken by the end on its way: the end stays.
    notifyFromDeviceThread(dialog, QuorvelDeviceDelegate::firmwareWriting, 1.0f);
    EXPECT_EQ(dialog.getStatusText(), "Error updating device firmware.");
    EXPECT_TRUE(dialog.getOkButton().isVisible());
}

// The dialog opens only once the device is in the update, so a quick failure may
// already be over: it shows that last stage with its "OK". A failure, once told, is the
// end of that update: an "Updater Done" after it is told as success neither by the device
// nor by the dialog.
TEST(FirmwareDialog, OpenedAfterAFastFailureShowsItAndNothingLaterTurnsItIntoSuccess)
{
    auto& device = QV::getInstance();
    device.announceFirmwareProgress(QuorvelDeviceDelegate::firmwareStarting, 0.0f);
    device.announceFirmwareProgress(QuorvelDeviceDelegate::firmwareFailed, 0.0f);
    device.announceFirmwareProgress(QuorvelDeviceDelegate::firmwareDone, 1.0f);
    int stage = -1;
    float value = 0.0f;
    device.getLastFirmwareProgress(stage, value);
    EXPECT_EQ(stage, QuorvelDeviceDelegate::firmwareFailed);

    QVUpdaterProgressComponent dialog;
    EXPECT_TRUE(dialog.getStatusText().startsWith("Error updating device firmware."));
    EXPECT_TRUE(dialog.getOkButton().isVisible());
    // The stages travel on threads of their own: a done that overtook nothing still loses.
    notifyFromDeviceThread(dialog, QuorvelDeviceDelegate::firmwareDone, 1.0f);
    EXPECT_TRUE(dialog.getStatusText().startsWith("Error updating device firmware."));
    pumpFor(100);
}

// Each cause is told in words of its own, and with what the user can do: a pedal that
// went is to be plugged in again, one still there can be used, and where the pedal had the
// whole file and did not confirm it, the update may have been installed (never that the
// present firmware was kept).
TEST(FirmwareDialog, EachFailureTellsItsCauseAndWhatToDo)
{
    appSettings();
    struct Advice
    {
        FirmwareFailure failure;
        const char* says;
        bool keptFirmware;
    };
    const Advice table[] = {{FirmwareFailure::download, "can be used", true},
                            {FirmwareFailure::damagedArchive, "can be used", true},
                            {FirmwareFailure::noUpdateFile, "can be used", true},
                            {FirmwareFailure::localFile, "can be used", true},
                            {FirmwareFailure::pedalStopped, "can be used", true},
                            {FirmwareFailure::noRoom, "can be used", true},
                            {FirmwareFailure::pedalRefused, "can be used", true},
                            {FirmwareFailure::unplugged, "plug it in again", true},
                            {FirmwareFailure::unconfirmed, "may have been installed", false},
                            {FirmwareFailure::unpluggedAtEnd, "plug the pedal in again", false}};
    juce::StringArray causes;
    for (const auto& row : table)
    {
        const auto text = QVUpdaterProgressComponent::describeFailure(row.failure);
        const auto advice = text.fromFirstOccurrenceOf("\n", false, false);
        EXPECT_TRUE(advice.contains(row.says)) << text;
        EXPECT_EQ(advice.contains("present firmware"), row.keptFirmware) << text;
        EXPECT_EQ(advice.contains("may have been installed"), !row.keptFirmware) << text;
        EXPECT_EQ(advice.contains("plug"),
                  row.failure == FirmwareFailure::unplugged || row.failure == FirmwareFailure::unpluggedAtEnd)
            << text;
        causes.addIfNotAlreadyThere(text.upToFirstOccurrenceOf("\n", false, false));
    }
    EXPECT_EQ(causes.size(), static_cast<int>(std::size(table)));
    EXPECT_TRUE(QVUpdaterProgressComponent::describeFailure(FirmwareFailure::none).isEmpty());
}

// An unfinished file the pedal could not remove is told, with when it goes; the pedal
// still keeps its firmware (the file was never closed). Without one, nothing is said of it.
TEST(FirmwareDialog, AnUnfinishedFileLeftOnThePedalIsTold)
{
    appSettings();
    for (const auto failure : {FirmwareFailure::pedalStopped, FirmwareFailure::unplugged})
    {
        const auto left = QVUpdaterProgressComponent::describeFailure(failure, true);
        EXPECT_TRUE(left.contains("unfinished firmware file stays on the pedal")) << left;
        EXPECT_TRUE(left.contains("connected next")) << left;
        EXPECT_TRUE(left.contains("present firmware")) << left;
        const auto clean = QVUpdaterProgressComponent::describeFailure(failure, false);
        EXPECT_FALSE(clean.contains("unfinished")) << clean;
    }
}

// The pedal's "Updater Done" is the end of the update whenever it comes: a failure that
// arrives after it (the notifications travel on threads of their own) does not replace it.
TEST(FirmwareDialog, UpdaterDoneThatCameFirstStays)
{
    appSettings();
    QV::getInstance().announceFirmwareProgress(QuorvelDeviceDelegate::firmwareStarting, 0.0f);
    QVUpdaterProgressComponent dialog;
    dialog.setSize(352, 124);
    notifyFromDeviceThread(dialog, QuorvelDeviceDelegate::firmwareDone, 1.0f);
    notifyFromDeviceThread(dialog, QuorvelDeviceDelegate::firmwareFailed, 0.0f);
    EXPECT_EQ(dialog.getStatusText(), "Complete! Please restart the device.");
    EXPECT_TRUE(dialog.getOkButton().isVisible());

    // And the device tells nothing after it either.
    QV::getInstance().announceFirmwareProgress(QuorvelDeviceDelegate::firmwareDone, 1.0f);
    QV::getInstance().announceFirmwareProgress(QuorvelDeviceDelegate::firmwareFailed, 0.0f);
    int stage = -1;
    float value = 0.0f;
    QV::getInstance().getLastFirmwareProgress(stage, value);
    EXPECT_EQ(stage, QuorvelDeviceDelegate::firmwareDone);
    pumpFor(100);
}

// The dialog as the page container opens it: its window keeps the content at 352 x 124,
// with "OK" where the layout puts it.
TEST(FirmwareDialog, LaunchedDialogKeepsItsContentSize)
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        GTEST_SKIP() << "the test main does not let this process open windows";
    appSettings();
    QV::getInstance().announceFirmwareProgress(QuorvelDeviceDelegate::firmwareStarting, 0.0f);
    QVUpdaterProgressComponent::launch(new QVUpdaterProgressComponent());
    ASSERT_TRUE(pumpUntil([] { return findOpenDialog() != nullptr; }, 10000));
    auto* dialog = findOpenDialog();
    auto* window = dialog->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getTitleBarHeight(), 24);
    EXPECT_EQ(dialog->getWidth(), 352);
    EXPECT_EQ(dialog->getHeight(), 124);
    notifyFromDeviceThread(*dialog, QuorvelDeviceDelegate::firmwareDone, 0.0f);
    ASSERT_TRUE(dialog->getOkButton().isVisible());
    EXPECT_EQ(dialog->getOkButton().getBounds(), juce::Rectangle<int>(154, 82, 44, 26));
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpUntil([] { return findOpenDialog() == nullptr; }, 5000);
}

// Its "OK", once shown, is pressed from the keyboard as a notice's is, by Return or Space
// delivered as the window system delivers them; before, the keys do nothing.
TEST(FirmwareDialog, ReturnAndSpacePressTheOkOnceItShows)
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        GTEST_SKIP() << "the test main does not let this process open windows";
    appSettings();
    for (const int key : {juce::KeyPress::returnKey, juce::KeyPress::spaceKey})
    {
        SCOPED_TRACE(key == juce::KeyPress::returnKey ? "Return" : "Space");
        QV::getInstance().announceFirmwareProgress(QuorvelDeviceDelegate::firmwareStarting, 0.0f);
        QVUpdaterProgressComponent::launch(new QVUpdaterProgressComponent());
        ASSERT_TRUE(pumpUntil([] { return findOpenDialog() != nullptr; }, 10000));
        juce::Component::SafePointer<QVUpdaterProgressComponent> dialog(findOpenDialog());
        auto* peer = dialog->getPeer();
        ASSERT_TRUE(pumpUntil([&] { return peer->isFocused() && dialog->hasKeyboardFocus(true); }))
            << "the updater has the keyboard";
        peer->handleKeyPress(juce::KeyPress(key));
        pumpFor(200);
        ASSERT_NE(dialog, nullptr) << "a key closed it while the update runs";

        notifyFromDeviceThread(*dialog, QuorvelDeviceDelegate::firmwareFailed, 0.0f);
        ASSERT_TRUE(dialog->getOkButton().isVisible());
        peer->handleKeyPress(juce::KeyPress(key));
        EXPECT_TRUE(pumpUntil([&] { return dialog == nullptr; })) << "the key pressed its OK";
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        ASSERT_TRUE(pumpUntil([] { return findOpenDialog() == nullptr; }, 5000));
    }
}

// Removing the dialog while notifications are on their way: none reaches it afterwards.
TEST(FirmwareDialog, DeletedWhileNotificationsRun)
{
    std::atomic<bool> stop{false};
    std::thread device(
        [&]
        {
            float p = 0.0f;
            while (!stop)
            {
                QV::getInstance().announceFirmwareProgress(QuorvelDeviceDelegate::firmwareWriting, p);
                p = p > 1.0f ? 0.0f : p + 0.01f;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    for (int i = 0; i < 30; ++i)
    {
        auto dialog = std::make_unique<QVUpdaterProgressComponent>();
        pumpFor(5);
        dialog.reset();
    }
    stop = true;
    device.join();
    pumpFor(200);
    EXPECT_TRUE(QV::getInstance().getListeners().empty());
}

// The whole update: the firmware comes from the content server, the dialog follows the
// stages, "OK" releases the pedal, which restarts and connects again on the new version.
TEST_F(ContainerTest, FirmwareUpdateEndToEnd)
{
    serve(newerFirmware());
    std::string firmware;
    for (int i = 0; i < 3000; ++i)
        firmware.push_back(static_cast<char>((i * 31 + 7) & 0xFF));
    ASSERT_NO_FATAL_FAILURE(serveFirmwareArchive(root, firmware));
    auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    config.updatedFirmwareVersion = "2.20";
    // The user answers "OK" and then restarts the pedal, which is away for many port
    // checks, as a real pedal's restart is: a pedal that restarted by itself after a time
    // could come back before a loaded machine gave the click, and one away for a check
    // and a half falls between two checks when the timer runs late, and the released
    // device, which then sees only ports that stay, never connects it again.
    config.restartDelayMs = 30 * 60 * 1000;
    config.restartDurationMs = 10 * KestDevice::portCheckPeriodMs;
    attachPedal(config);
    const auto mark = device().getStateHistory().mark();
    makeContainer();

    QVUpdaterProgressComponent* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = findOpenDialog()) != nullptr; })) << device().getLastError();
    EXPECT_TRUE(storedSince(mark, DeviceState::UpdatingFirmware));
    ASSERT_TRUE(pumpUntil([&] { return dialog->getOkButton().isVisible(); }));
    EXPECT_EQ(dialog->getStatusText(), "Complete! Please restart the device.");
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 1);

    const auto released = device().getStateHistory().mark();
    dialog->getOkButton().triggerClick();
    ASSERT_TRUE(pumpUntil([] { return findOpenDialog() == nullptr; }));
    // Released first; the disconnect may be over by the next look.
    ASSERT_TRUE(pumpUntil([&] { return storedSince(released, DeviceState::Disconnected); }));
    pedal->restartNow();
    ASSERT_TRUE(pumpUntil([this] { return pedal->getRestartCount() == 1; }));
    ASSERT_TRUE(pumpUntil([] { return device().isConnected(); })) << device().getLastError();
    EXPECT_EQ(device().deviceVersion.modelVersion, "2.20");
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 1);
    EXPECT_EQ(findOpenDialog(), nullptr);
}

// The pedal restarts by itself after the update and connects again on the new version:
// the dialog still tells "Complete!" through the disconnect and the connect, and its "OK"
// then releases the pedal, as after any update.
TEST_F(ContainerTest, FirmwareResultWaitsThroughThePedalsReturnAndOkReleasesIt)
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        GTEST_SKIP() << "the test main does not let this process open windows";
    serve(newerFirmware());
    ASSERT_NO_FATAL_FAILURE(serveFirmwareArchive(root, std::string(2000, '\x5a')));
    auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    config.updatedFirmwareVersion = "2.20";
    // Away for many port checks, as a real pedal's restart is: the default, a check and a
    // half, falls between two checks when a loaded machine runs the timer late, and the
    // device, which sees only ports that go and come, then waits in the update for ever.
    config.restartDurationMs = 10 * KestDevice::portCheckPeriodMs;
    attachPedal(config);
    // The pedal restarts a moment after the update and may be connected again before this
    // thread has seen the dialog's OK: the return is read from the record of states.
    const auto start = device().getStateHistory().mark();
    makeContainer();

    juce::Component::SafePointer<QVUpdaterProgressComponent> shown;
    ASSERT_NO_FATAL_FAILURE(waitForUpdaterResult(shown));
    ASSERT_TRUE(pumpUntil([this] { return pedal->getRestartCount() == 1; }, 60000));
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            return holdsInOrder(device().getStateHistory().since(start),
                                std::vector<int>{DeviceState::UpdatingFirmware, DeviceState::Connected});
        },
        60000))
        << device().getLastError();
    ASSERT_TRUE(drainMessageThread());
    ASSERT_NE(shown, nullptr) << "the result waits for its OK";
    EXPECT_EQ(shown->getStatusText(), "Complete! Please restart the device.");
    EXPECT_EQ(device().deviceVersion.modelVersion, "2.20");

    const auto released = device().getStateHistory().mark();
    shown->getOkButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return shown == nullptr; }));
    EXPECT_TRUE(pumpUntil([&] { return storedSince(released, DeviceState::Disconnected); }))
        << "OK disconnects the pedal";
}

namespace
{
int countOpenUpdaters()
{
    int n = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(desktop.getComponent(i)))
            if (dynamic_cast<QVUpdaterProgressComponent*>(window->getContentComponent()) != nullptr)
                ++n;
    return n;
}

/** A firmware archive whose stored entry had 16 bytes changed after its checksum. */
void serveDamagedFirmwareArchive(const juce::File& root, const std::string& firmware)
{
    juce::ZipFile::Builder builder;
    builder.addEntry(new juce::MemoryInputStream(firmware.data(), firmware.size(), true), 0, "QV-G11.KUF",
                     juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    ASSERT_TRUE(builder.writeToStream(out, nullptr));
    std::string zip(static_cast<const char*>(out.getData()), out.getDataSize());
    const auto at = zip.find(firmware);
    ASSERT_NE(at, std::string::npos);
    for (size_t i = 0; i < 16; ++i)
        zip[at + 500 + i] = static_cast<char>(~zip[at + 500 + i]);
    const auto file = root.getChildFile("FirmwareUpdate/QV-G11.zip");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithData(zip.data(), zip.size()));
}
} // namespace

// A state notification may come twice for one change: one update opens one updater.
TEST_F(ContainerTest, OneUpdateOpensOneUpdater)
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        GTEST_SKIP() << "the test main does not let this process open windows";
    serve({});
    makeContainer();
    device().setState(DeviceState::UpdatingFirmware);
    content->deviceStateChanged();
    content->deviceStateChanged();
    ASSERT_TRUE(drainMessageThread());
    EXPECT_EQ(countOpenUpdaters(), 1);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpUntil([] { return countOpenUpdaters() == 0; }, 5000);
    device().setState(DeviceState::NoDevice);
}

// An update whose archive is damaged installs nothing: the one updater tells the failure
// with its cause, the pedal is connected with its present firmware meanwhile, and "OK"
// leaves it connected.
TEST_F(ContainerTest, FailedUpdateTellsItsCauseAndThePedalIsUsed)
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        GTEST_SKIP() << "the test main does not let this process open windows";
    serve(newerFirmware());
    ASSERT_NO_FATAL_FAILURE(serveDamagedFirmwareArchive(root, std::string(3000, '\x5a')));
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    makeContainer();

    juce::Component::SafePointer<QVUpdaterProgressComponent> shown;
    ASSERT_NO_FATAL_FAILURE(waitForUpdaterResult(shown));
    EXPECT_TRUE(shown->getStatusText().startsWith("Error updating device firmware."));
    EXPECT_TRUE(shown->getStatusText().contains("archive is damaged")) << shown->getStatusText();
    ASSERT_TRUE(pumpUntil([] { return device().isConnected(); }, 60000)) << device().getLastError();
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 0);
    EXPECT_EQ(countOpenUpdaters(), 1);

    // The text stands above "OK", inside the dialog, which its window holds whole.
    juce::GlyphArrangement text;
    text.addJustifiedText(getAppFont(15.0f, juce::Font::bold), shown->getStatusText(), 8.0f, 32.0f,
                          (float)shown->getWidth() - 16.0f, juce::Justification::horizontallyCentred);
    EXPECT_LE(text.getBoundingBox(0, -1, true).getBottom(), (float)shown->getOkButton().getY());
    EXPECT_EQ(shown->getOkButton().getBottom(), shown->getHeight() - 16);
    auto* window = shown->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_GE(window->getHeight(), shown->getHeight() + 24);

    const auto mark = device().getStateHistory().mark();
    shown->getOkButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return shown == nullptr; }));
    pumpFor(500);
    EXPECT_FALSE(storedSince(mark, DeviceState::Disconnected));
    EXPECT_TRUE(device().isConnected());
}
