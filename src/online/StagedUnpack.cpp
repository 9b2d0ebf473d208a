// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/StagedUnpack.h"

#include "devicelink/DebugLog.h"
#include "devicelink/UserFileWriter.h"

#include <chrono>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
using Move = StagedUnpack::Move;
constexpr const char* listName = "moves";

/** Whether name is one StagedUnpack gives its staging folder beside destinationName:
    ".<destinationName>.unpacking-" and a dashed uuid in lower case. */
bool isStagingName(const juce::String& name, const juce::String& destinationName)
{
    const auto prefix = "." + destinationName + ".unpacking-";
    if (!name.startsWith(prefix))
        return false;
    const auto id = name.substring(prefix.length());
    if (id.length() != 36)
        return false;
    for (int i = 0; i < id.length(); ++i)
    {
        const auto c = id[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

/** A staging folder opened for its lock, so that no other unpack, in this program or
    another one running, takes it for a left-over; the lock goes with the process, so one
    killed midway leaves a folder nobody holds. */
int openForLock(const juce::File& folder)
{
    return ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

/** Takes the lock; with wait false only when nobody holds it. */
bool takeLock(int descriptor, bool wait)
{
    return descriptor >= 0 && ::flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0;
}

bool rename(const juce::File& from, const juce::File& to)
{
    std::error_code error;
    std::filesystem::rename(from.getFullPathName().toStdString(), to.getFullPathName().toStdString(), error);
    return !error;
}

juce::File oldPlace(const juce::File& staging, int index)
{
    return staging.getChildFile("old").getChildFile(juce::String(index));
}

// Paths go into the list as hexadecimal UTF-8: an entry's name may hold any character,
// line breaks and spaces included.
juce::String hexOf(const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    return juce::String::toHexString(utf8.getAddress(), (int)utf8.sizeInBytes() - 1, 0);
}

bool fromHex(const juce::String& hex, juce::String& text)
{
    if (hex.isEmpty() || hex.length() % 2 != 0 || !hex.containsOnly("0123456789abcdef"))
        return false;
    juce::MemoryBlock bytes;
    bytes.loadFromHexString(hex);
    text = juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), (int)bytes.getSize());
    return true;
}

/** Writes the list atomically, or removes it when no move is left in it. */
bool writeList(const juce::File& staging, const std::vector<Move>& moves)
{
    const auto list = staging.getChildFile(listName);
    if (moves.empty())
        return list.deleteFile();
    juce::String text;
    for (const auto& move : moves)
        text << (move.replaces ? "r " : "n ") << move.index << " " << hexOf(move.staged) << " "
             << hexOf(move.target.getFullPathName()) << "\n";
    return UserFileWriter::writeText(list, text);
}

/** A left-over's list, read whole or not at all (false). No list means no move was made. */
bool readList(const juce::File& staging, std::vector<Move>& moves)
{
    const auto list = staging.getChildFile(listName);
    if (!list.exists())
        return true;
    if (!UserFileWriter::isRegularFile(list) || list.getSize() > 64 * 1024 * 1024)
        return false;
    juce::StringArray lines;
    lines.addLines(list.loadFileAsString());
    lines.removeEmptyStrings();
    for (const auto& line : lines)
    {
        juce::StringArray fields;
        fields.addTokens(line, " ", "");
        juce::String staged, target;
        if (fields.size() != 4 || (fields[0] != "r" && fields[0] != "n") ||
            !fields[1].containsOnly("0123456789") || fields[1].length() > 6 || !fromHex(fields[2], staged) ||
            !fromHex(fields[3], target) || !juce::File::isAbsolutePath(target) || staged.contains(".."))
            return false;
        moves.push_back({fields[1].getIntValue(), juce::File(target), staged, fields[0] == "r"});
    }
    return true;
}

/** Undoes one move, whether it was made or not, from what the disk holds: a replaced file
    still in "old" goes back over the target; a new file whose staged copy is gone (so it
    moved) is removed. False when that step failed. */
bool putBack(const juce::File& staging, const Move& move)
{
    if (move.replaces)
    {
        const auto old = oldPlace(staging, move.index);
        return !old.existsAsFile() || rename(old, move.target);
    }
    if (staging.getChildFile(move.staged).existsAsFile() || !move.target.existsAsFile())
        return true;
    return move.target.deleteFile();
}

/** Puts back what the moves replaced, latest first. Returns the moves that could not be
    undone; the list then names only those. */
std::vector<Move> putBackAll(const juce::File& staging, const std::vector<Move>& moves,
                             const std::function<bool(const Move&)>& allowed)
{
    std::vector<Move> left;
    for (auto it = moves.rbegin(); it != moves.rend(); ++it)
        if (!allowed(*it) || !putBack(staging, *it))
            left.insert(left.begin(), *it);
    if (left.size() != moves.size() && !writeList(staging, left))
        debugLog("The list of the moves left could not be written in %s",
                 staging.getFullPathName().toRawUTF8());
    return left;
}

/** The target is root itself or below it, reached through no symbolic link: a list a
    left-over folder holds moves nothing anywhere else. */
bool isWithin(const juce::File& target, const juce::File& root)
{
    if (target == root)
        return true;
    // Walked up in a loop, not by the framework's isAChildOf, which recurses once a level:
    // a damaged list may name a path of thousands of levels.
    for (auto up = target.getParentDirectory();; up = up.getParentDirectory())
    {
        if (up == root)
            return true;
        if (up.isSymbolicLink() || up == up.getParentDirectory())
            return false;
    }
}

/** Removes the list and then the folder; false (and the folder stays) when the list stays. */
bool removeStaging(const juce::File& staging)
{
    const auto list = staging.getChildFile(listName);
    if (list.exists() && !list.deleteFile())
        return false;
    std::error_code error;
    std::filesystem::remove_all(staging.getFullPathName().toStdString(), error);
    return true;
}

/** Takes back the unpacks into destinationRoot that ended midway (killed, or unable to put
    a file back) and removes their staging folders: only folders of the names StagedUnpack
    makes, that nobody holds, and none changed in the last minute, as a new one is locked a
    moment after it is made. Returns the folders left because a file in them could not go
    back. */
juce::Array<juce::File> takeBackLeftOvers(const juce::File& destinationRoot)
{
    namespace fs = std::filesystem;
    const auto parent = destinationRoot.getParentDirectory().getFullPathName().toStdString();
    const auto recent = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    juce::Array<juce::File> kept;
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error))
    {
        std::error_code kindError;
        if (!it->is_directory(kindError) || it->is_symlink(kindError) ||
            !isStagingName(juce::String(it->path().filename().string()), destinationRoot.getFileName()))
            continue;
        const juce::File folder(juce::String(it->path().string()));
        const int descriptor = openForLock(folder);
        std::error_code timeError;
        const auto changed = fs::last_write_time(it->path(), timeError);
        if (!timeError && changed <= recent && takeLock(descriptor, false))
        {
            std::vector<Move> moves;
            const bool readable = readList(folder, moves);
            const auto left = readable ? putBackAll(folder, moves,
                                                    [&](const Move& move)
                                                    { return isWithin(move.target, destinationRoot); })
                                       : moves;
            if (readable && left.empty() && removeStaging(folder))
                debugLog("Took back the unpack that did not end in %s", folder.getFullPathName().toRawUTF8());
            else
            {
                debugLog("Files an unpack replaced could not be put back; they stay in %s",
                         folder.getFullPathName().toRawUTF8());
                kept.add(folder);
            }
        }
        if (descriptor >= 0)
            ::close(descriptor);
    }
    return kept;
}
} // namespace

