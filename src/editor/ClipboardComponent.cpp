// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ClipboardComponent.h"

#include "app/AppFolders.h"
#include "app/AppFont.h"
#include "app/CountedText.h"
#include "app/EmbeddedImage.h"
#include "app/MenuChoice.h"
#include "app/MessageThreadHandOff.h"
#include "app/QVDialogComponent.h"
#include "device/EffectRecord.h"
#include "device/EffectRegistry.h"
#include "device/PatchClipFile.h"
#include "device/QV.h"
#include "devicelink/UserFileWriter.h"
#include "editor/ClipboardHeaderComponent.h"
#include "editor/ClipboardLabelCellComponent.h"
#include "editor/ClipsDatabase.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier itemType("ClipboardItem");
const juce::Identifier filenameProperty("filename");
const juce::Identifier usageProperty("usage");
const char* const dragDescription = "ClipboardItem";

constexpr int numberColumn = 1;
constexpr int nameColumn = 2;
constexpr int iconsColumn = 3;
constexpr juce::uint32 cellColour = 0xff718998;
constexpr juce::uint32 highlightColour = 0xfff6ab6d;
constexpr juce::uint32 stripColour = 0xff282f39;

QV& device()
{
    return QV::getInstance();
}

juce::File databaseFile()
{
    return getClipboardFolder().getChildFile("Clips.db");
}

/** Moves entry `from` of a row list so that it ends up where a drop at insertion row
    `dropRow` puts it. */
template <typename T>
void moveEntry(std::vector<T>& entries, int from, int to)
{
    const auto a = entries.begin() + from;
    const auto b = entries.begin() + to;
    if (from < to)
        std::rotate(a, a + 1, b + 1);
    else if (to < from)
        std::rotate(b, a, a + 1);
}

bool isMissingEffect(const EffectRecord* effect)
{
    if (effect == nullptr || effect->effectId == 0xFFFFFFFFu)
        return true;
    if (effect->effectId == 0)
        return false;
    if (effect->deviceState != EffectRecord::onDevice)
        return true;
    std::lock_guard<std::mutex> guard(EffectRegistry::getMutex());
    const auto& records = EffectRegistry::getRecords();
    return std::find(records.begin(), records.end(), effect) == records.end();
}
} // namespace

juce::File getClipboardFolder()
{
    return getDocumentsFolder().getChildFile("Clipboard");
}

//==============================================================================
ClipboardComponent::ClipboardComponent() : juce::TableListBox({}, nullptr)
{
    prepareForHandOff(*this);
    setRowHeight(rowHeight);
    setHeader(std::make_unique<ClipboardHeaderComponent>());
    setHeaderHeight(headerHeight);
    setMultipleSelectionEnabled(false);
    auto& header = getHeader();
    header.setStretchToFitActive(true);
    const int fixed = juce::TableHeaderComponent::visible;
    header.addColumn(TRANS("Number"), numberColumn, 50, 50, 50, fixed);
    header.addColumn(TRANS("Name"), nameColumn, 124, 124, 124, fixed);
    header.addColumn(TRANS("Icons"), iconsColumn, 233, 233, 233,
                     fixed | juce::TableHeaderComponent::resizable);

    nameEditor = std::make_unique<ClipboardLabelCellComponent>(*this);
    nameEditor->setFont(getAppFont(20.0f, juce::Font::bold));
    nameEditor->setColour(juce::Label::textColourId, juce::Colour(0xff000000));
    nameEditor->setColour(juce::Label::backgroundColourId, juce::Colour(cellColour));
    nameEditor->maxLength = 10;
    nameEditor->setBorderSize({10, 12, 10, 12});
    addAndMakeVisible(*nameEditor);

    loadDatabase();
    listening = device().addListener(this);
    setModel(this);
}

ClipboardComponent::~ClipboardComponent()
{
    if (listening)
        device().removeListener(this);
    setModel(nullptr);
    nameEditor.reset();
}

