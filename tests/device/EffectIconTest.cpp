// SPDX-License-Identifier: GPL-3.0-or-later
#include "EffectFixtures.h"

#include "device/EffectRecord.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <fstream>

using namespace fixtures;

namespace
{
std::string homeFile(const std::string& name)
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory)
        .getChildFile(name)
        .getFullPathName()
        .toStdString();
}

void giveBitmap(EffectRecord& r, const Bytes& bmp)
{
    r.iconBitmap.reset(new uint8_t[bmp.size()]);
    std::memcpy(r.iconBitmap.get(), bmp.data(), bmp.size());
    r.iconBitmapSize = static_cast<uint32_t>(bmp.size());
}

const char* redSquareSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30" viewBox="0 0 40 30">)"
    R"(<rect x="0" y="0" width="40" height="30" fill="#ff0000"/></svg>)";
} // namespace

TEST(EffectIcon, BitmapBecomesLightOnTransparentAtEightThirds)
{
    EffectRecord r;
    giveBitmap(r, makeOneBitIcon(24));
    auto image = r.loadEffectIcon(1);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->isValid());
    EXPECT_EQ(image->getWidth(), 64);
    EXPECT_EQ(image->getHeight(), 64);
    EXPECT_TRUE(image->hasAlphaChannel());
    // black top-left pixel -> opaque white; white middle -> transparent
    const auto corner = image->getPixelAt(0, 0);
    EXPECT_GT(corner.getAlpha(), 200);
    EXPECT_GT(corner.getRed(), 200);
    EXPECT_EQ(image->getPixelAt(32, 32).getAlpha(), 0);
    EXPECT_GT(image->getPixelAt(63, 63).getAlpha(), 200);

    EXPECT_EQ(r.loadEffectIcon(1), image) << "decoded once, then shared";
    r.releaseIconImage();
    auto again = r.loadEffectIcon(1);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, image);
}

TEST(EffectIcon, ColourIconOnlyFromGenerationTwo)
{
    const auto svgPath = homeFile("icon_red.svg");
    std::ofstream(svgPath) << redSquareSvg;

    EffectRecord r;
    giveBitmap(r, makeOneBitIcon(24));
    r.setSvgIconPath(svgPath);
    auto fromBitmap = r.loadEffectIcon(1);
    ASSERT_NE(fromBitmap, nullptr);
    EXPECT_EQ(fromBitmap->getWidth(), 64) << "generation 1 uses the bitmap";

    r.releaseIconImage();
    auto colour = r.loadEffectIcon(2);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->getWidth(), 40);
    EXPECT_EQ(colour->getHeight(), 30);
    const auto c = colour->getPixelAt(20, 15);
    EXPECT_EQ(c.getRed(), 255);
    EXPECT_EQ(c.getAlpha(), 255);
}

