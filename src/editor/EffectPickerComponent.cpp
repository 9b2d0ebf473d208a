// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EffectPickerComponent.h"

#include "app/ModalWindowLauncher.h"
#include "device/QV.h"

namespace
{
// Links two list boxes to the pedal through their models. A change message from the category model
// only refreshes the effect list, while one from the type model looks up the chosen effect and
// asks the device to put it into the slot. A timer separately compares the slot with the editing
// patch and ends the dialog once the slot is gone. The constructor makes its initial selection
// before it registers as a listener, and the destructor unregisters before it notifies its own
// listeners.
const juce::Colour pickerBackground(0xff292f39);
constexpr int pickerWidth = 409;
constexpr int pickerHeight = 233;
constexpr int closeCheckMs = 500;
} // namespace

EffectPickerComponent::EffectPickerComponent(int currentEffectId, int slot)
    : slotIndex(slot), typeModel(std::make_unique<EffectTypeModel>()),
      categoryModel(std::make_unique<EffectCategoryModel>(*typeModel, slot))
{
    setWantsKeyboardFocus(true);
    for (auto* list : {&effectList, &categoryList})
    {
        list->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        list->setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
        list->setRowHeight(20);
    }
    effectList.setModel(typeModel.get());
    addAndMakeVisible(effectList);
    categoryList.setModel(categoryModel.get());
    addAndMakeVisible(categoryList);

    int categoryRow = 0, effectRow = 0;
    const auto tree = categoryModel->getTree();
    bool found = false;
    // The break leaves only the inner loop; found ends the outer one. A match at category 2, row 3
    // gives rows 2 and 3, no match leaves both at 0.
    for (int c = 0; c < tree.getNumChildren() && !found; ++c)
        for (int e = 0; e < tree.getChild(c).getNumChildren(); ++e)
            if (static_cast<int>(tree.getChild(c).getChild(e)["effectId"]) == currentEffectId)
            {
                categoryRow = c;
                effectRow = e;
                found = true;
                break;
            }

    categoryList.selectRow(categoryRow);
    // The list box ignores a selected row beyond the row count it last read, so the count is
    // refreshed before the effect row is selected.
    effectList.updateContent();
    effectList.selectRow(effectRow);
    // Nobody listens to the models yet, so showing the current effect sends nothing.
    effectList.repaint();
    startTimer(closeCheckMs);
    categoryModel->addChangeListener(this);
    typeModel->addChangeListener(this);
    setSize(pickerWidth, pickerHeight);
}

EffectPickerComponent::~EffectPickerComponent()
{
    stopTimer();
    typeModel->removeChangeListener(this);
    categoryModel->removeChangeListener(this);
    sendSynchronousChangeMessage();
    // The models are declared after the lists and so destroyed before them; detaching keeps the
    // lists from holding dangling pointers.
    effectList.setModel(nullptr);
    categoryList.setModel(nullptr);
}

juce::DialogWindow* EffectPickerComponent::launchAsync(int currentEffectId, int slotIndex,
                                                       std::function<void()> onClosed)
{
    auto* picker = new EffectPickerComponent(currentEffectId, slotIndex);
    ModalWindowLauncher::Options options;
    options.title = TRANS("Effect Type List");
    options.background = pickerBackground;
    options.keyboardTarget = &picker->categoryList;
    // Modal, but without a loop of its own: the caller returns at once, so whatever
    // rebuilds the page while the dialog is open finds nobody waiting inside a view
    // it deletes. onClosed runs once the window has gone, whoever closed it.
    options.onClosed = [onClosed](int)
    {
        // Calling an empty std::function would throw, so a caller may pass none.
        if (onClosed)
            onClosed();
    };
    return ModalWindowLauncher::launchAsync(picker, std::move(options));
}

bool EffectPickerComponent::isSlotStillValid() const
{
    auto& device = QV::getInstance();
    // Held while the patch is fetched and read, and released on return, before the timer closes
    // anything. With six ids, slots 0 to 5 pass unless they hold the continuation id.
    std::lock_guard<std::mutex> guard(device.patchLock);
    const PatchRecord* patch = device.getEditingPatch();
    if (patch == nullptr)
        return true;
    return juce::isPositiveAndBelow(slotIndex, static_cast<int>(patch->effectIds.size())) &&
           patch->effectIds[static_cast<size_t>(slotIndex)] != PatchRecord::continuationId;
}

void EffectPickerComponent::timerCallback()
{
    if (isSlotStillValid())
        return;
    stopTimer();
    // Only this picker goes: a notice open beside it stays to be read.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(0);
}

void EffectPickerComponent::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == categoryModel.get())
    {
        // Clears the old row so that it does not carry over to the new category. The type model
        // gets row -1 for this, finds no effect and sends nothing.
        effectList.deselectAllRows();
        effectList.updateContent();
        effectList.repaint();
        return;
    }
    if (source == typeModel.get())
    {
        // Change messages carry no data and several may merge into one, so the row is read back
        // from the model.
        const auto effect = typeModel->getEffect(typeModel->getChosenRow());
        if (!effect.isValid() || !static_cast<bool>(effect["enabled"]))
            return;
        QV::getInstance().changeSlotEffectAsync(
            slotIndex, static_cast<uint32_t>(static_cast<int>(effect["effectId"])), true);
    }
}

bool EffectPickerComponent::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::leftKey)
    {
        categoryList.grabKeyboardFocus();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::rightKey)
    {
        effectList.grabKeyboardFocus();
        // Takes the same path as a click: if row 0 is enabled and not yet selected, the slot's
        // effect changes.
        effectList.selectRow(0);
        return true;
    }
    return false;
}

void EffectPickerComponent::resized()
{
    categoryList.setBounds(10, 10, 180, 223);
    effectList.setBounds(200, 10, 208, 223);
}

void EffectPickerComponent::paint(juce::Graphics& g)
{
    g.fillAll(pickerBackground);
    g.setColour(juce::Colour(0xff2d4250));
    // Runs along the category list's right edge, 10 + 180 = 190.
    g.drawLine(190.0f, 8.0f, 190.0f, static_cast<float>(getHeight() - 16));
}