//==============================================================================
void ClipboardComponent::loadDatabase()
{
    // What a kill in the middle of a save left beside the list.
    UserFileWriter::removeStaleTemporaries(getClipboardFolder(), {"Clips.db", "Clips damaged*.db", "*.kpcd"});
    juce::String notice;
    bool mustSave = false;
    const auto file = databaseFile();
    if (!file.exists())
    {
        getClipboardFolder().createDirectory();
        root = ClipsDatabase::makeEmpty();
        saveDatabase();
    }
    else
    {
        juce::MemoryBlock data;
        const bool loaded = file.existsAsFile() && file.loadFileAsData(data);
        auto tree = loaded ? ClipsDatabase::read(data.getData(), data.getSize()) : juce::ValueTree();
        if (tree.isValid())
            root = tree;
        else
        {
            // Saving over it would lose every row for good: a checked copy of the damaged
            // file is kept for the user (or a later version) to recover from, and without
            // that copy the file is never written over.
            const auto kept = file.getSiblingFile("Clips.unreadable.db").getNonexistentSibling(false);
            const bool copied = file.existsAsFile() && UserFileWriter::copyFile(file, kept);
            root = ClipsDatabase::makeEmpty();
            if (copied)
            {
                notice = TRANS("The clipboard list could not be read. It was kept as \"%1\" and a new "
                               "list was started.")
                             .replace("%1", kept.getFullPathName());
                mustSave = true;
            }
            else
            {
                databaseWritable = false;
                notice = TRANS("The clipboard list could not be read, and no copy of it could be kept. "
                               "It is left as it is, and changes to the clipboard are not saved.");
            }
        }
    }
    const int recovered = recoverUnlistedClips();
    if (recovered > 0)
    {
        notice << (notice.isEmpty() ? "" : "\n")
               << countedText(
                      recovered,
                      TRANS("%1 clip file of the clipboard folder that the clipboard did not list was "
                            "added at its end."),
                      TRANS("%1 clip files of the clipboard folder that the clipboard did not list were "
                            "added at its end."));
        mustSave = databaseWritable;
    }
    if (notice.isNotEmpty())
        showFailure(notice);
    if (mustSave)
        saveDatabase();
    const auto rows = static_cast<size_t>(root.getNumChildren());
    clips.assign(rows, ClipboardClip());
    clipRead.assign(rows, false);
    iconStrips.assign(rows, juce::Image());
}

int ClipboardComponent::recoverUnlistedClips()
{
    // A kill between copying or writing a clip file and saving the list leaves the file
    // in the folder with no row naming it.
    juce::StringArray listed;
    for (const auto& item : root)
        listed.add(item[filenameProperty].toString());
    auto files = getClipboardFolder().findChildFiles(juce::File::findFiles, false, "*");
    files.sort();
    int recovered = 0;
    for (const auto& file : files)
    {
        const auto name = file.getFileName();
        if (!file.hasFileExtension(".kpcd") || name.startsWithChar('.') || listed.contains(name) ||
            file.isSymbolicLink() || !ClipsDatabase::isPlainFileName(name))
            continue;
        ClipboardClip clip;
        if (!readClipFile(device(), file, clip))
            continue; // not a clip: the user's file is left alone
        appendItem(name, static_cast<int>(clip.effectIds.size()));
        ++recovered;
    }
    return recovered;
}

bool ClipboardComponent::saveDatabase()
{
    if (databaseWritable)
    {
        juce::MemoryOutputStream out(16384);
        root.writeToStream(out);
        out.flush();
        if (UserFileWriter::write(databaseFile(), out.getData(), out.getDataSize()))
        {
            deleteForgottenFiles();
            return true;
        }
    }
    showFailure(TRANS("The clipboard list could not be saved."));
    return false;
}

