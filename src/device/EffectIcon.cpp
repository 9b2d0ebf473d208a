// SPDX-License-Identifier: GPL-3.0-or-later
// Turning an effect's colour icon or embedded bitmap into one shared image.
#include "device/BmpImage.h"
#include "device/EffectRecord.h"
#include "device/SvgIconReach.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
std::mutex& providerMutex()
{
    static std::mutex m;
    return m;
}

std::function<int()>& generationProvider()
{
    static std::function<int()> provider;
    return provider;
}

// The bitmap icons are drawn at 8/3 of their stored size.
constexpr double bitmapScale = 2.6666666666666665;
// No page draws an effect icon larger than this many pixels a side.
constexpr double largestIconSide = 256.0;

// The framework decodes text as UTF-8 without checking continuation bytes and its own
// check stops at the first zero byte, so a broken sequence makes every reader of the text
// run past its end: only well-formed UTF-8 without zero bytes is read.
bool isWellFormedText(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n;)
    {
        const uint8_t c = p[i];
        size_t extra = 0;
        if (c == 0)
            return false;
        if (c >= 0x80)
        {
            if (c < 0xC2 || c > 0xF4)
                return false;
            extra = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
            if (n - i - 1 < extra)
                return false;
            for (size_t k = 1; k <= extra; ++k)
                if ((p[i + k] & 0xC0) != 0x80)
                    return false;
            // Overlong forms, surrogates and code points past the last one decode to
            // characters whose encoding has another length than the bytes read.
            const uint8_t second = p[i + 1];
            if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) ||
                (c == 0xF0 && second < 0x90) || (c == 0xF4 && second >= 0x90))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

// The framework's XML reader never returns from a processing instruction that is followed by
// text inside an element. Icons need none beyond a leading declaration, so any other is refused.
bool hasProcessingInstructionAfterStart(const juce::String& text)
{
    auto body = text.trimStart();
    if (body.startsWith("<?"))
    {
        const int end = body.indexOf("?>");
        if (end < 0)
            return true;
        body = body.substring(end + 2);
    }
    return body.contains("<?");
}

// The framework's XML reader steps one character on from where a hexadecimal character
// reference ("&#x41;") stops being one, even when that is the end of the text, and reads on
// past it. It also takes an unknown "&...;" for markup of its own, ending at that ";", so such
// a reference inside one ends a text too. Every "&" must begin a whole reference (a name, a
// decimal or a hexadecimal number, then ";"), as XML has it anyway; an icon with another is
// refused.
bool hasMalformedReference(const juce::String& text)
{
    for (int at = text.indexOfChar('&'); at >= 0; at = text.indexOfChar(at + 1, '&'))
    {
        auto p = text.getCharPointer() + (at + 1);
        int digits = 0;
        if (*p == '#')
        {
            ++p;
            const bool hex = *p == 'x' || *p == 'X';
            if (hex)
                ++p;
            for (; hex ? juce::CharacterFunctions::getHexDigitValue(*p) >= 0 : p.isDigit(); ++p)
                ++digits;
        }
        else if (juce::CharacterFunctions::isLetter(*p) || *p == '_' || *p == ':')
        {
            for (; juce::CharacterFunctions::isLetterOrDigit(*p) || *p == '_' || *p == ':' || *p == '-' ||
                   *p == '.';
                 ++p)
                ++digits;
        }
        if (digits == 0 || *p != ';')
            return true;
    }
    return false;
}

// The framework's path reader steps past the end of a path's text when a horizontal or
// vertical line command has no number after it. The grammar needs one there, so an icon
// with such a path is refused rather than read.
bool pathTextLacksLineNumber(const juce::String& pathText)
{
    for (auto p = pathText.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c != 'H' && c != 'h' && c != 'V' && c != 'v')
            continue;
        auto next = p;
        while (!next.isEmpty() && (juce::CharacterFunctions::isWhitespace(*next) || *next == ','))
            ++next;
        const auto n = *next;
        if (!(juce::CharacterFunctions::isDigit(n) || n == '.' || n == '-' || n == '+'))
            return true;
    }
    return false;
}

// The framework's number reader adds up an exponent in an int, so more than nine digits
// of one overflow it. Every reader of an icon's numbers (its own and the framework's) goes
// through it, so an icon holding such a number anywhere is refused before any is read.
bool hasExponentPastAnInt(const juce::String& text)
{
    constexpr int mostExponentDigits = 9;
    bool afterMantissa = false;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if ((c == 'e' || c == 'E') && afterMantissa)
        {
            auto q = p;
            if (*q == '+' || *q == '-')
                ++q;
            while (*q == '0')
                ++q;
            int digits = 0;
            for (; q.isDigit(); ++q)
                if (++digits > mostExponentDigits)
                    return true;
        }
        afterMantissa = juce::CharacterFunctions::isDigit(c) || c == '.';
    }
    return false;
}

bool hasExponentPastAnInt(const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> pending{&root};
    while (!pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        if (element->isTextElement() && hasExponentPastAnInt(element->getText()))
            return true;
        for (int i = 0; i < element->getNumAttributes(); ++i)
            if (hasExponentPastAnInt(element->getAttributeValue(i)))
                return true;
        for (const auto* child : element->getChildIterator())
            pending.push_back(child);
    }
    return false;
}

