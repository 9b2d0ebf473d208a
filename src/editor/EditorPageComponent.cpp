// SPDX-License-Identifier: GPL-3.0-or-later
// The editor page's structure: children, layout, painting, the rebuild from the
// device's data and the reactions to device notifications. The user actions are in
// EditorPageActions.cpp.
#include "editor/EditorPageComponent.h"

#include "app/AppFont.h"
#include "app/DeviceStatusMessage.h"
#include "app/EmbeddedImage.h"
#include "app/MessageThreadHandOff.h"
#include "app/QVDialogComponent.h"
#include "device/QV.h"
#include "editor/BWTunerComponent.h"
#include "editor/ColorTunerComponent.h"

#include <algorithm>
#include <initializer_list>

namespace
{
// The page is stacked from the top: a strip of 120 pixels, a pedal band of 280, and from y = 400
// down the patch list beside the clipboard.
constexpr int stripHeight = 120;
constexpr int bandHeight = 280;
constexpr int listTop = stripHeight + bandHeight;
// A pedal at full width takes 244 pixels, and the pitch of 260 leaves a gap of 16, the same as
// contentMargin. Change these three together, since resized() mixes them.
constexpr int pedalWidth = 244;
constexpr int pedalPitch = 260;
constexpr int contentMargin = 16;
constexpr int modifiedPollMs = 500;
// When the connected device reports this model id, rebuildFromPatch() ignores the mask in
// patchParams[18] and shows no impulse-response placeholder.
constexpr uint32_t modelWithoutIrMask = 0x6E001900;

const juce::Colour pageColour(0xff1a1e24);
const juce::Colour labelTextColour(0xffe1f8fe);
const juce::Colour buttonTextNormal(0xffdff8fe);
const juce::Colour buttonTextModified(0xfff7aa67);

// The range test comes first because shifting a 32-bit value by a negative count or by 32 and more
// is undefined. The cast to unsigned makes bit 31 an ordinary bit. For example, mask 5 has bits 0
// and 2 set, so bit 2 gives true, while bit 1 and bit -1 give false.
bool maskHasBit(int32_t mask, int bit)
{
    return bit >= 0 && bit < 32 && ((static_cast<uint32_t>(mask) >> bit) & 1u) != 0;
}

/** A small drawing that stands for an impulse-response unit without its own icon. */
const char* const irPlaceholderSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 68 96" width="68" height="96">)"
    R"(<g id="efx_IR_01"><rect x="4" y="4" width="60" height="88" rx="8" fill="#282f39" stroke="#2191af")"
    R"( stroke-width="4"/><path d="M14 62 L24 62 L28 30 L34 74 L40 46 L44 62 L54 62" fill="none")"
    R"( stroke="#d4ecf3" stroke-width="4" stroke-linejoin="round"/></g></svg>)";
} // namespace