void ClipboardComponent::deleteForgottenFiles()
{
    // A row of a hand-edited list may share its file with another row: that file stays.
    juce::StringArray named;
    for (const auto& item : root)
        named.add(item[filenameProperty].toString());
    for (const auto& file : forgottenFiles)
        if (!named.contains(file.getFileName()) && file.existsAsFile())
            file.deleteFile();
    forgottenFiles.clear();
}

void ClipboardComponent::showFailure(const juce::String& message)
{
    QVDialogComponent::launch(new QVDialogComponent(message, true), TRANS("KEST Quorvel"), 124);
}

juce::File ClipboardComponent::clipFileOfRow(int row) const
{
    const auto item = root.getChild(row);
    if (!item.isValid() || !item.hasProperty(filenameProperty))
        return {};
    const auto name = item[filenameProperty].toString();
    if (!ClipsDatabase::isPlainFileName(name))
        return {};
    return getClipboardFolder().getChildFile(name);
}

void ClipboardComponent::reloadClips()
{
    clips.clear();
    clipRead.clear();
    iconStrips.clear();
    for (int row = 0; row < root.getNumChildren(); ++row)
    {
        ClipboardClip clip;
        const auto file = clipFileOfRow(row);
        const bool read = file != juce::File() && file.existsAsFile() && readClipFile(device(), file, clip);
        iconStrips.push_back(read ? createIconStrip(clip) : juce::Image());
        clips.push_back(std::move(clip));
        clipRead.push_back(read);
    }
    updateContent();
    repaint();
    tellUnreadableClips();
}

void ClipboardComponent::tellUnreadableClips()
{
    int unread = 0;
    juce::StringArray newlyUnread;
    for (int row = 0; row < static_cast<int>(clipRead.size()); ++row)
    {
        if (clipRead[static_cast<size_t>(row)])
            continue;
        ++unread;
        const auto name = root.getChild(row)[filenameProperty].toString();
        if (!toldUnreadable.contains(name))
            newlyUnread.add(name);
    }
    if (newlyUnread.isEmpty())
        return;
    toldUnreadable.addArray(newlyUnread);
    showFailure(
        partText(unread, getNumRows(),
                 TRANS("The clip of the clipboard could not be read (missing, empty, cut or not a clip). "
                       "Its row stays until it is deleted."),
                 TRANS("%1 of the %2 clips of the clipboard could not be read (missing, empty, cut or "
                       "not a clip). Its row stays until it is deleted."),
                 TRANS("%1 of the %2 clips of the clipboard could not be read (missing, empty, cut or "
                       "not a clip). Their rows stay until they are deleted.")));
}

bool ClipboardComponent::markToldUnreadable(const juce::String& filename)
{
    return toldUnreadable.addIfNotAlreadyThere(filename);
}

bool ClipboardComponent::addClip(juce::File clipFile)
{
    if (appendClipFile(clipFile))
        return true;
    showFailure(TRANS("The clip could not be written to the clipboard folder."));
    return false;
}

bool ClipboardComponent::appendClipFile(const juce::File& clipFile)
{
    const auto filename = clipFile.getFileName();
    if (clipFile.getParentDirectory() != getClipboardFolder() || !ClipsDatabase::isPlainFileName(filename))
        return false;
    ClipboardClip clip;
    if (!readClipFile(device(), clipFile, clip))
        return false;
    appendItem(filename, static_cast<int>(clip.effectIds.size()));
    iconStrips.push_back(createIconStrip(clip));
    clips.push_back(std::move(clip));
    clipRead.push_back(true);
    saveDatabase();
    updateContent();

    const int last = getNumRows() - 1;
    const auto* viewport = getViewport();
    const int top = viewport->getViewPositionY() / rowHeight;
    const int visibleRows = viewport->getViewHeight() / rowHeight;
    if (last < top)
        scrollToEnsureRowIsOnscreen(last);
    else if (last >= top + visibleRows)
        scrollToEnsureRowIsOnscreen(last);
    repaint();
    return true;
}

