// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MtImageButton.h"
#include "SnapshotPixels.h"
#include "app/EmbeddedImage.h"

#include <gtest/gtest.h>

namespace
{
// Draws the button into an image and reads pixels back to learn which picture was chosen and where
// it was placed. Solid colours stand in for the state pictures, so a single pixel tells them
// apart. Two tables cover the fallbacks between states and the scaling flags; the remaining tests
// cover a missing picture, the caption, double clicks inside a list row and pictures set by name.
juce::Image solid(juce::Colour colour, int w = 8, int h = 8)
{
    return snapshot::blank(w, h, colour);
}

const juce::Colour normal(0xffff0000), over(0xff00ff00), down(0xff0000ff), disabled(0xff808080);

// The colours come in the same order in the test's expected array, which is indexed by this value;
// reorder both together.
enum class Shown
{
    normal,
    over,
    down,
    disabled,
    nothing
};

// Only the over and down pictures are optional here; the normal and disabled ones are set in every
// case.
struct StateCase
{
    const char* name;
    bool hasOver, hasDown;
    juce::Button::ButtonState state;
    bool toggled, enabled;
    Shown expected;
};

TEST(MtImageButton, ChoosesTheImageOfItsStateWithFallbacks)
{
    // Disabled wins over toggled, and toggled wins over the mouse. A toggled button without a down
    // picture falls back to over, then to normal, while a missing over picture leads straight to
    // normal and not to down.
    const StateCase cases[] = {
        {"normal", true, true, juce::Button::buttonNormal, false, true, Shown::normal},
        {"mouse over", true, true, juce::Button::buttonOver, false, true, Shown::over},
        {"pressed", true, true, juce::Button::buttonDown, false, true, Shown::down},
        {"toggled on", true, true, juce::Button::buttonNormal, true, true, Shown::down},
        {"toggled on, under the mouse", true, true, juce::Button::buttonOver, true, true, Shown::down},
        {"disabled", true, true, juce::Button::buttonNormal, false, false, Shown::disabled},
        {"disabled while toggled on", true, true, juce::Button::buttonNormal, true, false, Shown::disabled},
        {"toggled on without down image", true, false, juce::Button::buttonNormal, true, true, Shown::over},
        {"toggled on with normal image only", false, false, juce::Button::buttonNormal, true, true,
         Shown::normal},
        {"mouse over without over image", false, true, juce::Button::buttonOver, false, true, Shown::normal},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::Component parent;
        parent.setSize(16, 16);
        MtImageButton button("Effect");
        parent.addAndMakeVisible(button);
        button.setBounds(0, 0, 16, 16);
        button.setImages(solid(normal), c.hasOver ? solid(over) : juce::Image(),
                         c.hasDown ? solid(down) : juce::Image(), solid(disabled));
        button.setToggleState(c.toggled, juce::dontSendNotification);
        button.setState(c.state);
        // A disabled parent disables the button too.
        parent.setEnabled(c.enabled);

        // The 8 x 8 picture covers this pixel of the 16 x 16 button whether it is scaled up or
        // centred over 4 to 11.
        const auto pixel = snapshot::of(button).getPixelAt(8, 8);
        const juce::Colour expected[] = {normal, over, down, disabled};
        EXPECT_EQ(snapshot::hex(pixel), snapshot::hex(expected[(int)c.expected]));
    }
}

TEST(MtImageButton, WithoutItsStateImageDrawsNothing)
{
    MtImageButton button("Eject");
    button.setSize(16, 16);
    // Only the disabled picture is missing, and the other three must not stand in for it: the
    // pixel stays transparent.
    button.setImages(solid(normal), solid(over), solid(down), {});
    button.setEnabled(false);
    EXPECT_EQ(snapshot::of(button).getPixelAt(8, 8).getAlpha(), 0);
}

struct PlacementCase
{
    const char* name;
    int buttonW, buttonH, imageW, imageH;
    bool scale, keepProportions;
    juce::Rectangle<int> expected;
};

TEST(MtImageButton, PlacesTheImageByItsScalingFlags)
{
    // Keeping proportions takes the smaller of the two scale factors. For 20 x 10 in 50 x 100 that
    // is 2.5 rather than 10, giving 50 x 25 at y = 100 - 25 = 75. For 10 x 20 in 100 x 50 it is
    // 2.5 again, giving 25 x 50 at x = 75 / 2, cut to 37.
    const PlacementCase cases[] = {
        {"tab picture at half size", 72, 72, 144, 144, true, true, {0, 0, 72, 72}},
        {"wide image in a tall button stands on the bottom", 50, 100, 20, 10, true, true, {0, 75, 50, 25}},
        {"tall image in a wide button is centred across", 100, 50, 10, 20, true, true, {37, 0, 25, 50}},
        {"stretched over the whole button", 100, 50, 10, 20, true, false, {0, 0, 100, 50}},
        {"natural size, centred", 20, 20, 10, 6, false, true, {5, 7, 10, 6}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MtImageButton button("b");
        button.setSize(c.buttonW, c.buttonH);
        button.scaleImageToButton = c.scale;
        button.keepImageProportions = c.keepProportions;
        const auto image = solid(normal, c.imageW, c.imageH);
        // The same picture serves all four states, so the result depends on placement alone.
        button.setImages(image, image, image, image);
        const auto shot = snapshot::of(button);
        EXPECT_EQ(button.getImageBounds(), c.expected);
        const auto r = c.expected;
        EXPECT_EQ(shot.getPixelAt(r.getCentreX(), r.getCentreY()), normal);
        // Only a picture that starts below the top edge has a row above it to check, such as row
        // 74 when y is 75.
        if (r.getY() > 0)
            EXPECT_EQ(shot.getPixelAt(r.getCentreX(), r.getY() - 1).getAlpha(), 0);
    }
}

TEST(MtImageButton, ShowsItsTextInTheStateColour)
{
    MtImageButton button("Patch");
    button.setButtonText("PATCH");
    button.setSize(80, 40);
    button.setImages(solid(juce::Colour(0xff000000)), {}, {}, {});
    button.setColour(MtImageButton::textColourNormalId, juce::Colour(0xffd4ecf3));
    // Setting the text and its colour is not enough; nothing is written until showButtonText is
    // on.
    EXPECT_EQ(snapshot::count(snapshot::of(button), {0, 0, 80, 16}, juce::Colour(0xffd4ecf3), 20), 0);
    button.showButtonText = true;
    // A low threshold instead of an exact count, as the number of matching pixels depends on the
    // font.
    EXPECT_GT(snapshot::count(snapshot::of(button), {0, 0, 80, 16}, juce::Colour(0xffd4ecf3), 20), 5);
}

class RowListModel : public juce::ListBoxModel
{
public:
    int getNumRows() override { return 3; }
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    // The list box owns the component returned here, so a row that already has its button hands
    // the same one back instead of making another.
    juce::Component* refreshComponentForRow(int, bool, juce::Component* existing) override
    {
        if (existing != nullptr)
            return existing;
        return new MtImageButton("row button");
    }
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override
    {
        doubleClickedRows.push_back(row);
    }

    std::vector<int> doubleClickedRows;
};

TEST(MtImageButton, DoubleClickInsideAListRowReachesTheList)
{
    RowListModel model;
    juce::ListBox list("list", &model);
    list.setRowHeight(20);
    list.setBounds(0, 0, 200, 100);
    // Creates the row components, without which the lookup of row 1 below would find none.
    list.updateContent();

    auto* button = dynamic_cast<MtImageButton*>(list.getComponentForRowNumber(1));
    ASSERT_NE(button, nullptr);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at(5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    // A hand-made event with a click count of 2 and the button as its component, so no real mouse
    // is needed.
    const juce::MouseEvent doubleClick(source, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, button, button, now, at,
                                       now, 2, false);
    // The button, not the row beneath it, receives mouse events, so the model hears of this one
    // only if the button passes it on with the right row.
    button->mouseDoubleClick(doubleClick);
    EXPECT_EQ(model.doubleClickedRows, std::vector<int>{1});
}

TEST(EmbeddedImage, ButtonGetsItsFourPicturesByName)
{
    MtImageButton tab("Effect");
    tab.setSize(72, 72);
    setEmbeddedButtonImages(tab, "Nav_Effect_BTN");
    const auto off = snapshot::of(tab);
    tab.setToggleState(true, juce::dontSendNotification);
    const auto on = snapshot::of(tab);
    // A toggled button that fell back to its normal picture would give the same pixel both times.
    EXPECT_FALSE(off.getPixelAt(36, 66) == on.getPixelAt(36, 66)) << "the 'on' picture is another one";
}
} // namespace
