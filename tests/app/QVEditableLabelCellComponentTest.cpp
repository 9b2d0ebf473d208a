// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QVEditableLabelCellComponent.h"
#include "app/AppProperties.h"
#include "app/QVCharacterRestrictionFilter.h"
#include "app/QVInlineEditableTableListBox.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
// Runs the editable label cell inside a real table with three rows and checks the path a text
// takes: the table supplies it through getCellText, the cell's editor filters what is typed, and a
// commit comes back through cellTextChanged, where it is recorded. The fixture joins model and
// table, and its helpers create cells, open editors and run the message loop, because JUCE
// delivers focus, key and layout changes asynchronously. Tests that need the keyboard focus put
// the table on screen first, and skip where windows are not allowed.
constexpr int nameColumn = 2;

// Equality lets a test compare a whole commit at once, and the stream operator makes a failed
// comparison print readable fields.
struct Edit
{
    int columnId, row;
    std::string text;
    bool operator==(const Edit& o) const { return columnId == o.columnId && row == o.row && text == o.text; }
    friend std::ostream& operator<<(std::ostream& out, const Edit& e)
    {
        return out << "column " << e.columnId << " row " << e.row << " \"" << e.text << "\"";
    }
};

class EditableTable : public QVInlineEditableTableListBox
{
public:
    explicit EditableTable(juce::TableListBoxModel* model) : QVInlineEditableTableListBox("table", model) {}

    juce::String getCellText(int columnId, int row) override
    {
        return columnId == nameColumn ? "row " + juce::String(row) : juce::String();
    }
    // Records the commit without storing it, so getCellText goes on returning "row N" even after
    // an edit.
    void cellTextChanged(int columnId, int row, const juce::String& text) override
    {
        edits.push_back({columnId, row, text.toStdString()});
    }

    std::vector<Edit> edits;
};

class CellModel : public juce::TableListBoxModel
{
public:
    int getNumRows() override { return 3; }
    void paintRowBackground(juce::Graphics&, int, int, int, bool) override {}
    void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    // The table hands over ownership of the existing component: it must be returned for reuse or
    // deleted here, or it leaks.
    juce::Component* refreshComponentForCell(int row, int columnId, bool, juce::Component* existing) override
    {
        if (columnId != nameColumn)
        {
            delete existing;
            return nullptr;
        }
        auto* cell = dynamic_cast<QVEditableLabelCellComponent*>(existing);
        // Null covers both no component yet and one of another type; deleting a null pointer does
        // nothing.
        if (cell == nullptr)
        {
            delete existing;
            cell = new QVEditableLabelCellComponent(*table);
        }
        // Set on reused cells too, so a length the test has just changed reaches a cell that
        // already exists.
        cell->maxLength = maxLength;
        cell->setRowAndColumn(row, columnId);
        return cell;
    }

    QVInlineEditableTableListBox* table = nullptr;
    int maxLength = 9;
};

class EditableCellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the columns and rows, since creating a cell dereferences this pointer.
        model.table = &table;
        table.getHeader().addColumn("Slot", 1, 60);
        table.getHeader().addColumn("Name", nameColumn, 200);
        table.setRowHeight(40);
        table.setBounds(0, 0, 300, 200);
        // The header announces its new columns asynchronously; the rows are rebuilt then.
        settle();
    }

    // The settings are shared by the whole process, so a language left over from one test would
    // reach the next.
    void TearDown() override { setLanguage("en"); }

    QVEditableLabelCellComponent* cell(int row)
    {
        // Makes the model refresh its cells, which is how a new model.maxLength arrives; change it
        // before calling this.
        table.updateContent();
        return dynamic_cast<QVEditableLabelCellComponent*>(table.getCellComponent(nameColumn, row));
    }

    static void setLanguage(const juce::String& language)
    {
        if (getAppProperties().getUserSettings() == nullptr)
            configureAppProperties();
        getAppProperties().getUserSettings()->setValue(SettingsKeys::language, language);
    }

    // Puts the table on screen so that the editor can hold the keyboard focus.
    void showOnScreen()
    {
        table.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        table.setVisible(true);
    }

    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

    juce::TextEditor* openEditor(QVEditableLabelCellComponent& c)
    {
        c.showEditor();
        auto* editor = c.getCurrentTextEditor();
        // A timeout is not reported here, so a test that depends on the focus checks it itself.
        if (editor != nullptr)
            pumpUntil([editor] { return editor->hasKeyboardFocus(true); });
        return editor;
    }

    // Declared before the table, which keeps a pointer to it: members are destroyed in reverse
    // order, so the model outlives the table.
    CellModel model;
    EditableTable table{&model};
};

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in the test body,
// not in a helper.
#define SKIP_UNLESS_WINDOWS_ARE_SAFE()                                                                       \
    if (juce::JUCEApplicationBase::createInstance == nullptr)                                                \
    GTEST_SKIP() << "the test main does not let this process open windows"