EditorPageComponent::EditorPageComponent()
{
    // Comes before the page registers with the device, because the device callbacks below all go
    // through handOffToMessageThread() with this page as their target.
    prepareForHandOff(*this);

    levelKnob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    levelKnob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 30, 13);
    levelKnob.setRange(0.0, 120.0, 1.0);
    levelKnob.addListener(this);

    addAndMakeVisible(patchList);
    addAndMakeVisible(clipboard);
    // The viewport takes the content over as its viewed component (it does not own it).
    addAndMakeVisible(contentComponent);
    viewport.setViewedComponent(&contentComponent, false);
    viewport.setScrollBarsShown(false, true);
    addAndMakeVisible(viewport);
    overview.addListener(this);
    // Clipboard rows dropped on the chain: the strip asks what the selected clip holds.
    overview.setClipboardSource(&clipboard,
                                [this](EffectOverviewComponent::ClipDragInfo& info)
                                {
                                    const auto* clip = clipboard.getSelectedClip();
                                    // Without a selected clip that also has a file name the answer
                                    // is false, and info is left untouched.
                                    if (clip == nullptr || clipboard.getSelectedClipFilename().isEmpty())
                                        return false;
                                    info.hasSelectedClip = true;
                                    info.clip = *clip;
                                    info.usage = clipboard.getSelectedClipUsage();
                                    info.patchLoad = clipboard.patchLoad;
                                    return true;
                                });
    addAndMakeVisible(overview);
    addChildComponent(preparingIndicator);

    // Negative sizes are proportions of the total, positive ones are pixels. The patch list may
    // take 50 to 90 percent of the width and prefers 75, the bar is fixed at 4 pixels and the
    // clipboard at 430. The item numbers must match the order of the array in resized(), and the
    // bar is told that it is item 1.
    layout.setItemLayout(0, -0.5, -0.9, -0.75);
    layout.setItemLayout(1, 4, 4, 4);
    layout.setItemLayout(2, 430, 430, 430);
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar>(&layout, 1, true);
    addAndMakeVisible(*resizerBar);

    // Gives a label the shared look with editing switched off, so the labels that can be edited
    // have to turn it on after this call.
    const auto setUpLabel = [this](juce::Label& label, float height, int style, const juce::String& text)
    {
        label.setJustificationType(juce::Justification::topLeft);
        label.setBorderSize({});
        label.setEditable(false, false, false);
        label.setColour(juce::Label::backgroundColourId, juce::Colour(0x00000000));
        label.setColour(juce::Label::textColourId, labelTextColour);
        label.setFont(getAppFont(height, style));
        label.setText(text, juce::dontSendNotification);
        addAndMakeVisible(label);
    };
    // A starting text in the three-digit form: 20 padded with zeros gives "020". The first rebuild
    // replaces it.
    setUpLabel(patchNumberLabel, 24, juce::Font::bold, juce::String(20).paddedLeft('0', 3));
    setUpLabel(patchNameLabel, 24, juce::Font::bold, "---");
    // The second argument allows editing by double click, while a single click does nothing. The
    // edited text reaches the page through the label listener.
    patchNameLabel.setEditable(false, true, false);
    patchNameLabel.addListener(this);
    setUpLabel(processorLabel, 14, juce::Font::plain, TRANS("Processor") + " 0%");
    setUpLabel(tempoLabel, 12, juce::Font::plain, "120 " + TRANS("BPM"));
    tempoLabel.setJustificationType(juce::Justification::centredTop);
    tempoLabel.setEditable(false, true, false);
    tempoLabel.setColour(juce::Label::backgroundWhenEditingColourId, juce::Colour(0xffffffff));
    tempoLabel.setColour(juce::Label::textWhenEditingColourId, juce::Colour(0xff272d2f));
    tempoLabel.setColour(juce::Label::outlineWhenEditingColourId, juce::Colour(0xff343b3d));
    tempoLabel.addListener(this);

    addAndMakeVisible(levelKnob);

    setEmbeddedButtonImages(maxButton, "Editor_Max_BTN");
    maxButton.setClickingTogglesState(true);
    maxButton.addListener(this);
    addAndMakeVisible(maxButton);

    const std::pair<MtImageButton*, const char*> textButtons[] = {
        {&addButton, "Editor_Add_BTN"},   {&deleteButton, "Editor_Delete_BTN"},
        {&clipButton, "Editor_Clip_BTN"}, {&saveButton, "Editor_Save_BTN"},
        {&tapButton, "Editor_Tap_BTN"},   {&tunerButton, "Editor_Tune_BTN"}};
    for (const auto& [button, images] : textButtons)
    {
        setEmbeddedButtonImages(*button, images);
        // The component's name doubles as the translation key, so renaming a button also changes
        // the text that is looked up.
        button->setButtonText(TRANS(button->getName()));
        button->showButtonText = button != &tapButton;
        button->setColour(MtImageButton::textColourNormalId, buttonTextNormal);
        button->setColour(MtImageButton::textColourOverId, juce::Colour(0xffffffff));
        button->setColour(MtImageButton::textColourDownId, buttonTextModified);
        button->setColour(MtImageButton::textColourDisabledId, juce::Colour(0xff2a2e36));
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    // The tap counts at the press and not at the release, so how long the button is held does not
    // shift the moment of the tap.
    tapButton.setTriggeredOnMouseDown(true);

    auto& device = QV::getInstance();
    // The mark is taken before the page starts to listen. A state change that falls between the
    // two lines is then still found in the history by the next deviceStateChanged().
    statesHandled = device.getStateHistory().mark();
    // The result is kept so that releaseListeners() removes the page only if it was really added.
    listening = device.addListener(this);
    startTimer(modifiedPollMs);
    // The device may have been connected long before this page existed, and no notification would
    // come for that. Handling the present state by hand fills the page, and it has to come last
    // because it uses the children set up above.
    onDeviceState(device.getState());
}

