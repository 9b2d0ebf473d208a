// SPDX-License-Identifier: GPL-3.0-or-later
// The connected model's picture: only from the configured server, cached in its own folder.
#include "ContainerFixture.h"

#include "app/ModelPictureLoader.h"
#include "online/ListCache.h"

// Follows a picture from its address to the image handed to the callback: which addresses count as
// the server's, which names may become cache entries, and where the fetched file is kept. The list
// is cached before the picture of the same name is fetched and read back afterwards, so a picture
// stored over it would show.
TEST_F(ContainerTest, ModelPictureComesOnlyFromTheServerIntoItsOwnFolder)
{
    const std::string base = server->downloadBase();
    struct Case
    {
        std::string url;
        bool allowed;
    };
    // The last address has the right host but another port: a server on 5000 would be compared
    // with 15000.
    for (const auto& c :
         {Case{base + "images/QV-G11.jpg", true}, Case{server->webRoot() + "x.png", true},
          Case{"https://elsewhere.example/download/QV-G11.jpg", false}, Case{"file:///etc/passwd", false},
          Case{"ftp://127.0.0.1/x.jpg", false},
          Case{"http://127.0.0.1:1" + std::to_string(server->getPort()) + "/download/x.jpg", false}})
        EXPECT_EQ(ModelPictureLoader::isServerPictureUrl(c.url), c.allowed) << c.url;
    // An empty entry name means refusal, here for a parent folder, a name with a space and no file
    // name at all.
    for (const char* name : {"..", "a b.jpg", ""})
        EXPECT_EQ(ModelPictureLoader::cacheEntryFor(base + "images/" + name), "") << name;

    // A picture named like a cached list lands in the pictures' folder.
    saveCachedText("AllKDL7_2.lst", "the list");
    juce::Image picture(juce::Image::RGB, 4, 4, true);
    picture.clear(picture.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream png;
    // PNG is lossless, so the fetched pixel can be compared with pure red exactly.
    juce::PNGImageFormat().writeImageToStream(picture, png);
    const auto served = root.getChildFile("images/AllKDL7_2.lst");
    served.getParentDirectory().createDirectory();
    ASSERT_TRUE(served.replaceWithData(png.getData(), png.getDataSize()));

    juce::Image fetched;
    ModelPictureLoader::fetchAsync(base + "images/AllKDL7_2.lst",
                                   [&](juce::Image image) { fetched = image; });
    ASSERT_TRUE(pumpUntil([&] { return fetched.isValid(); }, 20000));
    EXPECT_EQ(fetched.getPixelAt(1, 1), juce::Colours::red);
    EXPECT_EQ(loadCachedText("AllKDL7_2.lst"), "the list");
    EXPECT_TRUE(ModelPictureLoader::loadCached(base + "images/AllKDL7_2.lst").isValid());

    // Nothing is fetched from elsewhere, and a failed fetch calls nobody.
    bool called = false;
    ModelPictureLoader::fetchAsync("http://127.0.0.1:1/download/x.jpg", [&](juce::Image) { called = true; });
    ModelPictureLoader::fetchAsync(base + "images/missing.jpg", [&](juce::Image) { called = true; });
    // Callbacks need running messages to arrive, so the loop is pumped before concluding that none
    // came.
    pumpFor(1500);
    EXPECT_FALSE(called);
}
