// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/EffectListComponent.h"

#include "app/AppFont.h"
#include "app/DeviceStatusMessage.h"
#include "app/EmbeddedImage.h"
#include "app/MenuChoice.h"
#include "app/MessageThreadHandOff.h"
#include "app/ModalWindowLauncher.h"
#include "device/EffectRecord.h"
#include "device/QV.h"
#include "library/EffectPoolComponent.h"
#include "library/EffectPropertiesComponent.h"
#include "online/ServerConnection.h"

#include <cmath>

namespace
{
// Shows the connected pedal's effects as a sortable table and turns clicks, menu choices and drops
// into device requests. Painting and clicks work on rows, a copy of the device's records that
// rebuildRows makes and sorts. Device notifications are handed to the message thread, where they
// rebuild, clear or repaint the list. Since a rebuild can reorder or drop rows at any time,
// whatever outlives a click carries an effect id, not a row number, and looks the effect up again.
constexpr int listRowHeight = 56;
constexpr int listHeaderHeight = 35;
const juce::Colour cyan(0xff00ffff);
const juce::Colour commentGrey(0xff999999);

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.c_str(), static_cast<int>(text.size()));
}

/** The share of the pedal's processing capacity that a load takes; 0 when the pedal
    reported no capacity. */
float loadShare(float load)
{
    // A load of 30 on a capacity of 120 gives 0.25.
    const int capacity = QV::getInstance().processingCapacity;
    return capacity > 0 ? load / static_cast<float>(capacity) : 0.0f;
}

juce::Colour tileColour(juce::Colour colour, bool oddRow)
{
    const float saturation = std::min(1.0f, colour.getSaturation() * (oddRow ? 0.8f : 0.85f));
    const float brightness = std::min(1.0f, colour.getBrightness() * (oddRow ? 0.5f : 0.74f));
    return juce::Colour::fromHSV(colour.getHue(), saturation, brightness, colour.getFloatAlpha());
}
} // namespace

EffectListComponent::EffectListComponent(EffectPoolComponent* poolToLoadFrom)
    : juce::TableListBox({}, nullptr), pool(poolToLoadFrom)
{
    // Comes before the listener is added below, because the device callbacks hand their work over
    // through this component.
    prepareForHandOff(*this);
    setRowHeight(listRowHeight);
    setHeaderHeight(listHeaderHeight);
    auto& header = getHeader();
    // The columns share out the spare width within their limits. Power, Use and Fav have equal
    // minimum and maximum widths, so only the other three can stretch.
    header.setStretchToFitActive(true);
    using Header = juce::TableHeaderComponent;
    const int sortable = Header::visible | Header::resizable | Header::sortable;
    // The second argument is the column id, which paintCell, cellClicked and the sorting all
    // switch on. It is not a position, so a changed id must be changed in each of them.
    header.addColumn(TRANS("Category"), 1, 160, 160, 256, sortable);
    header.addColumn(TRANS("Effect"), 2, 170, 160, 256, sortable);
    header.addColumn(TRANS("Power"), 3, 96, 96, 96, sortable);
    header.addColumn(TRANS("Comment"), 4, 180, 180, 1000, Header::visible | Header::resizable);
    header.addColumn(TRANS("Use"), 5, 80, 80, 80, sortable);
    // The look and feel draws the star in place of this title.
    header.addColumn("Fav", 6, 64, 64, 64, sortable);
    // With no header menu to hide columns, and none of them marked draggable, the visible order
    // stays as added here. paintRowBackground relies on that when it takes the first three columns
    // as the tile.
    header.setPopupMenuActive(false);
    // The initial order is category, forwards; rebuildRows reads the current choice back from the
    // header.
    header.setSortColumnId(1, true);
    // The table is its own model, so the base is constructed with none and receives it here.
    setModel(this);
    // Registered last, so that a notification meets a finished component. The result is kept
    // because the destructor removes only a listener that was really added.
    listening = QV::getInstance().addListener(this);
}

EffectListComponent::~EffectListComponent()
{
    // Notifications are stopped before the rows go away.
    if (listening)
        QV::getInstance().removeListener(this);
    rows.clear();
}

//==============================================================================
void EffectListComponent::rebuildRows()
{
    rows.clear();
    // Null records and effects that isListed rejects get no row, so a row number is not an index
    // into the device's list.
    for (EffectRecord* record : QV::getInstance().getEffects())
        if (record != nullptr && EffectListRow::isListed(record->effectId))
            rows.push_back(EffectListRow::fromRecord(*record));
    // Sorted here rather than through the header's asynchronous re-sort, so that no click
    // or menu ever meets the fresh rows in the device's order.
    auto& header = getHeader();
    sortEffectListRows(rows, header.getSortColumnId(), header.isSortedForwards());
    // Only the range is checked: when 10 rows remain, a selection of 10 or more is dropped and 9
    // is kept.
    if (selectedRow >= static_cast<int>(rows.size()))
        selectedRow = -1;
    // updateContent takes in the new row count; the repaint covers rows whose content changed
    // while the count did not.
    updateContent();
    repaint();
}