// The page leaves the device's listener list first, so that no new notification arrives while the
// children are being taken apart.
EditorPageComponent::~EditorPageComponent()
{
    releaseListeners();
    stopTimer();
    removePedalViews();
    overview.removeListener(this);
}

// May be called more than once: the flag is cleared at the first call and later calls, such as the
// one from the destructor, return at once.
void EditorPageComponent::releaseListeners()
{
    if (!listening)
        return;
    listening = false;
    QV::getInstance().removeListener(this);
}

void EditorPageComponent::selectEditingPatchRow()
{
    patchList.selectEditingPatchRow();
}

void EditorPageComponent::reselectEditingPatchRow()
{
    patchList.reselectEditingPatchRow();
}

void EditorPageComponent::clearEditingPatchRow()
{
    patchList.deselectAllRows();
}

//==============================================================================
void EditorPageComponent::resized()
{
    // The strip's items are placed by their distance from the middle b, which keeps the strip
    // centred at any width. rebuildFromPatch() also calls this method directly, because new pedals
    // need bounds even when the page's size has not changed.
    const int w = getWidth();
    const int h = getHeight();
    const int b = w / 2;

    juce::Component* items[] = {&patchList, resizerBar.get(), &clipboard};
    // In a window lower than 400 pixels the height left for the list would be negative, so it is
    // held at 0.
    layout.layOutComponents(items, 3, 0, listTop, w, juce::jmax(0, h - listTop), false, true);

    // Reads the bar's position, so it has to follow layOutComponents(). The bar starts at y = 400,
    // which puts the button at y = 364, inside the pedal band.
    maxButton.setBounds(w - 32, resizerBar->getY() - 36, 18, 18);
    // At the narrowest window the strip's left end would start left of the page.
    addButton.setBounds(juce::jmax(0, b - 573), 36, 41, 54);
    deleteButton.setBounds(b - 524, 36, 34, 54);
    clipButton.setBounds(b - 477, 36, 34, 54);
    saveButton.setBounds(b + 446, 36, 34, 54);
    tapButton.setBounds(b + 492, 56, 34, 34);
    tunerButton.setBounds(b + 536, 36, 34, 54);
    tempoLabel.setBounds(b + 487, 38, 44, 14);
    overview.setBounds(b - 176, 34, 495, 56);
    patchNumberLabel.setBounds(b - 406, 32, 64, 24);
    patchNameLabel.setBounds(b - 336, 32, 128, 24);
    processorLabel.setBounds(b - 406, 72, 76, 20);
    levelKnob.setBounds(b + 352, 36, 54, 64);
    viewport.setBounds(0, stripHeight, w, bandHeight);
    preparingIndicator.setBounds(viewport.getBounds().withSizeKeepingCentre(100, 100));

    // With Max each pedal keeps its full width and the band scrolls; otherwise the
    // pedals share the page's width.
    const int n = static_cast<int>(pedalViews.size());
    // Five pedals need 5 * 260 + 16 = 1316 pixels. With Max on and a page 1200 wide the content
    // becomes 1316 wide and scrolls; on a page 1400 wide it keeps the page's 1400.
    const int fullWidth = n * pedalPitch + contentMargin;
    const int cw = maxButton.getToggleState() && fullWidth >= w ? fullWidth : w;
    // The scroll position is put back after the content changes size, so a rebuild does not throw
    // the user back to the first pedal.
    const auto scrolled = viewport.getViewPosition();
    contentComponent.setSize(cw, bandHeight);
    viewport.setViewPosition(scrolled);
    // Without pedals there is nothing to place, and the division by n below would be a division by
    // zero.
    if (n < 1)
        return;
    // On a page 1200 wide without Max, four pedals get a share of 300 each. That is more than
    // enough, so they are 244 wide at a pitch of 260 and start at (1200 - 1040) / 2 + 8 = 88. Five
    // pedals get 240 each, so they shrink to 224 at a pitch of 240 and start at 8.
    const int s = cw / n;
    const int viewWidth = s - contentMargin > pedalWidth ? pedalWidth : s - contentMargin;
    const int pitch = s - contentMargin > pedalWidth ? pedalPitch : s;
    const int x0 = static_cast<int>((cw - n * pitch) * 0.5 + 8);
    for (int i = 0; i < n; ++i)
        pedalViews[static_cast<size_t>(i)]->setBounds(x0 + i * pitch, 0, viewWidth,
                                                      static_cast<int>(viewWidth * 1.1));
}

