// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/ServerListReading.h"
#include "online/JsonNesting.h"

#include <cerrno>
#include <cstdlib>

namespace
{
/** The array under key of an object root; a void var when the root is not shaped so. */
juce::var arrayUnder(const juce::var& root, const char* key)
{
    if (!root.isObject())
        return {};
    const auto value = root.getProperty(key, {});
    return value.isArray() ? value : juce::var();
}

// A missing key, or an element that is not an object, gives an empty text instead of a failure.
juce::String textOf(const juce::var& element, const char* key)
{
    return element.getProperty(key, {}).toString();
}
} // namespace

// Leaves value untouched on failure. "1F" gives 31; "100000000" is 4294967296, one above the
// largest 32-bit number, and is refused.
bool parseHexUnsigned32(const juce::String& text, uint32_t& value)
{
    const std::string digits = text.toStdString();
    const char* start = digits.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an old ERANGE would look like a
    // failure here.
    errno = 0;
    const unsigned long long parsed = std::strtoull(start, &end, 16);
    // end equals start when no digit was read, as for an empty text.
    if (end == start || errno == ERANGE || parsed > 0xFFFFFFFFull)
        return false;
    value = (uint32_t)parsed;
    return true;
}

bool readAppVersionList(const juce::String& text, std::vector<AppVersionRecord>& out)
{
    const auto apps = arrayUnder(parseOutsideJson(text), "apps");
    if (!apps.isArray())
        return false;
    std::vector<AppVersionRecord> records;
    for (const auto& app : *apps.getArray())
        records.push_back({textOf(app, "appName").toStdString(), textOf(app, "appVersionWin").toStdString(),
                           textOf(app, "appVersionMac").toStdString()});
    // Assigned only once the whole list is read, so a false return leaves out as it was.
    out = std::move(records);
    return true;
}

bool readModelVersionList(const juce::String& text, std::vector<FirmwareVersionRecord>& out)
{
    const auto models = arrayUnder(parseOutsideJson(text), "models");
    if (!models.isArray())
        return false;
    std::vector<FirmwareVersionRecord> records;
    for (const auto& model : *models.getArray())
    {
        FirmwareVersionRecord record;
        // An entry without a readable id is skipped; the rest of the list still counts.
        if (!parseHexUnsigned32(textOf(model, "modelId"), record.modelId))
            continue;
        record.modelVersion = textOf(model, "modelVersion").toStdString();
        record.update = (bool)model.getProperty("update", false);
        const bool known =
            std::any_of(records.begin(), records.end(),
                        [&](const FirmwareVersionRecord& r) { return r.modelId == record.modelId; });
        // For duplicate ids the first entry wins.
        if (!known)
            records.push_back(std::move(record));
    }
    out = std::move(records);
    return true;
}

bool readPortNameList(const juce::String& text, std::vector<std::string>& out)
{
    const auto parsed = parseOutsideJson(text);
    // The root itself must be the array here, unlike the two lists above, which keep theirs under
    // a key. An empty array is accepted.
    const auto* names = parsed.getArray();
    if (names == nullptr)
        return false;
    std::vector<std::string> result;
    for (const auto& name : *names)
        result.push_back(name.toString().toStdString());
    out = std::move(result);
    return true;
}