StagedUnpack::StagedUnpack(const juce::File& destinationRoot, bool isFolder)
    : root(destinationRoot), folder(isFolder)
{
    // A name of its own: several downloads unpack beside one folder at once.
    const auto name = "." + root.getFileName() + ".unpacking-" + juce::Uuid().toDashedString();
    std::error_code error;
    std::filesystem::create_directories(root.getParentDirectory().getFullPathName().toStdString(), error);
    keptLeftOvers = takeBackLeftOvers(root);
    staging = root.getParentDirectory().getChildFile(name);
    created = staging.createDirectory().wasOk() && staging.isDirectory();
    lockDescriptor = openForLock(staging);
    created = created && takeLock(lockDescriptor, true);
}

StagedUnpack::~StagedUnpack()
{
    if (moving)
        undo();
    if (!keep && !removeStaging(staging))
        debugLog("The staging folder %s could not be removed", staging.getFullPathName().toRawUTF8());
    if (lockDescriptor >= 0)
        ::close(lockDescriptor);
}

juce::File StagedUnpack::stagedFor(const juce::File& target) const
{
    const auto below = staging.getChildFile("new");
    return folder ? below.getChildFile(target.getRelativePathFrom(root))
                  : below.getChildFile(target.getFileName());
}

bool StagedUnpack::planMoves(const std::vector<juce::File>& targets)
{
    plan.clear();
    planned.clear();
    for (const auto& target : targets)
    {
        planned[target.getFullPathName()] = plan.size();
        plan.push_back({(int)plan.size(), target, stagedFor(target).getRelativePathFrom(staging),
                        target.existsAsFile()});
    }
    moving = writeList(staging, plan);
    return moving;
}

bool StagedUnpack::moveIntoPlace(const juce::File& target)
{
    const auto found = planned.find(target.getFullPathName());
    if (!moving || found == planned.end())
        return false;
    const auto& move = plan[found->second];
    const auto staged = staging.getChildFile(move.staged);
    const auto old = oldPlace(staging, move.index);
    std::error_code error;
    std::filesystem::create_directories(old.getParentDirectory().getFullPathName().toStdString(), error);
    // An empty folder in the target's place goes; one with content stops the move.
    if (target.isDirectory() && !target.deleteFile())
        return false;
    // What the list says must stay true, or taking the move back would do the wrong thing.
    if (target.existsAsFile() != move.replaces)
        return false;
    if (move.replaces && !rename(target, old))
        return false;
    if (rename(staged, target))
        return true;
    // A failed put-back here leaves the file in "old", where undo() finds it.
    if (move.replaces)
        rename(old, target);
    return false;
}

bool StagedUnpack::undo()
{
    moving = false;
    const auto left = putBackAll(staging, plan, [](const Move&) { return true; });
    plan.clear();
    planned.clear();
    keep = !left.empty();
    if (keep)
        debugLog("Files an unpack replaced could not be put back; they stay in %s",
                 staging.getFullPathName().toRawUTF8());
    return !keep;
}

void StagedUnpack::commit()
{
    moving = false;
    plan.clear();
    planned.clear();
}