void ClipboardComponent::appendItem(const juce::String& filename, int usage)
{
    juce::ValueTree item(itemType);
    item.setProperty(filenameProperty, filename, nullptr);
    item.setProperty(usageProperty, usage, nullptr);
    root.appendChild(item, nullptr);
}

//==============================================================================
juce::String ClipboardComponent::getSelectedClipFilename() const
{
    const auto item = root.getChild(selectedRow);
    return item.isValid() ? item[filenameProperty].toString() : juce::String();
}

int ClipboardComponent::getSelectedClipUsage() const
{
    const auto item = root.getChild(selectedRow);
    return item.isValid() ? static_cast<int>(item[usageProperty]) : 0;
}

const ClipboardClip* ClipboardComponent::getSelectedClip() const
{
    if (selectedRow < 0 || selectedRow >= static_cast<int>(clips.size()))
        return nullptr;
    return &clips[static_cast<size_t>(selectedRow)];
}

juce::File ClipboardComponent::makeDragOutCopy() const
{
    const auto source = clipFileOfRow(selectedRow);
    if (source == juce::File() || !source.existsAsFile())
        return {};
    const auto temp = getClipboardFolder().getChildFile("Temp");
    if (!temp.createDirectory())
        return {};
    const auto* clip = getSelectedClip();
    const auto base =
        ClipsDatabase::toFileName(clip != nullptr ? juce::String::fromUTF8(clip->name.c_str()) : "");
    const auto target = temp.getNonexistentChildFile(base, ".kpcd", false);
    if (!UserFileWriter::copyFile(source, target))
        return {};
    return target;
}

void ClipboardComponent::setSelectedRow(int row)
{
    const int previous = selectedRow;
    selectedRow = row;
    repaintRow(previous);
    repaintRow(row);
}

//==============================================================================
int ClipboardComponent::getNumRows()
{
    return root.isValid() ? root.getNumChildren() : 0;
}

void ClipboardComponent::paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected)
{
    auto& header = getHeader();
    g.setColour(juce::Colour(cellColour));
    for (int i = 0; i < header.getNumColumns(true); ++i)
    {
        const int id = header.getColumnIdOfIndex(i, true);
        const auto cell = header.getColumnPosition(i);
        g.fillRect(cell.getX(), 0, header.getColumnWidth(id) - 1, height - 1);
    }
    if (selected)
    {
        g.setColour(juce::Colour(highlightColour));
        g.drawRect(0, 0, width - 1, height - 1, 2);
    }
    if (itemDragOver && dropRow == row + 1)
    {
        g.setColour(juce::Colour(highlightColour));
        g.fillRect(0, height - 3, width, 2);
    }
}

void ClipboardComponent::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (row < 0 || row >= getNumRows() || row >= static_cast<int>(clips.size()))
        return;
    const auto& clip = clips[static_cast<size_t>(row)];
    const bool incompatible = isClipIncompatible(device(), clip);
    const auto ink = juce::Colour(incompatible ? 0x4c000000u : 0xff000000u);

    if (columnId == numberColumn)
    {
        g.setFont(getAppFont(20.0f, juce::Font::bold));
        g.setColour(ink);
        g.drawText(juce::String(row + 1).paddedLeft('0', 3), 8, 0, width - 16, rowHeight,
                   juce::Justification::centred, false);
    }
    else if (columnId == nameColumn)
    {
        g.setFont(getAppFont(20.0f, juce::Font::bold));
        g.setColour(ink);
        g.drawFittedText(juce::String::fromUTF8(clip.name.c_str()), 12, 0, width - 24, rowHeight,
                         juce::Justification::centredLeft, 1, 0.7f);
        const float load = getClipLoadPercent(device(), clip);
        g.setFont(getAppFont(13.0f, juce::Font::bold));
        g.setColour(juce::Colour(load + patchLoad * 100.0f > 100.0f ? 0xff8b0000u : 0xff33404bu));
        g.drawFittedText(juce::String(static_cast<int>(std::round(load))) + "%", 12, 42, 80, 16,
                         juce::Justification::centredLeft, 1);
    }
    else if (columnId == iconsColumn && row < static_cast<int>(iconStrips.size()))
    {
        const auto& strip = iconStrips[static_cast<size_t>(row)];
        if (strip.isValid())
        {
            g.setOpacity(incompatible ? 0.3f : 1.0f);
            g.drawImageAt(strip, 0, 0);
        }
    }
    juce::ignoreUnused(height);
}