void EditorPageComponent::paint(juce::Graphics& g)
{
    g.fillAll(pageColour);
    auto& device = QV::getInstance();
    // Without a connected device the page shows just the status message. onDeviceState() hides the
    // children for the same states, so they do not cover it.
    if (!device.isConnected())
    {
        drawDeviceStatusMessage(g, getWidth(), getHeight(), device.getState());
        return;
    }
    const int b = getWidth() / 2;
    const auto background =
        getEmbeddedImage(device.kdlCompatibility.getGeneration() >= 2 ? "Editor_Overview_BG_Dark.png"
                                                                      : "Editor_Overview_BG.png");
    // The image is drawn at half its pixel size, and is skipped if it could not be loaded.
    if (background.isValid())
        g.drawImage(background,
                    {static_cast<float>(b - 430), 20.0f, static_cast<float>(background.getWidth()) * 0.5f,
                     static_cast<float>(background.getHeight()) * 0.5f});

    g.setColour(buttonTextNormal);
    g.setFont(getAppFont(12, juce::Font::bold));
    g.drawText(TRANS("LEVEL"), juce::Rectangle<int>(b + 352, 26, 54, 14), juce::Justification::centred,
               false);

    // The load can exceed 1, since the effects' sum is not limited. The label then shows the real
    // figure, such as 130%, while the bar stops at its full 82 pixels.
    const float f = juce::jmin(processorLoad, 1.0f);
    const int x0 = processorLabel.getRight() + 8;
    const int filled = static_cast<int>(f * 82);
    g.setColour(juce::Colour(0xff2191af));
    g.fillRect(x0, 75, filled, 7);
    g.setColour(juce::Colour(0xff1e6186));
    g.fillRect(x0 + filled, 75, static_cast<int>((1.0f - f) * 82), 7);

    // Two triangles flank the slot strip, which reaches from b - 176 to b + 319. The second is the
    // same path moved 512 pixels to the right, so it starts at b + 324. They disappear with the
    // strip while the tuner covers its place.
    if (overview.isVisible())
    {
        juce::Path mark;
        mark.addTriangle(static_cast<float>(b - 188), 56.0f, static_cast<float>(b - 180), 62.0f,
                         static_cast<float>(b - 188), 70.0f);
        g.setColour(juce::Colour(0xff282f39));
        g.fillPath(mark);
        g.fillPath(mark, juce::AffineTransform::translation(512.0f, 0.0f));
    }
}

//==============================================================================
void EditorPageComponent::setEditMode(int mode)
{
    tunerButton.setToggleState(false, juce::dontSendNotification);
    addButton.setToggleState(mode == EffectOverviewComponent::addMode, juce::dontSendNotification);
    deleteButton.setToggleState(mode == EffectOverviewComponent::deleteMode, juce::dontSendNotification);
    clipButton.setToggleState(mode == EffectOverviewComponent::clipMode, juce::dontSendNotification);
    overview.setMode(mode);
}

// Clicks the lit button on the user's behalf, so leaving the mode takes the same path as a real
// click. resetClipMode() differs in that it sets the mode directly.
void EditorPageComponent::cancelEditMode()
{
    if (addButton.getToggleState())
        addButton.triggerClick();
    else if (deleteButton.getToggleState())
        deleteButton.triggerClick();
    else if (clipButton.getToggleState())
        clipButton.triggerClick();
}

// Leaves the add and delete modes alone; just a pending clip action is dropped.
void EditorPageComponent::resetClipMode()
{
    if (overview.getMode() == EffectOverviewComponent::clipMode)
        setEditMode(EffectOverviewComponent::normalMode);
}

// Each view is detached from the page and from the content before clear() destroys it, as the page
// owns the views and the content merely shows them.
void EditorPageComponent::removePedalViews()
{
    for (auto& view : pedalViews)
    {
        view->removeChangeListener(this);
        contentComponent.removeChildComponent(view.get());
    }
    pedalViews.clear();
}

