// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPoolImportExport.h"

#include "device/PatchData.h"
#include "device/QV.h"
#include "devicelink/UserFileWriter.h"
#include "library/PatchPoolFiles.h"
#include "online/KdlModel.h"
#include "online/ServerConnection.h"

// Moves patches between memory, outside files and the pool folder, and counts one as stored only
// after its new file has been read back. A file that fails that reading is deleted, so callers get
// names and counts of files that can be read, and put them into the tree themselves. Going out,
// exportForDrag turns tree nodes into pool files and leaves the copying to copyPoolFilesForDrag,
// while checkFile weighs one file against the connected pedal. The folder helpers serve the import
// of an older pool: list, import, delete, then remove what is empty. No state is kept between
// calls.
PatchPoolImportExport::Written PatchPoolImportExport::writeRecords(const std::vector<PatchRecord>& records,
                                                                   const juce::File& folder, bool english,
                                                                   const std::function<void(int)>& progress)
{
    Written result;
    int done = 0;
    for (const auto& record : records)
    {
        auto file = writePatchFile(record, folder, true, {});
        PatchRecord back;
        // An invalid file means nothing was written, so there is nothing to delete. With three
        // records of which the second does not read back, files gets two entries, failed is 1, and
        // progress still hears 1, 2 and 3.
        if (file == juce::File())
            ++result.failed;
        else if (readPoolPatchFile(file, back, english))
            result.files.emplace_back(file.getFileName(), juce::String::fromUTF8(back.name.c_str()));
        else
        {
            file.deleteFile();
            ++result.failed;
        }
        ++done;
        if (progress)
            progress(done);
    }
    return result;
}

PatchPoolImportExport::Imported PatchPoolImportExport::importFiles(const juce::StringArray& patchFiles,
                                                                   const juce::File& folder, bool english)
{
    Imported result;
    std::vector<PatchRecord> records;
    // Grows only together with records, so read[i] is the source path of records[i]. The second
    // loop relies on this.
    juce::StringArray read;
    for (const auto& path : patchFiles)
    {
        juce::File file(path);
        PatchRecord record;
        // A named pipe or a device under a patch file's name is not opened: that could
        // wait for ever.
        if (UserFileWriter::isRegularFile(file) && file.getSize() > 0 && file.getSize() <= largestPatchFile &&
            readPoolPatchFile(file, record, english))
        {
            records.push_back(std::move(record));
            read.add(path);
        }
        else
            ++result.failed;
    }
    // Writing starts once all the sources are read. Five paths with one empty file and one failed
    // write give readCount 4, failed 2 and three entries in files.
    for (size_t i = 0; i < records.size(); ++i)
    {
        auto file = writePatchFile(records[i], folder, true, {});
        PatchRecord back;
        if (file != juce::File() && readPoolPatchFile(file, back, english))
        {
            result.files.emplace_back(file.getFileName(), juce::String::fromUTF8(back.name.c_str()));
            // Added only after the new file reads back, because the legacy import deletes the
            // paths listed here.
            result.importedFiles.add(read[static_cast<int>(i)]);
        }
        else
        {
            if (file != juce::File())
                file.deleteFile();
            ++result.failed;
        }
    }
    result.readCount = static_cast<int>(records.size());
    return result;
}

bool PatchPoolImportExport::exportForDrag(const juce::File& poolFolder,
                                          const juce::OwnedArray<juce::ValueTree>& selected,
                                          const juce::OwnedArray<juce::ValueTree>& patches,
                                          juce::StringArray& files)
{
    if (selected.isEmpty())
        return false;
    // A lone selected group has children and so goes out as a folder, even if it holds just one
    // patch.
    const bool single = selected.size() == 1 && selected[0]->getNumChildren() == 0;
    std::vector<std::pair<juce::String, juce::File>> copies;
    for (auto* node : single ? selected : patches)
        copies.emplace_back((*node)["name"].toString(),
                            getPoolPatchFile(poolFolder, (*node)["filename"].toString()));
    const auto groupName =
        single ? juce::String()
        : selected.size() == 1
            ? (*selected[0])["name"].toString()
            : "New Patch Group " + juce::Time::getCurrentTime().formatted("%Y%m%d %H-%M-%S");
    return copyPoolFilesForDrag(
        poolFolder, copies, single, groupName, ".kptc",
        TRANS("%1 of %2 patch files could not be copied for the drag (is the disk full?)."), files);
}

PatchPoolComponent::FileCheck PatchPoolImportExport::checkFile(const juce::File& folder,
                                                               const juce::String& fileName)
{
    PatchPoolComponent::FileCheck check;
    // Set before the early returns: PatchPoolItem ignores the file flags of a check that is not
    // known. Each return leaves the fields after it at their defaults.
    check.known = true;
    auto file = getPoolPatchFile(folder, fileName);
    if (file == juce::File() || !file.existsAsFile())
    {
        check.fileMissing = true;
        return check;
    }
    auto& device = QV::getInstance();
    if (device.getState() != DeviceState::Connected)
        return check;
    PatchRecord record;
    if (file.getSize() > largestPatchFile ||
        !readPoolPatchFile(file, record, ServerConnection::getInstance().isEnglish()))
        return check;
    EffectCollection* modelEffects = nullptr;
    if (auto* entry = device.findModelListEntry())
        modelEffects = &entry->effects;
    check.missingEffects = record.hasMissingEffects(modelEffects);
    check.compatible = isPatchCompatible(device.patchCompatibility, record);
    return check;
}

juce::Array<juce::File> PatchPoolImportExport::listFiles(const juce::File& folder)
{
    juce::Array<juce::File> result;
    // Takes files of every extension, not only patches; importFiles counts those it cannot read as
    // failed.
    for (const auto& entry : folder.findChildFiles(juce::File::findFiles, false, "*"))
        if (!entry.getFileName().startsWith("."))
            result.add(entry);
    return result;
}

juce::StringArray PatchPoolImportExport::pathsOf(const juce::Array<juce::File>& files)
{
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add(file.getFullPathName());
    return paths;
}

void PatchPoolImportExport::removeWhenEmpty(const juce::File& folder)
{
    if (!folder.isDirectory())
        return;
    // Sub-folders go first, so a chain of empty folders disappears in one call. One remaining
    // file, even a hidden one, keeps its folder and those above it.
    for (const auto& sub : folder.findChildFiles(juce::File::findDirectories, false, "*"))
        removeWhenEmpty(sub);
    if (folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*") == 0)
        folder.deleteFile();
}