juce::Image ClipboardComponent::createIconStrip(const ClipboardClip& clip)
{
    const int width = getHeader().getColumnWidth(iconsColumn);
    const int height = rowHeight;
    if (width < 1 || getHeaderHeight() < 1)
        return {};
    const int generation = device().kdlCompatibility.getGeneration();

    juce::Image strip(juce::Image::ARGB, width, height, true);
    juce::Graphics g(strip);
    g.setColour(juce::Colour(stripColour));
    const int lineY = static_cast<int>((height - 6) * 0.5);

    std::vector<std::shared_ptr<juce::Image>> icons;
    int span = 0;
    for (auto* effect : clip.effects)
    {
        auto icon = effect != nullptr ? effect->loadEffectIcon(generation) : nullptr;
        if (icon != nullptr && !icon->isValid())
            icon = nullptr;
        if (icon != nullptr)
            span += icon->getWidth() / 2 + 12;
        else if (effect != nullptr && effect->effectId == 0)
            span += 12;
        else if (effect == nullptr || effect->effectId == 0xFFFFFFFFu)
            span += 99;
        icons.push_back(icon);
    }
    int x = static_cast<int>((width - span) * 0.5);
    const auto missing = getEmbeddedImage("Clipboard_Missing_FX.png");

    for (size_t i = 0; i < clip.effects.size() && x < width; ++i)
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(x, 0);
        int w = 12;
        if (isMissingEffect(clip.effects[i]))
        {
            g.drawImage(missing, 2, static_cast<int>((height - 44) * 0.5), missing.getWidth() / 2,
                        missing.getHeight() / 2, 0, 0, missing.getWidth(), missing.getHeight(), true);
            g.fillRect(0, lineY, 12, 6);
            g.fillRect(34, lineY, 12, 6);
            w = 46;
        }
        else if (const auto& icon = icons[i])
        {
            const int iw = icon->getWidth() / 2;
            const int ih = icon->getHeight() / 2;
            w = iw + 12;
            g.drawImage(*icon, 6, static_cast<int>((height - ih) * 0.5), iw, ih, 0, 0, icon->getWidth(),
                        icon->getHeight(), generation < 2);
            g.fillRect(0, lineY, 6, 6);
            g.fillRect(w - 6, lineY, 6, 6);
        }
        else
            g.fillRect(0, lineY, 12, 6);
        x += w;
    }
    return strip;
}

void ClipboardComponent::paintOverChildren(juce::Graphics& g)
{
    juce::TableListBox::paintOverChildren(g);
    if (fileDragOver)
    {
        g.setColour(juce::Colour(highlightColour));
        g.drawRect(getViewport()->getBounds(), 2);
    }
}

//==============================================================================
void ClipboardComponent::cellClicked(int row, int, const juce::MouseEvent& event)
{
    setSelectedRow(row);
    if (event.mods.isPopupMenu())
        showRowMenu(row);
}

void ClipboardComponent::showRowMenu(int row)
{
    // The row is found again by its entry when the menu closes: rows may have moved.
    const auto item = root.getChild(row);
    juce::PopupMenu menu;
    menu.addItem(1, TRANS("Delete"), true);
    juce::Component::SafePointer<ClipboardComponent> self(this);
    MenuChoice::showAsync(menu, juce::PopupMenu::Options(),
                          [self, item](int result)
                          {
                              if (self != nullptr && item.isValid())
                                  self->deleteClip(result, self->root.indexOf(item));
                          });
}