// Drawn at the first request and then kept. If the drawing cannot be parsed the result is a null
// image, and the next call tries again.
juce::Image EditorPageComponent::getIrPlaceholderImage()
{
    if (irPlaceholderImage.isNull())
        if (auto xml = juce::parseXML(irPlaceholderSvg))
            if (auto drawable = juce::Drawable::createFromSVG(*xml))
            {
                const auto bounds = drawable->getDrawableBounds().getSmallestIntegerContainer();
                // The sides are at least 1 pixel because an image cannot have a zero size. The
                // drawing is then shifted by its own origin, so that its top left corner lands at
                // 0, 0.
                irPlaceholderImage = juce::Image(juce::Image::ARGB, juce::jmax(1, bounds.getWidth()),
                                                 juce::jmax(1, bounds.getHeight()), true);
                juce::Graphics g(irPlaceholderImage);
                drawable->drawAt(g, static_cast<float>(-bounds.getX()), static_cast<float>(-bounds.getY()),
                                 1.0f);
            }
    return irPlaceholderImage;
}

void EditorPageComponent::showTempo(int bpm)
{
    tempoLabel.setText(juce::String(bpm) + " " + TRANS("BPM"), juce::dontSendNotification);
}

// Shows the patch of the list's last selected row, not the device's editing patch, so callers must
// have the rows and the selection right first. Slots and pedals are thrown away and made anew.
// Controls are set without notification, so a rebuild is not mistaken for an edit by the user.
void EditorPageComponent::rebuildFromPatch()
{
    cancelEditMode();
    auto& device = QV::getInstance();
    const int r = patchList.getLastRowSelected();

    // The views are about to be destroyed, so the selected one is remembered by its unit index and
    // the new view with that index is selected again. The value -1 matches no unit.
    int selectedUnit = -1;
    for (const auto& view : pedalViews)
        if (view->selected.load())
            selectedUnit = view->getUnitIndex();

    if (overview.getNumSlotItems() > 0)
        overview.clearSlots();
    removePedalViews();

    // The patch is copied under the lock and the rest of the rebuild works on the copy, so the
    // lock is not held while components are created. The test for a negative row precedes the
    // cast, which would turn -1 into a huge index.
    PatchRecord patch;
    bool valid = false;
    {
        std::lock_guard<std::mutex> guard(device.patchLock);
        valid = r >= 0 && static_cast<size_t>(r) < device.patches.size();
        if (valid)
            patch = device.patches[static_cast<size_t>(r)];
    }

    if (!valid)
    {
        patchNumberLabel.setText({}, juce::dontSendNotification);
        patchNameLabel.setText("---", juce::dontSendNotification);
        levelKnob.setValue(0, juce::dontSendNotification);
        processorLabel.setText(TRANS("Processor") + " 0%", juce::dontSendNotification);
        processorLoad = 0.0f;
    }
    else
    {
        const auto effects = patch.getEffects(device.effects, device.bypassEffect, device.invalidEffect);
        const int maxSlots = device.getMaxEffectSlots();
        const bool setting10 = device.getGlobalSetting(10) != 0;
        const bool setting11 = device.getGlobalSetting(11) != 0;
        const bool withIrMask = device.deviceVersion.modelId != modelWithoutIrMask;
        const int generation = device.kdlCompatibility.getGeneration();
        float sum = 0.0f;
        // Slots and units are counted apart, because a wide slot takes two units. With a narrow, a
        // wide and a narrow slot, the slots are 0, 1, 2, while the units are 0, then 1 and 2, then
        // 3.
        int unit = 0;
        for (size_t w = 0; w < effects.size(); ++w)
        {
            EffectRecord* effect = effects[w];
            // The masks are indexed by the position the device gives for the slot, which need not
            // equal the loop index. patch.slots and the keys use the loop index.
            const int u = device.getSlotPosition(static_cast<uint8_t>(w));
            const bool unavailable =
                maskHasBit(patch.patchParams[0], u) || maskHasBit(patch.patchParams[1], u) ||
                maskHasBit(patch.patchParams[2], u) ||
                patch.isCategory11SlotBlocked(static_cast<size_t>(u), maxSlots, setting10, setting11);
            const bool ext = maskHasBit(patch.patchParams[4], u);
            const bool ir = withIrMask && maskHasBit(patch.patchParams[18], u);
            const bool wide = w < patch.slots.size() && patch.slots[w].wide;
            // Keys in the strip start at 1, so slot 0 has key 1.
            const int key = static_cast<int>(w) + 1;
            // A missing effect and one with id 0 both count as an empty slot, marked by the last
            // argument. An effect whose icon fails to load stays an occupied slot with a null
            // image.
            if (effect != nullptr && effect->effectId != 0)
            {
                juce::Image icon;
                if (auto loaded = effect->loadEffectIcon(generation))
                    icon = *loaded;
                overview.addSlot(key, icon, wide, unavailable, ext, false);
            }
            else
                overview.addSlot(key, ir ? getIrPlaceholderImage() : juce::Image(), wide, unavailable, ext,
                                 true);
            // An unavailable slot is still shown, but its effect adds nothing to the processor
            // load.
            if (!unavailable && effect != nullptr)
                sum += effect->processLoad;

            const int parts = wide ? 2 : 1;
            for (int p = 0; p < parts; ++p)
            {
                // A wide effect gets two views for the same slot, parts 1 and 2; a narrow one gets
                // a single view.
                const int part = wide ? p + 1 : EffectPedalComponent::singlePart;
                auto view = std::make_unique<EffectPedalComponent>(static_cast<int>(w), unit + p, part);
                view->addChangeListener(this);
                if (unit + p == selectedUnit)
                {
                    view->selected = true;
                    view->repaint();
                }
                contentComponent.addAndMakeVisible(*view);
                pedalViews.push_back(std::move(view));
            }
            unit += parts;
        }

        // A pedal that reports no capacity has nothing to divide by: no load is shown.
        const float load =
            device.processingCapacity > 0 ? sum / static_cast<float>(device.processingCapacity) : 0.0f;
        processorLoad = load;
        // The clipboard holds this value for the strip, which receives it with the selected clip
        // in the drag callback set up in the constructor.
        clipboard.patchLoad = load;
        // Adding 0.5 before the cut rounds to the nearest percent: a load of 0.756 gives 76%.
        processorLabel.setText(TRANS("Processor") + " " + juce::String(static_cast<int>(load * 100 + 0.5f)) +
                                   "%",
                               juce::dontSendNotification);
        patchNumberLabel.setText(device.getPatchNumberText(r), juce::dontSendNotification);
        patchNameLabel.setText(juce::String::fromUTF8(patch.name.c_str()), juce::dontSendNotification);
        levelKnob.setValue(patch.patchParams[7], juce::dontSendNotification);
        showTempo(device.getGlobalSetting(2));
    }

    updateSaveButton();
    contentComponent.repaint();
    repaint();
    // The new pedals have no bounds yet, and the page's size did not change, so nothing else would
    // lay them out.
    resized();
}