TEST(EffectIcon, MissingOrBrokenIconsGiveNothing)
{
    EffectRecord none;
    EXPECT_EQ(none.loadEffectIcon(3), nullptr);

    // an empty colour icon file is deleted and forgotten; the bitmap is used
    const auto emptySvg = homeFile("icon_empty.svg");
    std::ofstream(emptySvg).close();
    EffectRecord r;
    giveBitmap(r, makeOneBitIcon(6));
    r.setSvgIconPath(emptySvg);
    auto image = r.loadEffectIcon(2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 16);
    EXPECT_TRUE(r.getSvgIconPath().empty());
    EXPECT_FALSE(juce::File(emptySvg).exists());

    // a missing colour icon and no bitmap
    EffectRecord missing;
    missing.setSvgIconPath(homeFile("nowhere.svg"));
    EXPECT_EQ(missing.loadEffectIcon(2), nullptr);
    EXPECT_TRUE(missing.getSvgIconPath().empty());

    // a bitmap the reader rejects (run-length compressed) gives nothing and is retried
    EffectRecord rle;
    auto bmp = makeOneBitIcon(4);
    putU32(bmp, 30, 1);
    giveBitmap(rle, bmp);
    EXPECT_EQ(rle.loadEffectIcon(1), nullptr);
    EXPECT_EQ(rle.iconImage, nullptr);

    // a bitmap whose size field lies about its pixel rows
    EffectRecord cut;
    auto shortBmp = makeOneBitIcon(24);
    shortBmp.resize(shortBmp.size() - 10);
    giveBitmap(cut, shortBmp);
    EXPECT_EQ(cut.loadEffectIcon(1), nullptr);

    // a colour icon whose size attribute holds bytes that are not UTF-8
    const auto brokenSvg = homeFile("icon_not_utf8.svg");
    std::ofstream(brokenSvg, std::ios::binary)
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="=)" << std::string(50, '\xff')
        << R"("6000"><rect width="10" height="10"/></svg>)";
    EffectRecord notText;
    notText.setSvgIconPath(brokenSvg);
    EXPECT_EQ(notText.loadEffectIcon(2), nullptr);
    // a lead byte whose continuation is missing (here a zero byte follows it)
    const auto cutSequence = homeFile("icon_cut_sequence.svg");
    std::ofstream(cutSequence, std::ios::binary)
        << R"(<svg width="8" height="8"><rect width="8" height="8"/><!-- )" << std::string("\xe0\x00", 2)
        << " --></svg>";
    EffectRecord cutText;
    cutText.setSvgIconPath(cutSequence);
    EXPECT_EQ(cutText.loadEffectIcon(2), nullptr);

    // a processing instruction followed by text inside an element (the XML reader would
    // never return); a leading declaration is still fine
    const auto endless = homeFile("icon_instruction.svg");
    std::ofstream(endless) << R"(<svg width="32" height="32"><g><?x?>a</g></svg>)";
    EffectRecord instruction;
    instruction.setSvgIconPath(endless);
    EXPECT_EQ(instruction.loadEffectIcon(2), nullptr);
    // an "&" that begins no whole reference (the XML reader would step past the end of the
    // text when a hexadecimal one ends it, also inside an unknown "&...;" it reads as markup);
    // whole references are still read
    const std::string square = R"(<svg width="8" height="8"><rect width="8" height="8"/>)";
    for (const auto& [text, drawn] :
         {std::pair{square + "&#X", false},
          {square + "&#x4A", false},
          {square + "<text>&#x4A &#x4A;</text></svg>", false},
          {square + "&<a>&#X4A;</svg>", false},
          {square + "<text>fish & chips</text></svg>", false},
          {square + "<text>&#x4A;&#74;&amp;&lt;&gt;&quot;&apos;</text></svg>", true}})
    {
        const auto referenced = homeFile("icon_reference.svg");
        std::ofstream(referenced) << text;
        EffectRecord reference;
        reference.setSvgIconPath(referenced);
        EXPECT_EQ(reference.loadEffectIcon(2) != nullptr, drawn) << text;
    }
    const auto declared = homeFile("icon_declared.svg");
    std::ofstream(declared) << R"(<?xml version="1.0"?><svg width="8" height="8">)"
                            << R"(<path d="M0 0 H8 v 8 h-8 V0z" fill="#f00"/></svg>)";
    // a line command without its number (the framework's path reader would run past the
    // end of the text)
    for (const char* path : {"M0 0 L8 8 v", "M0 0 L8 8 H", "M0 0 L8 8 h ,", "M0 0 L8 8 V z"})
    {
        const auto lineless = homeFile("icon_lineless.svg");
        std::ofstream(lineless) << R"(<svg width="8" height="8"><path d=")" << path << R"("/></svg>)";
        EffectRecord noNumber;
        noNumber.setSvgIconPath(lineless);
        EXPECT_EQ(noNumber.loadEffectIcon(2), nullptr) << path;
    }
    // spaces or commas after a line's number end the path; it is still drawn (the
    // framework's path reader stepped past the end of the text there)
    for (const char* path : {"M0 0 H8 V8 H0 ", "M0 0 H8 V8 # ", "M0 0 V8 h8,\t"})
    {
        const auto trailing = homeFile("icon_trailing.svg");
        std::ofstream(trailing) << R"(<svg width="8" height="8"><path d=")" << path << R"("/></svg>)";
        EffectRecord spaced;
        spaced.setSvgIconPath(trailing);
        EXPECT_NE(spaced.loadEffectIcon(2), nullptr) << path;
    }
    EffectRecord withDeclaration;
    withDeclaration.setSvgIconPath(declared);
    EXPECT_NE(withDeclaration.loadEffectIcon(2), nullptr);
}

