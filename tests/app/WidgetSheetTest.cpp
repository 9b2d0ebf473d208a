// SPDX-License-Identifier: GPL-3.0-or-later
// Not a check: renders the look and feel's widgets and the shell's pictures into one PNG
// to look at. Run with --gtest_also_run_disabled_tests --gtest_filter='WidgetSheet*';
// the sheet goes to $QUORVEL_WIDGET_SHEET or widget-sheet.png in the working folder.
#include "app/EmbeddedImage.h"
#include "app/MtImageButton.h"
#include "app/QVDialogComponent.h"
#include "app/QVTransparentButton.h"
#include "app/QuorvelLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Draws a component that has no parent and no window by taking a snapshot of it at scale 1, so its
// size has to be set before the call: the snapshot covers its local bounds, which are empty until
// then.
void place(juce::Graphics& g, juce::Component& c, int x, int y)
{
    g.drawImageAt(c.createComponentSnapshot(c.getLocalBounds(), false, 1.0f), x, y);
}

TEST(WidgetSheet, DISABLED_RenderToFile)
{
    // Declared outside the inner block so that it outlives every widget made there, since they
    // draw through it.
    QuorvelLookAndFeel lookAndFeel;
    // Has to come before the widgets: none of them is given a look and feel of its own, so they
    // find this one through the default.
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    {
        juce::Image sheet(juce::Image::ARGB, 1000, 720, true);
        juce::Graphics g(sheet);
        g.fillAll(juce::Colour(0xff1c2026));

        juce::TextButton button("Backup All");
        button.setSize(120, 30);
        place(g, button, 20, 20);

        // Shows two states in one row: one button on and enabled, the other off and disabled.
        juce::ToggleButton english("English"), japanese("Japanese");
        english.setToggleState(true, juce::dontSendNotification);
        english.setSize(120, 22);
        japanese.setSize(120, 22);
        japanese.setEnabled(false);
        place(g, english, 160, 24);
        place(g, japanese, 290, 24);

        juce::TextEditor editor;
        editor.setText("Patch name");
        editor.setSize(160, 26);
        place(g, editor, 430, 22);

        juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setRange(0, 100);
        knob.setValue(70);
        knob.setSize(54, 54);
        place(g, knob, 620, 10);
        juce::Slider pan(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        pan.setRange(-50, 50);
        // A factor of 1 keeps the scale linear; the flag marks the skew as symmetric about the
        // middle, which a look and feel can query. The value -20 in -50 to 50 lies at 0.3 of the
        // travel.
        pan.setSkewFactor(1.0, true);
        pan.setValue(-20);
        pan.setSize(54, 54);
        place(g, pan, 690, 10);

        juce::Slider bar(juce::Slider::LinearBar, juce::Slider::NoTextBox);
        bar.setRange(0, 100);
        bar.setValue(40);
        bar.setColour(juce::Slider::thumbColourId, juce::Colour(0xff2191af));
        bar.setSize(200, 20);
        place(g, bar, 20, 80);
        juce::Slider horizontal(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        horizontal.setRange(0, 100);
        horizontal.setValue(60);
        horizontal.setSize(200, 20);
        place(g, horizontal, 240, 80);

        juce::TableHeaderComponent header;
        // The column widths add up to the header's width: 160 + 120 + 64 = 344.
        header.addColumn("Name", 1, 160);
        header.addColumn("Category", 2, 120);
        header.addColumn("Fav", 6, 64);
        header.setSortColumnId(1, true);
        header.setSize(344, 24);
        place(g, header, 20, 120);

        // The last argument keeps the window off the desktop; it only serves as input for the
        // title bar drawing below.
        juce::DocumentWindow window("Preferences", juce::Colour(0xff1c2026), juce::DocumentWindow::allButtons,
                                    false);
        juce::Image bar24(juce::Image::ARGB, 400, 24, true);
        {
            juce::Graphics tg(bar24);
            lookAndFeel.drawDocumentWindowTitleBar(window, tg, 400, 24, 0, 330, nullptr, false);
            // Starts behind the 330 pixels given to the title. Steps of 21 put the 20 pixel
            // buttons at 336, 357 and 378, so the last one ends at 398 of 400.
            int x = 336;
            for (int type : {juce::DocumentWindow::minimiseButton, juce::DocumentWindow::maximiseButton,
                             juce::DocumentWindow::closeButton})
            {
                // The look and feel hands over a new button that the caller owns, so it is deleted
                // after its snapshot is drawn.
                std::unique_ptr<juce::Button> b(lookAndFeel.createDocumentWindowButton(type));
                b->setSize(20, 20);
                tg.drawImageAt(b->createComponentSnapshot(b->getLocalBounds()), x, 2);
                x += 21;
            }
        }
        g.drawImageAt(bar24, 400, 120);

        QVTransparentButton transparent;
        transparent.setButtonText("Drive");
        transparent.setSize(100, 20);
        place(g, transparent, 20, 160);

        int x = 140;
        for (const char* base : {"Nav_Effect_BTN", "Nav_Patch_BTN", "Nav_Editor_BTN", "Nav_News_BTN"})
        {
            MtImageButton tab(base);
            setEmbeddedButtonImages(tab, base);
            tab.setSize(72, 72);
            // Turns on just one of the four tabs, so both toggle states appear side by side.
            tab.setToggleState(juce::String(base) == "Nav_Patch_BTN", juce::dontSendNotification);
            place(g, tab, x, 160);
            x += 80;
        }

        QVDialogComponent notice(
            "Please connect to the internet to see new patches and effects, receive updates and news.", true);
        notice.setSize(352, 124);
        notice.resized();
        place(g, notice, 20, 250);

        // The scale is applied first, so the translation is in sheet pixels and not in pixels of
        // the picture.
        g.drawImageTransformed(getEmbeddedImage("Splash_Quorvel.png"),
                               juce::AffineTransform::scale(0.4f).translated(400.0f, 250.0f));
        g.drawImageTransformed(getEmbeddedImage("Status_Alert_Icon.png"),
                               juce::AffineTransform::scale(0.5f).translated(20.0f, 400.0f));
        // The picture is a tiled fill whose origin is moved to y 520, the top of the rectangle
        // filled below; with another offset the tiles would start partway through.
        g.setFillType(juce::FillType(getEmbeddedImage("NavBar_BG.png"),
                                     juce::AffineTransform::scale(0.5f).translated(0.0f, 520.0f)));
        g.fillRect(0, 520, 1000, 98);
        g.drawImageTransformed(getEmbeddedImage("NavBar_Logo.png"),
                               juce::AffineTransform::scale(0.5f).translated(1000.0f - 137.0f, 550.0f));

        const auto path =
            juce::SystemStats::getEnvironmentVariable("QUORVEL_WIDGET_SHEET", "widget-sheet.png");
        // An absolute path replaces the working folder, so the variable may hold either a relative
        // or an absolute path.
        juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
        // FileOutputStream appends to a file that exists, so an older sheet has to go first or the
        // new PNG would land behind its bytes.
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        juce::PNGImageFormat().writeImageToStream(sheet, out);
    }
    // Runs once the inner block has destroyed the widgets and while lookAndFeel still exists; null
    // brings back JUCE's own default.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
} // namespace