TEST_F(EditableCellTest, ShowsTheTablesTextAndPassesMouseActionsToItsRow)
{
    auto* second = cell(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getText(), "row 1");
    EXPECT_TRUE(table.edits.empty()) << "showing a text is no edit";

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at(10.0f, 10.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent click(source, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, second, second, now, at, now,
                                 1, false);
    // Calling the handlers directly needs no window, so this test also runs where the others skip.
    second->mouseDown(click);
    second->mouseUp(click);
    EXPECT_EQ(table.getSelectedRow(), 1) << "a click on the cell selects its row";
}

TEST_F(EditableCellTest, ShortCellFiltersItsTextAndCommitsOnReturn)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    showOnScreen();
    model.maxLength = 9;
    auto* c = cell(0);
    ASSERT_NE(c, nullptr);
    auto* editor = openEditor(*c);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->hasKeyboardFocus(true));
    EXPECT_FALSE(editor->isMultiLine());

    editor->setHighlightedRegion({0, editor->getTotalNumChars()});
    // Without '/', 13 characters remain and the first 9 are kept. The selected "row 0" is
    // replaced, so its 5 characters take no room.
    editor->insertTextAtCaret("Clean/Amp Lead");
    EXPECT_EQ(editor->getText(), "CleanAmp ") << "'/' is no pedal character; cut at 9";
    // Becomes null if the editor is deleted, where the raw pointer would dangle.
    juce::Component::SafePointer<juce::TextEditor> guard(editor);
    settle();
    EXPECT_TRUE(table.edits.empty()) << "typing alone commits nothing while the cell has the focus";
    ASSERT_NE(guard, nullptr) << "the editor stays open";

    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([&] { return !table.edits.empty(); }));
    // Stops before edits[0] is read from an empty list, and also catches a commit sent twice.
    ASSERT_EQ(table.edits.size(), 1u);
    EXPECT_EQ(table.edits[0], (Edit{nameColumn, 0, "CleanAmp "}));
    EXPECT_FALSE(c->isBeingEdited());
}

TEST_F(EditableCellTest, LongCellTakesReturnAsLineBreakAndCommitsWhenFocusLeaves)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    // A second focusable component in the same window, so that the focus has somewhere to go.
    juce::TextEditor elsewhere;
    table.addAndMakeVisible(elsewhere);
    elsewhere.setBounds(0, 160, 300, 30);
    showOnScreen();
    model.maxLength = 200;
    auto* c = cell(2);
    ASSERT_NE(c, nullptr);
    auto* editor = openEditor(*c);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isMultiLine());

    editor->setHighlightedRegion({0, editor->getTotalNumChars()});
    juce::Component::SafePointer<juce::TextEditor> guard(editor);
    editor->insertTextAtCaret("one");
    ASSERT_NE(guard, nullptr) << "typing alone must not close the cell";
    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    settle(); // the editor hands Return on asynchronously, as it does with typed keys
    ASSERT_NE(guard, nullptr) << "Return must not close a long cell";
    editor->insertTextAtCaret("two");
    settle();
    EXPECT_EQ(editor->getText(), "one\ntwo");
    EXPECT_TRUE(table.edits.empty()) << "Return did not commit";
    EXPECT_TRUE(c->isBeingEdited());

    elsewhere.grabKeyboardFocus();
    EXPECT_TRUE(pumpUntil([&] { return !table.edits.empty(); }));
    ASSERT_EQ(table.edits.size(), 1u);
    EXPECT_EQ(table.edits[0], (Edit{nameColumn, 2, "one\ntwo"}));
}

TEST_F(EditableCellTest, EscapeDiscardsTheEdit)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    showOnScreen();
    auto* c = cell(1);
    ASSERT_NE(c, nullptr);
    auto* editor = openEditor(*c);
    ASSERT_NE(editor, nullptr);
    // Fits the default limit of 9 even if appended to "row 1" (5 + 4), so the length is not what
    // keeps it out.
    editor->insertTextAtCaret("Lead");
    editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    // Gives a late commit time to arrive; without it the empty list would prove little.
    settle();
    EXPECT_TRUE(table.edits.empty());
    EXPECT_EQ(c->getText(), "row 1");
}

TEST_F(EditableCellTest, FilterFollowsLanguageAndLength)
{
    // English or short cells: the pedal's characters, counted; long cells in Japanese: code page 932 bytes.
    struct Case
    {
        const char* language;
        int maxLength;
        const char* input;
        const char* expected;
    };
    // The kana takes 3 bytes in UTF-8 but 2 in code page 932: three make 6 and pass a limit of 12,
    // seven make 14 and the whole input is refused, not cut. The literals are split before "c"
    // because it would otherwise be read as another hex digit of the escape.
    const Case cases[] = {
        {"en", 200,
         "ab\xe3\x81\x82"
         "c",
         "abc"},
        {"ja", 9,
         "ab\xe3\x81\x82"
         "c",
         "abc"},
        {"ja", 12, "\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82", "\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82"},
        {"ja", 12, "\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82",
         ""},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::string(k.language) + " " + std::to_string(k.maxLength));
        setLanguage(k.language);
        QVEditableLabelCellComponent c(table);
        c.maxLength = k.maxLength;
        c.setSize(200, 40);
        c.showEditor();
        auto* editor = c.getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(dynamic_cast<QVCharacterRestrictionFilter*>(editor->getInputFilter()), nullptr);
        const auto input = juce::String::fromUTF8(k.input);
        EXPECT_EQ(editor->getInputFilter()->filterNewText(*editor, input),
                  juce::String::fromUTF8(k.expected));
        // True discards the editor's content, so closing it commits nothing.
        c.hideEditor(true);
    }
}
} // namespace