// Runs in two passes, so that no knob is updated while another pedal still holds its old
// parameters.
void EditorPageComponent::refreshPedalViews()
{
    for (auto& view : pedalViews)
        view->reloadParameters();
    for (auto& view : pedalViews)
        view->updateKnobs();
}

// Runs twice a second from the timer as well as after a rebuild. The early return keeps the images
// from being fetched again when the modified state is the same as before.
void EditorPageComponent::updateSaveButton()
{
    const bool modified = QV::getInstance().isEditingPatchModified();
    if (modified == lastModified)
        return;
    lastModified = modified;
    const auto dis = getEmbeddedImage("Editor_Save_BTN_DIS.png");
    saveButton.setImages(getEmbeddedImage(modified ? "Editor_Save_BTN_ON.png" : "Editor_Save_BTN_OFF.png"),
                         getEmbeddedImage("Editor_Save_BTN_MO.png"), dis, dis);
    saveButton.setColour(MtImageButton::textColourNormalId, modified ? buttonTextModified : buttonTextNormal);
    saveButton.repaint();
}

void EditorPageComponent::timerCallback()
{
    updateSaveButton();
}

// Puts the tuner in the strip's place or takes it away. Switching off when no tuner is open is
// harmless, and onDeviceState() relies on that.
void EditorPageComponent::showTuner(bool on)
{
    if (on)
    {
        setEditMode(EffectOverviewComponent::normalMode);
        overview.setVisible(false);
        const auto bounds = overview.getBounds();
        std::unique_ptr<TunerComponent> view;
        // The kind of tuner is chosen when it opens; changing the setting later does not alter a
        // tuner already on show.
        if (QV::getInstance().colorTunerDisplay.load())
            view = std::make_unique<ColorTunerComponent>();
        else
            view = std::make_unique<BWTunerComponent>();
        // The tuner sits slightly inside the strip's bounds: 495 by 56 becomes 477 by 52. Hiding
        // the strip has not changed its bounds.
        view->setBounds(bounds.getX() + 9, bounds.getY() + 2, juce::jmax(0, bounds.getWidth() - 18),
                        juce::jmax(0, bounds.getHeight() - 4));
        tunerView = std::move(view);
        addAndMakeVisible(*tunerView);
    }
    else if (tunerView != nullptr)
    {
        removeChildComponent(tunerView.get());
        tunerView.reset();
    }
    // Closing the tuner brings the strip back only while the device is connected, since otherwise
    // the page shows the status message.
    overview.setVisible(!on && QV::getInstance().isConnected());
    tunerButton.setToggleState(on, juce::dontSendNotification);
    repaint();
}