void ClipboardComponent::deleteClip(int menuResult, int row)
{
    if (menuResult != 1 || row < 0 || row >= getNumRows())
        return;
    // The file goes only once a list without its row is saved: a list that fails to save
    // still names it at the next start.
    const auto file = clipFileOfRow(row);
    if (file != juce::File())
        forgottenFiles.push_back(file);
    const auto index = static_cast<size_t>(row);
    if (index < clips.size())
    {
        clips.erase(clips.begin() + row);
        clipRead.erase(clipRead.begin() + row);
        iconStrips.erase(iconStrips.begin() + row);
    }
    root.removeChild(row, nullptr);
    if (selectedRow == row)
        selectedRow = -1;
    else if (selectedRow > row)
        --selectedRow;
    saveDatabase();
    updateContent();
    repaint();
}

void ClipboardComponent::cellDoubleClicked(int row, int columnId, const juce::MouseEvent&)
{
    if (columnId != nameColumn || row < 0 || row >= static_cast<int>(clips.size()))
        return;
    auto& header = getHeader();
    const auto column = header.getColumnPosition(header.getIndexOfColumnId(nameColumn, true));
    const auto* viewport = getViewport();
    nameEditor->setCell(row, nameColumn,
                        juce::String::fromUTF8(clips[static_cast<size_t>(row)].name.c_str()));
    nameEditor->setBounds(column.getX(), row * rowHeight + viewport->getY() - viewport->getViewPositionY(),
                          column.getWidth() - 1, rowHeight - 1);
    nameEditor->setVisible(true);
    nameEditor->toFront(false);
    nameEditor->showEditor();
}

void ClipboardComponent::renameClip(int columnId, int row, const juce::String& text)
{
    if (columnId != nameColumn || row < 0 || row >= static_cast<int>(clips.size()))
        return;
    // Only a clip that was read is written back: writing an unread one would replace
    // the user's file with an empty clip.
    if (!clipRead[static_cast<size_t>(row)])
        return;
    const auto file = clipFileOfRow(row);
    if (file == juce::File() || !file.existsAsFile())
        return;
    auto& clip = clips[static_cast<size_t>(row)];
    ClipboardClip renamed = clip;
    renamed.name = text.toStdString();
    const auto data = makeClipFileData(renamed);
    if (data.getSize() == 0 || !UserFileWriter::write(file, data))
    {
        showFailure(TRANS("The clip could not be renamed."));
        repaintRow(row);
        return;
    }
    clip.name = renamed.name;
    repaintRow(row);
}

//==============================================================================
juce::var ClipboardComponent::getDragSourceDescription(const juce::SparseSet<int>&)
{
    return dragDescription;
}

bool ClipboardComponent::isInterestedInDragSource(const SourceDetails& details)
{
    return details.description.toString() == dragDescription;
}

void ClipboardComponent::updateDropRow(int x, int y, bool repaintWhenChanged)
{
    const int previous = dropRow;
    if (x < getWidth())
    {
        const auto* viewport = getViewport();
        const int position = rowHeight / 2 + viewport->getViewPositionY() + y - viewport->getY();
        dropRow = juce::jlimit(0, getNumRows(), position / rowHeight);
    }
    else
        dropRow = -1;
    if (!repaintWhenChanged || previous != dropRow)
        repaint();
}

void ClipboardComponent::itemDragEnter(const SourceDetails& details)
{
    itemDragOver = true;
    updateDropRow(details.localPosition.x, details.localPosition.y, false);
}

void ClipboardComponent::itemDragMove(const SourceDetails& details)
{
    updateDropRow(details.localPosition.x, details.localPosition.y, true);
}