// Turns an id remembered earlier, such as by an open menu, into the row it has now, or -1 when the
// effect is no longer listed.
int EffectListComponent::findRow(uint32_t effectId) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].effectId == effectId)
            return static_cast<int>(i);
    return -1;
}

int EffectListComponent::getNumRows()
{
    return static_cast<int>(rows.size());
}

void EffectListComponent::sortOrderChanged(int newSortColumnId, bool isForwards)
{
    // The same sort as in rebuildRows, so a header click and a rebuild give the same order.
    sortEffectListRows(rows, newSortColumnId, isForwards);
    updateContent();
    repaint();
}

//==============================================================================
void EffectListComponent::paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected)
{
    // The table may ask for a row beyond the end of the list, so the number is checked before rows
    // is read.
    if (row < 0 || row >= getNumRows())
        return;
    const bool odd = row % 2 == 1;
    auto& header = getHeader();
    const int columns = header.getNumColumns(true);
    g.setColour(tileColour(rows[static_cast<size_t>(row)].colour, odd));
    // Here i is a visible position, not a column id. Category, Effect and Power form the coloured
    // tile, with a gap of 4 pixels to the right and below.
    for (int i = 0; i < std::min(3, columns); ++i)
    {
        const auto column = header.getColumnPosition(i);
        g.fillRect(column.getX(), 0, column.getWidth() - 4, height - 4);
    }
    // Only odd rows get a fill behind the remaining columns, at full height; even rows show the
    // table's own background there.
    if (odd)
    {
        g.setColour(juce::Colour(0xff21262d));
        for (int i = 3; i < columns; ++i)
        {
            const auto column = header.getColumnPosition(i);
            g.fillRect(column.getX(), 0, column.getWidth() - 4, height);
        }
    }
    if (selected)
    {
        g.setColour(cyan);
        // The frame ends 4 pixels above the row's bottom, level with the tile.
        g.drawRect(0, 0, width - 1, height - 4, 2);
    }
}

void EffectListComponent::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (row < 0 || row >= getNumRows())
        return;
    const auto& r = rows[static_cast<size_t>(row)];
    switch (columnId)
    {
    case 1:
        // The strip has the category's own colour and so stands out from the darkened tile. In a
        // row of 56 it runs from 6 to 46, leaving 6 pixels above and below within the tile's 52.
        g.setColour(r.colour);
        g.fillRect(12, 6, 8, height - 16);
        g.setColour(juce::Colours::white);
        g.setFont(getAppFont(22.0f, juce::Font::bold));
        g.drawText(fromUtf8(r.categoryName), 32, 0, width - 40, listRowHeight,
                   juce::Justification::centredLeft, false);
        break;
    case 2:
    {
        g.setColour(juce::Colours::white);
        g.setFont(getAppFont(22.0f, juce::Font::bold));
        // The text starts at 64 to leave room for the icon, which is centred on x = 32.
        g.drawText(fromUtf8(r.name), 64, 0, width - 40, listRowHeight, juce::Justification::centredLeft,
                   true);
        if (r.icon.isValid())
        {
            // 0.1875 is half the drawing scale of 0.375. A 128 pixel square icon is drawn 48 wide,
            // at x = 32 - 24 = 8 and y = (56 - 48) / 2 = 4; one too tall for the row starts at 0.
            const float x = 32.0f - static_cast<float>(r.icon.getWidth()) * 0.1875f;
            const float y = std::max(
                0.0f,
                (static_cast<float>(listRowHeight) - static_cast<float>(r.icon.getHeight()) * 0.375f) * 0.5f);
            g.drawImageTransformed(r.icon, juce::AffineTransform::scale(0.375f).translated(x, y));
        }
        // Drawn over the effect's icon as the sign that a left click in this column loads the
        // effect again (cellClicked).
        if (r.state == EffectRecord::removedOnDevice)
            g.drawImageTransformed(getEmbeddedImage("Effect_Reload_Icon.png"),
                                   juce::AffineTransform::scale(0.5f).translated(16.0f, 12.0f));
        break;
    }
    case 3:
    {
        // With a width of 96, a share of 0.25 draws a bar of (96 - 12) * 0.25 = 21 pixels and the
        // text "25%". Adding 0.5 before the cast rounds to the nearest whole percent.
        const float share = loadShare(r.load);
        g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x3b)));
        g.fillRect(4, 16, static_cast<int>(static_cast<float>(width - 12) * share), 20);
        g.setColour(juce::Colours::white);
        g.setFont(getAppFont(17.0f, juce::Font::plain));
        g.drawText(juce::String(static_cast<int>(share * 100.0f + 0.5f)) + "%", 8, 0, width - 20,
                   listRowHeight, juce::Justification::centredRight, true);
        break;
    }
    case 4:
        if (!r.description.empty())
        {
            // Line breaks become blanks, so the text is wrapped only by the cell's width, into at
            // most three lines.
            const auto text = fromUtf8(r.description).replaceCharacter('\r', ' ').replaceCharacter('\n', ' ');
            g.setColour(commentGrey);
            g.setFont(getAppFont(15.0f, juce::Font::plain));
            g.drawFittedText(text, 24, 8, width - 32, listRowHeight - 16, juce::Justification::centredLeft, 3,
                             0.0f);
        }
        break;
    case 5:
        g.setColour(commentGrey);
        g.setFont(getAppFont(15.0f, juce::Font::plain));
        g.drawText(juce::String(r.useCount), 8, 0, width - 16, listRowHeight, juce::Justification::centred,
                   true);
        break;
    case 6:
        g.drawImageTransformed(getEmbeddedImage(r.favorite ? "Fav_Star_ON.png" : "Fav_Star_OFF.png"),
                               juce::AffineTransform::scale(0.5f).translated(22.0f, 18.0f));
        break;
    default:
        break;
    }
}