// The tuner and the preparing indicator are not in this list, because showTuner() and
// updatePreparing() control them. With a tuner open the strip is hidden again at the end, as the
// loop has just shown it.
void EditorPageComponent::setChildrenVisible(bool visible)
{
    juce::Component* children[] = {
        &patchList,  &clipboard,        resizerBar.get(), &overview,       &addButton,  &deleteButton,
        &clipButton, &saveButton,       &tapButton,       &tunerButton,    &maxButton,  &contentComponent,
        &viewport,   &patchNumberLabel, &patchNameLabel,  &processorLabel, &tempoLabel, &levelKnob};
    for (auto* child : children)
        child->setVisible(visible);
    if (tunerView != nullptr)
        overview.setVisible(false);
}

//==============================================================================
// Device notifications: each copies what it needs and runs on the message thread.

void EditorPageComponent::deviceStateChanged()
{
    handOffToMessageThread(this,
                           [](EditorPageComponent& page)
                           {
                               // A state can be over before this runs (a fast pedal restores
                               // its defaults in milliseconds): what it passed through is
                               // read from the device's record, not only the state now.
                               auto& device = QV::getInstance();
                               const auto passed = device.getStateHistory().takeSince(page.statesHandled);
                               // If the device went from Connected to another state and back
                               // before this ran, getState() reports Connected alone, but the
                               // record holds the state between. An empty record gives false.
                               const bool leftConnected =
                                   std::any_of(passed.begin(), passed.end(),
                                               [](int s) { return s != DeviceState::Connected; });
                               page.onDeviceState(device.getState(), leftConnected);
                           });
}

// The tuner is closed first because setChildrenVisible() keeps the strip hidden as long as a tuner
// exists. States other than Connecting, Connected and Disconnected leave the contents as they are
// and hide the children.
void EditorPageComponent::onDeviceState(int state, bool leftConnected)
{
    // The tuner shows only while the pedal is there; left up after an unplug or a restore
    // of the defaults (which ends the pedal's tuner) it would take every button click for
    // itself.
    if (state != DeviceState::Connected || leftConnected)
        showTuner(false);
    // The labels keep their starting texts until the first rebuild with the pedal there:
    // only a connect and a disconnect rebuild.
    if (state == DeviceState::Connecting)
        repaint();
    else if (state == DeviceState::Connected || state == DeviceState::Disconnected)
    {
        // The list's own notice of the state may come later: the rows the rebuild reads
        // are made here.
        if (state == DeviceState::Connected)
            patchList.rebuildRows();
        rebuildFromPatch();
    }
    setChildrenVisible(state == DeviceState::Connected);
    updatePreparing();
    repaint();
}

// The wish is stored apart from its effect: updatePreparing() combines it with the connection and
// is run again at each state change, so an unplug removes the indicator even if nobody switches
// this off.
void EditorPageComponent::showPreparing(bool on)
{
    preparing = on;
    updatePreparing();
}

void EditorPageComponent::updatePreparing()
{
    // Until the pedal is in edit mode and its edit buffer read, what the page shows may
    // be another patch's: the pedals and the strip take no edits meanwhile.
    const bool busy = preparing && QV::getInstance().isConnected();
    // The patch list, the clipboard and the tap, tuner and Max buttons are not switched here.
    for (juce::Component* part : std::initializer_list<juce::Component*>{
             &viewport, &overview, &levelKnob, &addButton, &deleteButton, &clipButton, &saveButton})
        part->setEnabled(!busy);
    preparingIndicator.setVisible(busy);
    if (busy)
        preparingIndicator.toFront(false);
}

void EditorPageComponent::editingPatchChanged()
{
    handOffToMessageThread(this, [](EditorPageComponent& page) { page.onEditingPatchChanged(); });
}

