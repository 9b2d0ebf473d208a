// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EmbeddedImage.h"

#include <gtest/gtest.h>

namespace
{
// Checks that the embedded pictures can be fetched by file name and have the expected pixel sizes.
// One table lists single pictures and the other button sets, which the first test expands into one
// list and looks up entry by entry. The second test covers unknown names and the sharing of a
// decoded image.
struct Picture
{
    const char* name;
    int width, height;
};

// The pictures the shell draws or hands out, at twice their display size.
const Picture pictures[] = {
    {"Pedal_Knob_Pan_BG.png", 108, 108},
    {"Pedal_Knob_Vol_BG.png", 108, 108},
    {"Prefs_Radio_On.png", 32, 32},
    {"Prefs_Radio_OFF.png", 32, 32},
    {"Prefs_Checkbox_ON.png", 32, 32},
    {"Prefs_Checkbox_OFF.png", 32, 32},
    {"Fav_Star_ON.png", 32, 32},
    {"Fav_Star_OFF.png", 32, 32},
    {"Status_Alert_Icon.png", 198, 198},
    {"Splash_Quorvel.png", 1400, 800},
    {"NavBar_BG.png", 196, 196},
    {"NavBar_Logo.png", 234, 34},
    {"Server_Connection_BTN_ON.png", 60, 40},
    {"Server_Connection_BTN_OFF.png", 60, 40},
    {"PatchMissingFxIcon.png", 32, 32},
    {"SaveDlg_Arrow.png", 70, 50},
    {"PatchBackupLeftArrow.png", 38, 36},
    {"PatchBackupRightArrow.png", 38, 36},
    {"PatchRestoreLeftArrow.png", 38, 36},
    {"PatchRestoreRightArrow.png", 38, 36},
};

// Here the name is only a stem, and one size holds for all four state pictures of a set.
const Picture buttonSets[] = {
    {"Nav_Effect_BTN", 144, 144}, {"Nav_Patch_BTN", 144, 144},      {"Nav_Editor_BTN", 144, 144},
    {"Nav_News_BTN", 144, 144},   {"Nav_IR_BTN", 144, 144},         {"Eject_BTN", 28, 28},
    {"Reconnect_BTN", 28, 28},    {"Device_Selector_BTN", 160, 38}, {"SaveDlg_Prev_BTN", 20, 12},
    {"SaveDlg_Next_BTN", 20, 12},
};

TEST(EmbeddedImage, EveryPictureIsCompiledInAtItsSize)
{
    // Owns its name as a std::string, because the joined button names are temporaries that a plain
    // pointer would outlive.
    struct Expected
    {
        std::string name;
        int width, height;
    };
    std::vector<Expected> all;
    for (const auto& p : pictures)
        all.push_back({p.name, p.width, p.height});
    // "Eject_BTN" becomes "Eject_BTN_OFF.png", "_MO", "_ON" and "_DIS", each 28 x 28; 10 sets add
    // 40 entries to the 20 single pictures.
    for (const auto& set : buttonSets)
        for (const char* state : {"_OFF.png", "_MO.png", "_ON.png", "_DIS.png"})
            all.push_back({set.name + std::string(state), set.width, set.height});

    for (const auto& p : all)
    {
        SCOPED_TRACE(p.name);
        const auto image = getEmbeddedImage(p.name);
        // A missing picture ends the whole test here, while a wrong size is reported and the loop
        // goes on.
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), p.width);
        EXPECT_EQ(image.getHeight(), p.height);
    }
}

TEST(EmbeddedImage, UnknownNameGivesNoImageAndKnownOnesAreDecodedOnce)
{
    EXPECT_FALSE(getEmbeddedImage("No_Such_Picture.png").isValid());
    EXPECT_FALSE(getEmbeddedImage("").isValid());
    const auto first = getEmbeddedImage("Prefs_Radio_On.png");
    const auto again = getEmbeddedImage("Prefs_Radio_On.png");
    // Comparing juce::Image objects compares the shared pixel data they refer to, not the pixels,
    // so two separate decodings of one picture would be unequal.
    EXPECT_TRUE(first == again) << "the image cache hands out the same decoded image";
}
} // namespace