void EffectListComponent::paintOverChildren(juce::Graphics& g)
{
    // Everything after the base call lies on top of the rows: the frame while a pool item hovers,
    // then the status text. The state is read from the device at each paint, so a plain repaint is
    // enough to update the text.
    juce::TableListBox::paintOverChildren(g);
    if (dragHover)
    {
        g.setColour(cyan);
        g.drawRect(getLocalBounds(), 2);
    }
    const int state = QV::getInstance().getState();
    if (state != DeviceState::Connected)
        drawDeviceStatusMessage(g, getWidth(), getHeight(), state);
}

//==============================================================================
void EffectListComponent::cellClicked(int row, int columnId, const juce::MouseEvent& event)
{
    if (row >= 0 && row < getNumRows())
    {
        const auto index = static_cast<size_t>(row);
        // The star column acts at once. In the Effect column only a left click on an effect
        // removed from the device does more than select.
        if (columnId == 6)
            toggleFavorite(index);
        else if (!event.mods.isRightButtonDown() && columnId == 2 &&
                 rows[index].state == EffectRecord::removedOnDevice)
            loadAgain(rows[index].effectId);
    }
    // A click in any column goes on to move the selection and, with the right button, to open the
    // menu.
    listBoxItemClicked(row, event);
}

void EffectListComponent::listBoxItemClicked(int row, const juce::MouseEvent& event)
{
    // Both the old and the new row are repainted, so that the frame leaves one and appears on the
    // other.
    const int old = selectedRow;
    selectedRow = row;
    repaintRow(old);
    repaintRow(row);
    if (event.mods.isRightButtonDown())
        showEffectMenu(row);
}

void EffectListComponent::cellDoubleClicked(int row, int columnId, const juce::MouseEvent&)
{
    // Clicks on the star are already handled by cellClicked and must not open the properties as
    // well.
    if (columnId == 6)
        return;
    selectedRow = row;
    showEffectProperties();
}

void EffectListComponent::toggleFavorite(size_t index)
{
    auto& row = rows[index];
    QV::getInstance().toggleEffectFavorite(row.effectId);
    // The copy is switched along with the device, so the star changes without a rebuild. The row
    // keeps its place until the next sort, even when the list is sorted by favorites.
    row.favorite = !row.favorite;
    repaintRow(static_cast<int>(index));
}

void EffectListComponent::loadAgain(uint32_t effectId)
{
    auto& device = QV::getInstance();
    // Looked up by id at the last moment; an effect that is no longer installed is passed over.
    if (EffectRecord* record = device.findInstalledEffect(effectId))
        device.restoreEffect(record);
}

//==============================================================================
void EffectListComponent::showEffectMenu(int row)
{
    if (row < 0 || row >= getNumRows())
        return;
    const auto& r = rows[static_cast<size_t>(row)];
    // Copied out of the row because the menu answers later, when the reference r may no longer be
    // valid.
    const uint32_t effectId = r.effectId;
    const bool deleted = r.state == EffectRecord::removedOnDevice;
    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());
    menu.addItem(1, TRANS("Favorite"), true, r.favorite);
    if (deleted)
        menu.addItem(2, TRANS("Load to Device"));
    else
        menu.addItem(3, TRANS("Delete from Device"));
    menu.addItem(4, TRANS("Properties..."));
    // Becomes null if the list is deleted while the menu is open, and the choice is then dropped.
    juce::Component::SafePointer<EffectListComponent> self(this);
    MenuChoice::showAsync(menu, juce::PopupMenu::Options(),
                          [self, effectId](int result)
                          {
                              if (auto* list = self.getComponent())
                                  list->handleMenuResult(result, effectId);
                          });
}