// A colour icon's drawing sets the size of its image only up to what a page shows: a huge
// drawing is scaled down whole, keeping its proportions, and a size beyond any pixel count
// stays within what a page shows (never an unbounded image).
TEST(EffectIcon, ColourIconLargerThanShownIsScaledDown)
{
    const struct
    {
        const char* fixture;
        int width, height;
    } cases[] = {{"icon_huge_rect.svg", 256, 256}, {"icon_wide_rect.svg", 256, 64}};
    for (const auto& c : cases)
    {
        EffectRecord r;
        r.setSvgIconPath(QUORVEL_SOURCE_DIR "/tests/device/fixtures/" + std::string(c.fixture));
        const auto image = r.loadEffectIcon(2);
        ASSERT_NE(image, nullptr) << c.fixture;
        EXPECT_EQ(image->getWidth(), c.width) << c.fixture;
        EXPECT_EQ(image->getHeight(), c.height) << c.fixture;
        // The whole drawing is in the image, not its top-left corner.
        EXPECT_GT(image->getPixelAt(c.width - 2, c.height - 2).getAlpha(), 200) << c.fixture;
    }
}

// Numbers the framework's SVG reader would carry into integer bounds beyond an int: in a
// shape, through a group's or a reference's transform, or through a view box. Such icons
// are refused before the reader sees them; ordinary ones, colours that look like numbers
// among them, are still drawn.
TEST(EffectIcon, IconsReachingPastAnyPixelCountAreRefused)
{
    const std::string square = R"x(width="64" height="64")x";
    const auto svg = [](const std::string& root, const std::string& body)
    { return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + root + ">" + body + "</svg>"; };
    const auto repeated = [](const std::string& text, int times)
    {
        std::string all;
        for (int i = 0; i < times; ++i)
            all += text;
        return all;
    };
    const struct
    {
        const char* what;
        std::string text;
        bool drawn;
    } cases[] = {
        {"a huge ellipse", svg(square, R"x(<ellipse cx="32" cy="32" rx="1e38" ry="4" fill="#f00"/>)x"),
         false},
        {"a size past an int",
         svg(R"x(width="1e12" height="1e12" viewBox="0 0 1e12 1e12")x",
             R"x(<rect width="1e12" height="1e12"/>)x"),
         false},
        {"digits past an int", svg(square, R"x(<rect width="99999999999999999999" height="8"/>)x"), false},
        {"a small path, largely scaled",
         svg(square, R"x(<g transform="scale(1e7)"><path d="M0 0 L8 8 Z"/></g>)x"), false},
        {"rotated and scaled",
         svg(square, R"x(<g transform="rotate(30 32 32) scale(149)">)x"
                     R"x(<path d="M10 10 L5454 54 Q32 0 10 54 Z" stroke="#000"/></g>)x"),
         false},
        {"text beside a path, rotated and scaled",
         svg(square, R"x(<g transform="rotate(30 32 32) scale(149)"><path d="M10 10 L545 4 Z"/>)x"
                     R"x(<text x="4" y="60">A</text></g>)x"),
         false},
        {"a scale the reader knows by how its name starts",
         svg(square, R"x(<g transform="rotate(30 32 32) scale41(9,,,32 s2) scale41(9)">)x"
                     R"x(<path d="M10 10 L545 4 Z"/><text x="4" y="60">A</text></g>)x"),
         false},
        {"a rotated and scaled text of two runs",
         svg(square, R"x(<g transform="rotate(9 32.9) scale(32.9)"><circle/><text>F<e/>M</text></g>)x"),
         false},
        {"a text of many runs, rotated and lightly scaled",
         svg(square, R"x(<g transform="rotate(9 32.9) scale(4)"><circle/><text>F)x" + repeated("<e/>M", 20) +
                         "</text></g>"),
         false},
        {"a text of many runs, only turned",
         svg(square,
             R"x(<g transform="rotate(140)"><text x="4" y="40">)x" + repeated("MM<e/>", 60) + "</text></g>"),
         false},
        {"a text of five runs turned past a right angle",
         svg(square, R"x(<g transform="rotate(150)"><text x="4" y="40">MMMMMMMMMM)x" +
                         repeated("<e/>MMMMMMMMMM", 4) + "</text></g>"),
         false},
        {"a turned and scaled text of spans",
         svg(square, R"x(<g transform="rotate(140) scale(1.5)"><text x="4" y="60">MMM)x" +
                         repeated("<tspan>MMM</tspan>", 6) + "</text></g>"),
         false},
        {"a turned text of runs inside a view box fitted to its size",
         svg(square,
             R"x(<g transform="rotate(20)"><svg width="64" height="64" viewBox="0 0 32 32")x"
             R"x( preserveAspectRatio="xMidYMid"><text x="1" y="4" font-size="2">MM<e/>MM</text></svg></g>)x"),
         false},
        {"a lightly turned label of spans",
         svg(square,
             R"x(<text x="4" y="40" transform="rotate(-20 32 32)">Ch<tspan>o</tspan>r<tspan>u</tspan>s</text>)x"),
         true},
        {"a mirrored label of spans",
         svg(square, R"x(<text x="60" y="40" transform="scale(-1 1)">Ch<tspan>o</tspan>rus</text>)x"), true},
        {"scales compounding through groups",
         svg(square, R"x(<g transform="scale(400)"><g transform="matrix(400 0 0 1 0 0)">)x"
                     R"x(<rect width="8" height="8"/></g></g>)x"),
         false},
        {"a reference scaling a scaled group",
         svg(square, R"x(<defs><g id="a" transform="scale(100)"><rect width="50" height="50"/></g></defs>)x"
                     R"x(<use xlink:href="#a" transform="scale(100)"/>)x"),
         false},
        {"a view box far smaller than its size",
         svg(R"x(width="64" height="64" viewBox="0 0 1e-6 1e-6")x", R"x(<rect width="1" height="1"/>)x"),
         false},
        {"an exponent past an int in a transform",
         svg(square, R"x(<g transform="scale(13333e3300000000000)"><rect width="8" height="8"/></g>)x"),
         false},
        {"a shrinking scale the reader does not apply",
         svg(square,
             R"x(<g transform="scale(40) -scale(0.01)"><text x="5" y="20">MMM<tspan>M</tspan>MM</text></g>)x"),
         false},
        {"a path's number after a stray mark",
         svg(square, R"x(<g transform="rotate(30)"><path d="M10 10 H5454 #44444444444444444444"/></g>)x"),
         false},
        {"an exponent past an int in a path", svg(square, R"x(<path d="M0 0 L1e1234567890 5"/>)x"), false},
        {"a skew of almost a right angle",
         svg(square, R"x(<g transform="skewX(89.9999999)"><rect width="64" height="64"/></g>)x"), false},
        {"an ordinary icon with a label",
         svg(square, R"x(<g transform="translate(2 2) scale(0.9)"><rect width="60" height="40"/>)x"
                     R"x(<text x="4" y="56" font-size="12">Ch<tspan>o</tspan>rus</text></g>)x"),
         true},
        {"an ordinary icon",
         svg(square, R"x(<g transform="translate(2 2) rotate(45 30 30) scale(0.9)">)x"
                     R"x(<rect width="60" height="60" fill="#1e3800" stroke-width="2"/></g>)x"),
         true},
    };
    for (const auto& c : cases)
    {
        const auto path = homeFile("icon_reach.svg");
        std::ofstream(path) << c.text;
        EffectRecord r;
        r.setSvgIconPath(path);
        EXPECT_EQ(r.loadEffectIcon(2) != nullptr, c.drawn) << c.what;
    }
    EffectRecord beyondInt;
    beyondInt.setSvgIconPath(QUORVEL_SOURCE_DIR "/tests/device/fixtures/icon_beyond_int.svg");
    EXPECT_EQ(beyondInt.loadEffectIcon(2), nullptr);
}