// The check for a vanished unit has to come before the rebuild, which destroys the views it looks
// at.
void EditorPageComponent::onEditingPatchChanged()
{
    auto& device = QV::getInstance();
    for (const auto& view : pedalViews)
    {
        if (!view->selected.load())
            continue;
        // The unit whose picker is open has gone: close the picker.
        bool unitGone = true;
        {
            // The braces end the lock before the dialogs are closed, so closing them does not run
            // under the device's lock.
            std::lock_guard<std::mutex> guard(device.patchLock);
            if (const PatchRecord* patch = device.getEditingPatch())
            {
                const auto unit = static_cast<size_t>(view->getUnitIndex());
                unitGone =
                    unit >= patch->effectIds.size() || patch->effectIds[unit] == PatchRecord::continuationId;
            }
        }
        if (unitGone)
            QVDialogComponent::closeAllButNoticesToRead();
    }
    // Clip mode is left before the rebuild, so cancelEditMode() does not find the clip button lit
    // and click it as well.
    resetClipMode();
    rebuildFromPatch();
}

void EditorPageComponent::displayParamsChanged(int)
{
    handOffToMessageThread(this, [](EditorPageComponent& page) { page.refreshPedalViews(); });
}

// The code is copied into the lambda, because this call has returned by the time the message
// thread runs it. Except for replaced patch data, every change drops clip mode first, even one
// that the switch does not handle.
void EditorPageComponent::deviceDataChanged(int what)
{
    handOffToMessageThread(
        this,
        [what](EditorPageComponent& page)
        {
            auto& device = QV::getInstance();
            if (what != patchDataReplaced)
                page.resetClipMode();
            switch (what)
            {
            // The knobs of all the pedals are released before the first one is refreshed, a step
            // the other cases do not need.
            case slotParameterChanged:
                for (auto& view : page.pedalViews)
                    view->releaseKnobs();
                page.refreshPedalViews();
                break;
            case 3:
            case slotSwitched:
                if (device.getEditingPatch() != nullptr)
                    page.refreshPedalViews();
                break;
            case patchLevelChanged:
            {
                // The lock is held while the patch pointer is in use. The knob is set without
                // notification, so the slider listener does not run under the lock or answer the
                // device with its own value.
                std::lock_guard<std::mutex> guard(device.patchLock);
                if (const PatchRecord* patch = device.getEditingPatch())
                    page.levelKnob.setValue(patch->patchParams[7], juce::dontSendNotification);
                break;
            }
            case tempoChanged:
                if (device.getEditingPatch() != nullptr)
                    page.refreshPedalViews();
                // The tempo is a global setting, so it is shown even when there is no editing
                // patch.
                page.showTempo(device.getGlobalSetting(2));
                break;
            case globalSetting10To80Changed:
            case allDisplayParamsRefreshed:
                // Every connect sends these: the picker and the page's questions go, a
                // failure told before (a damaged database, a paste cut short) stays.
                QVDialogComponent::closeAllButNoticesToRead();
                // Called directly, as this code is already on the message thread.
                page.onEditingPatchChanged();
                break;
            case selectedPatchReloaded:
                QVDialogComponent::closeAllButNoticesToRead();
                page.patchList.selectEditingPatchRow();
                break;
            case patchNameCharChanged:
            {
                std::lock_guard<std::mutex> guard(device.patchLock);
                if (const PatchRecord* patch = device.getEditingPatch())
                    page.patchNameLabel.setText(juce::String::fromUTF8(patch->name.c_str()),
                                                juce::dontSendNotification);
                break;
            }
            case patchDataReplaced:
                page.patchList.patchListChanged();
                break;
            default:
                break;
            }
        });
}

// Updates the name alone, from the selected row. A row outside the patches leaves the label as it
// was.
void EditorPageComponent::patchListChanged()
{
    handOffToMessageThread(
        this,
        [](EditorPageComponent& page)
        {
            auto& device = QV::getInstance();
            const int r = page.patchList.getLastRowSelected();
            std::lock_guard<std::mutex> guard(device.patchLock);
            if (r >= 0 && static_cast<size_t>(r) < device.patches.size())
                page.patchNameLabel.setText(
                    juce::String::fromUTF8(device.patches[static_cast<size_t>(r)].name.c_str()),
                    juce::dontSendNotification);
        });
}

void EditorPageComponent::deviceModeChanged(int mode)
{
    // Other modes are dropped here, before anything is posted to the message thread.
    if (mode != tunerEntered && mode != tunerLeft)
        return;
    handOffToMessageThread(this, [mode](EditorPageComponent& page) { page.showTuner(mode == tunerEntered); });
}
