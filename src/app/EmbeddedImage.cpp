// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EmbeddedImage.h"

#include "app/MtImageButton.h"

#include <BinaryData.h>

namespace
{
// The resource compiler names each file's data after the file name with every character
// that cannot stand in an identifier replaced by '_'.
juce::String resourceNameOf(const juce::String& fileName)
{
    juce::String name;
    for (auto c : fileName)
        name << (juce::CharacterFunctions::isLetterOrDigit(c) || c == '_' ? juce::String::charToString(c)
                                                                          : "_");
    if (name.isNotEmpty() && juce::CharacterFunctions::isDigit(name[0]))
        name = "_" + name;
    return name;
}
} // namespace

juce::Image getEmbeddedImage(const juce::String& fileName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(resourceNameOf(fileName).toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory(data, size);
}

void setEmbeddedButtonImages(MtImageButton& button, const juce::String& base)
{
    button.setImages(getEmbeddedImage(base + "_OFF.png"), getEmbeddedImage(base + "_MO.png"),
                     getEmbeddedImage(base + "_ON.png"), getEmbeddedImage(base + "_DIS.png"));
}
