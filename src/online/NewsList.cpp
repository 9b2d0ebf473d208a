// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/NewsList.h"
#include "online/JsonNesting.h"

#include "online/ServerConnection.h"
#include "online/ServerConstants.h"

namespace
{
// Converts the news list's JSON into the ValueTree that listeners receive, and picks the list name
// for a language. parseNewsList refuses empty text, has buildNewsTree make the root with one
// makeModelTree result per model, and then notifies the connection's listeners. Undo managers are
// not used, since the tree is built fresh each time. Names and addresses pass through unchecked,
// while section titles are translated and model ids converted to numbers.
const juce::Identifier nameProperty("name");
const juce::Identifier urlProperty("url");

// Yields a void var for a non-array or an empty array, on which getProperty simply returns its
// default.
juce::var firstElementOf(const juce::var& array)
{
    const auto* elements = array.getArray();
    return elements == nullptr || elements->isEmpty() ? juce::var() : elements->getReference(0);
}

// The patches must be an array, as getArray is dereferenced unchecked; makeModelTree tests isArray
// before each call.
juce::ValueTree makePatchSection(const juce::String& title, const juce::var& patches)
{
    // Creator and factory sections share this type, so only their order and their translated name
    // tell them apart.
    juce::ValueTree section("CreatorPatchesTree");
    section.setProperty(nameProperty, juce::translate(title), nullptr);
    for (const auto& patch : *patches.getArray())
    {
        juce::ValueTree node("Patch");
        node.setProperty(nameProperty, patch.getProperty(nameProperty, juce::var()), nullptr);
        node.setProperty(urlProperty, patch.getProperty(urlProperty, juce::var()), nullptr);
        section.appendChild(node, nullptr);
    }
    return section;
}

juce::ValueTree makeModelTree(const juce::var& model)
{
    juce::ValueTree tree("ModelTree");
    // juce::var has no unsigned 32-bit type, so ids from 0x80000000 up are stored as negative
    // ints; cast back to uint32_t to compare them.
    tree.setProperty("modelid",
                     (int)newsModelIdFromText(model.getProperty("modelId", juce::var()).toString()), nullptr);
    tree.setProperty(nameProperty, model.getProperty("modelName", juce::var()), nullptr);

    const auto latest = model.getProperty("LatestUpdate", juce::var());
    // An empty array still adds the section, with void date and url, whereas a missing one adds
    // neither the section nor "defaultUrl".
    if (latest.isArray())
    {
        const auto first = firstElementOf(latest);
        juce::ValueTree section("LatestUpdate");
        section.setProperty(nameProperty, juce::translate("LATEST UPDATE"), nullptr);
        juce::ValueTree date("UpdateDate");
        date.setProperty(nameProperty, first.getProperty("date", juce::var()), nullptr);
        date.setProperty(urlProperty, first.getProperty(urlProperty, juce::var()), nullptr);
        section.appendChild(date, nullptr);
        tree.setProperty("defaultUrl", first.getProperty(urlProperty, juce::var()), nullptr);
        tree.appendChild(section, nullptr);
    }

    const auto creator = model.getProperty("CreatorPatches", juce::var());
    if (creator.isArray())
        tree.appendChild(makePatchSection("CREATOR PATCHES", creator), nullptr);
    const auto factory = model.getProperty("FactoryPatches", juce::var());
    if (factory.isArray())
        tree.appendChild(makePatchSection("KEST FACTORY PATCHES", factory), nullptr);
    return tree;
}
} // namespace

uint32_t newsModelIdFromText(const juce::String& text)
{
    // Hex digits are plain ASCII: looking at the raw bytes needs no decoding, which a
    // malformed UTF-8 text from the server could send past its end.
    uint32_t value = 0;
    for (const char* p = text.toRawUTF8(); *p != '\0'; ++p)
    {
        // Going through unsigned char keeps bytes above 0x7F from turning negative; they give -1
        // here and are skipped like any other non-digit.
        const int digit = juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar)(unsigned char)*p);
        if (digit >= 0)
            value = (value << 4) | (uint32_t)digit;
    }
    return value;
}

juce::ValueTree buildNewsTree(const juce::String& text)
{
    juce::ValueTree root("root");
    root.setProperty(nameProperty, "root", nullptr);
    const auto json = parseOutsideJson(text);
    // Anything without a usable "models" becomes a void var, whose getArray is null, so the loop
    // is passed over and the bare root is returned.
    const auto models = json.isObject() ? json.getProperty("models", juce::var()) : juce::var();
    if (const auto* elements = models.getArray())
        for (const auto& model : *elements)
            root.appendChild(makeModelTree(model), nullptr);
    return root;
}

void parseNewsList(ServerConnection& connection, juce::String text)
{
    if (text.isEmpty())
        throw ServerStatusError;
    const auto tree = buildNewsTree(text);
    // ValueTree copies share one underlying node, so a listener that changes the tree changes it
    // for the others too; treat it as read-only or make a deep copy.
    connection.notifyListeners([&tree](ConnectionListener* listener) { listener->newsTreeReceived(tree); });
}

bool isNewsList(const juce::String& text)
{
    const auto json = parseOutsideJson(text);
    if (!json.isObject())
        return false;
    const auto models = json.getProperty("models", juce::var());
    // A missing "models" passes; buildNewsTree then gives a root without children.
    return models.isVoid() || models.isArray();
}

const std::string& newsListNameFor(const juce::String& language)
{
    return language == "en" ? ServerConstants::newsListEnglish : ServerConstants::newsListJapanese;
}