void EffectListComponent::handleMenuResult(int result, uint32_t effectId)
{
    // The rows may have been rebuilt since the menu opened; a choice for an effect that has gone
    // does nothing.
    const int row = findRow(effectId);
    if (row < 0)
        return;
    switch (result)
    {
    case 1:
        toggleFavorite(static_cast<size_t>(row));
        break;
    case 2:
        loadAgain(effectId);
        break;
    case 3:
        askAndDelete(effectId);
        break;
    case 4:
        selectedRow = row;
        showEffectProperties();
        break;
    default:
        break;
    }
}

juce::String EffectListComponent::makeDeleteQuestion(const juce::String& name, int useCount)
{
    // English puts the name after the phrase and adds a question mark: "Are you sure you want to
    // delete Chorus?". Other languages get the name first, followed by the translated phrase as it
    // is.
    const auto question = ServerConnection::getInstance().isEnglish()
                              ? TRANS("Are you sure you want to delete") + " " + name + "?"
                              : name + " " + TRANS("Are you sure you want to delete");
    return question + "\n" + name + " " + TRANS("Usage:") + " " + juce::String(useCount) + " " +
           TRANS("Patches");
}

void EffectListComponent::askAndDelete(uint32_t effectId)
{
    auto& device = QV::getInstance();
    EffectRecord* record = device.findInstalledEffect(effectId);
    if (record == nullptr)
        return;
    // The name and use count go into the message now, while the record is known to be there.
    const auto message = makeDeleteQuestion(fromUtf8(record->getName(true)), record->useCount);
    // The question runs a modal loop, during which this list may be rebuilt or even
    // deleted: only the effect's id is used afterwards, and the device looks it up again.
    const bool confirmed = juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::NoIcon, TRANS("KEST Quorvel"), message, {}, {}, nullptr, nullptr);
    if (confirmed)
        device.deleteEffectById(effectId);
}

void EffectListComponent::showEffectProperties()
{
    // selectedRow is -1 when nothing is selected, and then no window opens.
    if (selectedRow < 0 || selectedRow >= getNumRows())
        return;
    auto* content = new EffectPropertiesComponent(rows[static_cast<size_t>(selectedRow)].effectId);
    ModalWindowLauncher::Options options;
    options.title = TRANS("Effect Properties");
    options.width = 535;
    options.height = 337;
    ModalWindowLauncher::launchAsync(content, std::move(options));
}

//==============================================================================
bool EffectListComponent::isInterestedInDragSource(const SourceDetails& source)
{
    // Other drags are refused here, so the hover frame appears only for items of the effect pool.
    return source.description.toString() == "EffectPoolItem";
}

void EffectListComponent::itemDragEnter(const SourceDetails&)
{
    dragHover = true;
    repaint();
}

void EffectListComponent::itemDragExit(const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void EffectListComponent::itemDropped(const SourceDetails& source)
{
    if (source.description.toString() != "EffectPoolItem")
        return;
    // Nothing travels with the drag: a drop always means the pool's current selection.
    if (pool != nullptr)
        pool->loadSelectedToDevice();
    deselectAllRows();
    // A drop ends the drag without a call to itemDragExit, so the frame has to be switched off
    // here.
    dragHover = false;
    updateContent();
    repaint();
}

//==============================================================================
void EffectListComponent::onDeviceState(int state)
{
    switch (state)
    {
    // The rows stay while connecting; only the status text needs drawing.
    case DeviceState::Connecting:
        repaint();
        break;
    case DeviceState::Connected:
        rebuildRows();
        break;
    // Without a usable connection the rows describe nothing on the pedal, so they go together with
    // the selection that points into them.
    case DeviceState::Disconnected:
    case DeviceState::PortsGone:
    case DeviceState::RestoringDefaults:
        rows.clear();
        selectedRow = -1;
        updateContent();
        repaint();
        break;
    default:
        break;
    }
}

void EffectListComponent::deviceStateChanged()
{
    // The state is read again on the message thread: notifications travel on threads of
    // their own and may arrive out of order, and the newest state is the one to show.
    handOffToMessageThread(this, [](EffectListComponent& list)
                           { list.onDeviceState(QV::getInstance().getState()); });
}

void EffectListComponent::effectsChanged()
{
    // Painting and clicks read rows on the message thread, so the rebuild has to run there too.
    handOffToMessageThread(this, [](EffectListComponent& list) { list.rebuildRows(); });
}
