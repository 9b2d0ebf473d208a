// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/KdlListReading.h"
#include "online/JsonNesting.h"

#include "online/ServerListReading.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
// Turns the text of the effect-module list into plain records, with helpers for signed hexadecimal
// numbers and address segments. readKdlList parses through parseOutsideJson, requires an object at
// the root, then walks the models and each model's effects. Text fields missing from the JSON
// become empty strings, and a model whose id does not convert is skipped, while an effect whose
// type does not convert stays, marked by hasType.
std::string textOf(const juce::var& object, const char* key)
{
    return object.getProperty(key, {}).toString().toStdString();
}
} // namespace

bool parseHexSigned32(const juce::String& text, int32_t& value)
{
    const std::string digits = text.toStdString();
    const char* start = digits.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const long long parsed = std::strtoll(start, &end, 16);
    // The wider parse makes the 32-bit check possible: "80000000" reads as 2147483648, one above
    // INT32_MAX, and fails with value untouched.
    if (end == start || errno == ERANGE || parsed > INT32_MAX || parsed < INT32_MIN)
        return false;
    value = (int32_t)parsed;
    return true;
}

std::string lastNonEmptySegment(const std::string& address)
{
    auto end = address.find_last_not_of("/\\");
    if (end == std::string::npos)
        return {};
    // Searching back from the last character that is no separator ignores trailing ones: in
    // "lists/icons//" end is 10 and start is 5, which gives "icons".
    const auto start = address.find_last_of("/\\", end);
    return address.substr(start == std::string::npos ? 0 : start + 1,
                          end - (start == std::string::npos ? 0 : start + 1) + 1);
}

bool readKdlList(const juce::String& text, KdlList& out)
{
    out = {};
    const auto root = parseOutsideJson(text);
    if (root.getDynamicObject() == nullptr) // arrays count as objects to isObject()
        return false;
    out.kdlUrl = textOf(root, "kdl_url");
    const auto models = root.getProperty("models", {});
    // A list without "models" is valid and yields no models; only a value of another kind is
    // refused below.
    if (models.isVoid())
        return true;
    if (!models.isArray())
        return false;

    for (const auto& element : *models.getArray())
    {
        KdlListModel model;
        if (!parseHexUnsigned32(element.getProperty("modelId", {}).toString(), model.modelId))
            continue;
        model.modelName = textOf(element, "modelName");
        model.jpegImage = textOf(element, "jpegImage");
        model.editor = (bool)element.getProperty("editor", false);
        model.patch = (bool)element.getProperty("patch", false);
        model.coloriconUrl = textOf(element, "coloricon_url");
        model.coloriconExtension = textOf(element, "coloricon_extension");
        model.irProcessLoad = (float)(double)element.getProperty("ir_processload", 0.0);

        const auto effects = element.getProperty("effects", {});
        // getArray gives null for anything but an array, so a model with missing or odd "effects"
        // is kept with none.
        if (const auto* list = effects.getArray())
            for (const auto& item : *list)
            {
                KdlListEffect effect;
                effect.fileName = textOf(item, "fileName");
                effect.typeName = textOf(item, "typename");
                effect.versionText = textOf(item, "version");
                int32_t type = 0;
                effect.hasType = parseHexSigned32(item.getProperty("type", {}).toString(), type);
                // The cast keeps the bit pattern, so "-1" becomes 0xFFFFFFFF; after a failed
                // conversion this is 0 and only hasType tells it from a real zero.
                effect.type = (uint32_t)type;
                model.effects.push_back(std::move(effect));
            }
        out.models.push_back(std::move(model));
    }
    return true;
}