void ClipboardComponent::itemDragExit(const SourceDetails&)
{
    itemDragOver = false;
    dropRow = -1;
    repaint();
}

void ClipboardComponent::itemDropped(const SourceDetails&)
{
    // The dragged row is the framework's selected row; a drag without one moves nothing.
    const int from = juce::ListBox::getSelectedRow(0);
    moveRow(from, dropRow);
    deselectAllRows();
    itemDragOver = false;
    dropRow = -1;
    updateContent();
    repaint();
}

void ClipboardComponent::moveRow(int from, int toDropRow)
{
    const int rows = getNumRows();
    if (from < 0 || from >= rows || toDropRow < 0 || toDropRow > rows ||
        static_cast<int>(clips.size()) != rows)
        return;
    const int to = from < toDropRow ? toDropRow - 1 : toDropRow;
    root.moveChild(from, to, nullptr);
    moveEntry(clips, from, to);
    moveEntry(iconStrips, from, to);
    moveEntry(clipRead, from, to);

    // The selection stays on its clip.
    if (selectedRow == from)
        selectedRow = to;
    else if (selectedRow >= 0)
    {
        if (from < selectedRow && selectedRow <= to)
            --selectedRow;
        else if (to <= selectedRow && selectedRow < from)
            ++selectedRow;
    }
    saveDatabase();
}

//==============================================================================
bool ClipboardComponent::isInterestedInFileDrag(const juce::StringArray& files)
{
    return files.size() == 1 && juce::File(files[0]).hasFileExtension(".kpcd");
}

void ClipboardComponent::fileDragEnter(const juce::StringArray&, int x, int y)
{
    fileDragOver = true;
    updateDropRow(x, y, false);
}

void ClipboardComponent::fileDragMove(const juce::StringArray&, int x, int y)
{
    updateDropRow(x, y, true);
}

void ClipboardComponent::fileDragExit(const juce::StringArray&)
{
    fileDragOver = false;
    dropRow = -1;
    repaint();
}

void ClipboardComponent::filesDropped(const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag(files))
        addDroppedFile(juce::File(files[0]));
    deselectAllRows();
    fileDragOver = false;
    dropRow = -1;
    repaint();
}

void ClipboardComponent::addDroppedFile(const juce::File& source)
{
    const auto stamp = juce::String(juce::Time::currentTimeMillis());
    const auto base = ClipsDatabase::toFileName(source.getFileNameWithoutExtension());
    const auto target = getClipboardFolder().getChildFile(base + "_" + stamp + ".kpcd");
    const auto shown = source.getFileName();
    // A named pipe under a clip's name would hold the window at its opening.
    if (source.exists() && !UserFileWriter::isRegularFile(source))
    {
        showFailure(
            TRANS("\"%s\" is not a clip file and was not added to the clipboard.").replace("%s", shown));
        return;
    }
    if (source != target)
    {
        const auto folder = getClipboardFolder();
        if ((!folder.isDirectory() && !folder.createDirectory()) || !UserFileWriter::copyFile(source, target))
        {
            showFailure(TRANS("\"%s\" could not be copied into the clipboard folder.").replace("%s", shown));
            return;
        }
    }
    // The copy itself is what gets listed, so it is the copy that must read as a clip.
    if (!appendClipFile(target))
    {
        if (source != target)
            target.deleteFile();
        showFailure(
            TRANS("\"%s\" is not a clip file and was not added to the clipboard.").replace("%s", shown));
    }
}

//==============================================================================
void ClipboardComponent::deviceStateChanged()
{
    handOffToMessageThread(this,
                           [](ClipboardComponent& list)
                           {
                               if (device().getState() == DeviceState::Connected)
                                   list.reloadClips();
                           });
}

void ClipboardComponent::effectsChanged()
{
    handOffToMessageThread(this, [](ClipboardComponent& list) { list.reloadClips(); });
}