// After a horizontal or vertical line's number the framework's path reader, finding no
// further number, steps one character on from where it stopped looking: past the end when
// only spaces or commas were left. They mean nothing at the end of a path, so they go.
void trimPathEnds(juce::XmlElement& root)
{
    std::vector<juce::XmlElement*> pending{&root};
    while (!pending.empty())
    {
        auto* element = pending.back();
        pending.pop_back();
        if (element->hasAttribute("d"))
        {
            auto text = element->getStringAttribute("d");
            int end = text.length();
            while (end > 0 && (juce::CharacterFunctions::isWhitespace(text[end - 1]) || text[end - 1] == ','))
                --end;
            if (end < text.length())
                element->setAttribute("d", text.substring(0, end));
        }
        for (auto* child : element->getChildIterator())
            pending.push_back(child);
    }
}

bool hasUnreadablePath(const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> pending{&root};
    while (!pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        if (element->hasAttribute("d") && pathTextLacksLineNumber(element->getStringAttribute("d")))
            return true;
        for (const auto* child : element->getChildIterator())
            pending.push_back(child);
    }
    return false;
}
} // namespace

void EffectRecord::setDeviceGenerationProvider(std::function<int()> provider)
{
    std::lock_guard<std::mutex> lock(providerMutex());
    generationProvider() = std::move(provider);
}

std::shared_ptr<juce::Image> EffectRecord::loadEffectIcon()
{
    std::function<int()> provider;
    {
        std::lock_guard<std::mutex> lock(providerMutex());
        provider = generationProvider();
    }
    return loadEffectIcon(provider ? provider() : 0);
}

void EffectRecord::releaseIconImage()
{
    std::lock_guard<std::mutex> lock(iconLock);
    iconImage.reset();
}

void EffectRecord::setSvgIconPath(std::string path)
{
    std::lock_guard<std::mutex> lock(iconLock);
    svgIconPath = std::move(path);
}

std::string EffectRecord::getSvgIconPath()
{
    std::lock_guard<std::mutex> lock(iconLock);
    return svgIconPath;
}

std::shared_ptr<juce::Image> EffectRecord::loadEffectIcon(int deviceGeneration)
{
    std::lock_guard<std::mutex> lock(iconLock);
    if (iconImage)
        return iconImage;
    if (iconBitmap == nullptr && svgIconPath.empty())
        return {};

    if (!svgIconPath.empty())
    {
        const juce::File svgFile(
            juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(svgIconPath)));
        if (!svgFile.existsAsFile() || svgFile.getSize() == 0)
        {
            svgFile.deleteFile();
            svgIconPath.clear();
        }
    }

    if (!svgIconPath.empty() && deviceGeneration >= 2)
    {
        const juce::File svgFile(
            juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(svgIconPath)));
        // The framework takes the bytes for UTF-8 unchecked and reads past the end of a
        // broken sequence, so such a file (no well-formed document anyway) is refused.
        juce::MemoryBlock bytes;
        if (!svgFile.loadFileAsData(bytes) ||
            !isWellFormedText(static_cast<const uint8_t*>(bytes.getData()), bytes.getSize()))
            return {};
        const auto text = bytes.toString();
        if (hasProcessingInstructionAfterStart(text) || hasMalformedReference(text))
            return {};
        const auto xml = juce::parseXML(text);
        if (xml == nullptr || hasExponentPastAnInt(*xml) || hasUnreadablePath(*xml))
            return {};
        trimPathEnds(*xml);
        if (SvgIconReach::reachesTooFar(*xml))
            return {};
        auto drawable = juce::Drawable::createFromSVG(*xml);
        if (drawable == nullptr)
            return {};
        // The drawing's own size comes from the file; only its proportions are kept
        // once it is larger than any page shows an icon.
        const auto bounds = drawable->getDrawableBounds();
        const double width = bounds.getWidth();
        const double height = bounds.getHeight();
        if (!std::isfinite(width) || !std::isfinite(height) || width <= 0.0 || height <= 0.0)
            return {};
        const double scale = std::min({1.0, largestIconSide / width, largestIconSide / height});
        const int w = static_cast<int>(width * scale);
        const int h = static_cast<int>(height * scale);
        if (w <= 0 || h <= 0)
            return {};
        auto image = std::make_shared<juce::Image>(juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g(*image);
            drawable->draw(g, 1.0f, juce::AffineTransform::scale(static_cast<float>(scale)));
        }
        iconImage = image;
        return iconImage;
    }

    if (iconBitmap != nullptr)
    {
        BmpImage bitmap;
        if (!bitmap.readFromMemory(iconBitmap.get(), iconBitmapSize))
            return {};
        const int w = bitmap.getWidth();
        const int h = bitmap.getHeight();
        juce::Image decoded(juce::Image::ARGB, w, h, false);
        for (int x = 0; x < w; ++x)
        {
            for (int y = 0; y < h; ++y)
            {
                const auto v = static_cast<juce::uint8>(255 - bitmap.getPixel(x, y).green);
                decoded.setPixelAt(x, y, juce::Colour(v, v, v, v));
            }
        }
        const int scaledWidth = static_cast<int>(w * bitmapScale);
        const int scaledHeight = static_cast<int>(h * bitmapScale);
        iconImage = std::make_shared<juce::Image>(decoded.rescaled(scaledWidth, scaledHeight));
    }
    return iconImage;
}
