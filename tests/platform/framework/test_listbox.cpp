// A list's rows through every way of changing them: the texts, the further columns and what
// the view is given stay in step, whatever lengths the texts have.

#include "framework/ListBox.h"
#include "framework/Window.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QListView>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A window whose only control is a list filling all of its 200 by 200 area; List is set only in
// CreateControls, so it stays null until the window builds its controls.
class ListWindow : public fw::Window {
public:
    std::unique_ptr<fw::ListBox> List;

protected:
    void Layout() override { setSize(200, 200); }
    void CreateControls() override
    {
        List = std::make_unique<fw::ListBox>(this);
        List->setBounds(0, 0, 200, 200);
    }
};

// Each test gets a new window, built and opened in SetUp, so no rows carry over from one test to
// the next.
class ListBoxRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = std::make_unique<ListWindow>();
        m_window->buildAndOpen();
    }

    // Dereferences List without a check, so it relies on SetUp having built the window first.
    fw::ListBox& list() { return *m_window->List; }
    // Column 0 as the program reads it, after checking the view is given the same texts.
    std::vector<std::string> rows()
    {
        // The static_cast takes the list's widget to be a QListView; the model it gives is what
        // the view actually draws from.
        const QAbstractItemModel* model = static_cast<QListView*>(list().widget())->model();
        EXPECT_EQ(model->rowCount(), list().ListCount());
        std::vector<std::string> out;
        // Reads each row through the list's own accessor, then requires the model's column 0 at
        // that row to hold the same text, so a list and a view that drift apart fail here.
        for (int r = 0; r < list().ListCount(); ++r) {
            out.push_back(list().List(r));
            EXPECT_EQ(model->data(model->index(r, 0)).toString().toStdString(), out.back()) << "row " << r;
        }
        return out;
    }
    // Reads Cell for every row without going through the model, since only column 0 is compared
    // with the view.
    std::vector<std::string> column(int c)
    {
        std::vector<std::string> out;
        for (int r = 0; r < list().ListCount(); ++r)
            out.push_back(list().Cell(r, c));
        return out;
    }

    std::unique_ptr<ListWindow> m_window;
};

// The steps run in order on one list, so each expected state follows from the one before it; for
// example, after "a middle row removed" the four rows become three and the "vid" in column 1 moves
// from row 2 to row 1.
TEST_F(ListBoxRows, EveryChangeKeepsTextsColumnsAndViewInStep)
{
    struct Step {
        const char* what;
        std::function<void(fw::ListBox&)> act;
        std::vector<std::string> rows;
        std::vector<std::string> second; // column 1
    };
    const std::vector<Step> steps = {
        {"set",
         [](fw::ListBox& l) {
             // The non-ASCII text has more UTF-8 bytes than characters, so byte and character
             // lengths of a row differ.
             l.SetRows({"Alpha", "", "Vidéo"});
         },
         {"Alpha", "", "Vidéo"},
         {"", "", ""}},
        {"added", [](fw::ListBox& l) { l.AddRow("Delta"); }, {"Alpha", "", "Vidéo", "Delta"}, {"", "", "", ""}},
        {"a middle row made longer",
         [](fw::ListBox& l) { l.setCell(1, 0, "Beta, longer"); },
         {"Alpha", "Beta, longer", "Vidéo", "Delta"},
         {"", "", "", ""}},
        {"the first row made shorter",
         [](fw::ListBox& l) { l.setCell(0, 0, "A"); },
         {"A", "Beta, longer", "Vidéo", "Delta"},
         {"", "", "", ""}},
        {"the last row emptied",
         [](fw::ListBox& l) { l.setCell(3, 0, ""); },
         {"A", "Beta, longer", "Vidéo", ""},
         {"", "", "", ""}},
        {"a second column",
         [](fw::ListBox& l) { l.setCell(2, 1, "vid"); },
         {"A", "Beta, longer", "Vidéo", ""},
         {"", "", "vid", ""}},
        {"a middle row removed", [](fw::ListBox& l) { l.RemoveRow(1); }, {"A", "Vidéo", ""}, {"", "vid", ""}},
        {"the first row removed", [](fw::ListBox& l) { l.RemoveRow(0); }, {"Vidéo", ""}, {"vid", ""}},
        {"out of range: nothing",
         [](fw::ListBox& l) {
             // With two rows left, row 2 and row -1 are both outside the list, and the expected
             // state is unchanged.
             l.RemoveRow(2);
             l.setCell(2, 0, "x");
             l.setCell(-1, 1, "x");
         },
         {"Vidéo", ""},
         {"vid", ""}},
        {"added after a second column", [](fw::ListBox& l) { l.AddRow("Eps"); }, {"Vidéo", "", "Eps"}, {"vid", "", ""}},
        {"set again: no second column",
         [](fw::ListBox& l) {
             // SetRows replaces every row, so the "vid" set earlier in column 1 is gone too.
             l.SetRows({"Z", "Y"});
         },
         {"Z", "Y"},
         {"", ""}},
        {"all deleted", [](fw::ListBox& l) { l.DeleteAllRows(); }, {}, {}},
        {"added to none", [](fw::ListBox& l) { l.AddRow("One"); }, {"One"}, {""}},
    };
    // SCOPED_TRACE adds the step's name to any failure reported inside the loop.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(list());
        EXPECT_EQ(rows(), s.rows);
        EXPECT_EQ(column(1), s.second);
        // Column 2 is never set and row ListCount() is one past the end; both must read as empty
        // text.
        EXPECT_EQ(list().Cell(0, 2), "");
        EXPECT_EQ(list().Cell(list().ListCount(), 0), "");
    }
}

// The rows are copied: the text they were given may be freed at once (a catalogue that loads
// again while a message box repaints the list).
TEST_F(ListBoxRows, RowsOutliveTheTextsTheyWereSetFrom)
{
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{"Freeware 1", "Freeware 22"}, std::vector<std::string>{"ab", "cd"}}) {
        auto block = std::make_unique<std::string>();
        std::vector<std::string_view> views;
        for (const std::string& n : names)
            *block += n;
        std::size_t at = 0;
        for (const std::string& n : names) {
            // Each view is a slice of the one joined block; for {"ab", "cd"} the block is "abcd",
            // giving views at offsets 0 and 2, each of length 2.
            views.emplace_back(block->data() + at, n.size());
            at += n.size();
        }
        list().SetRows(views);
        // Overwriting with '#' before freeing makes a list that kept the views read '#' rather
        // than text that happens to survive.
        block->assign(block->size(), '#');
        block.reset();
        EXPECT_EQ(rows(), names);
    }
}

// The view asks the model for an index of every row; one beyond the rows is none.
TEST_F(ListBoxRows, TheViewIsGivenIndexesOnlyWithinTheRows)
{
    list().SetRows({"Alpha", "Beta", "Gamma"});
    const QAbstractItemModel* model = static_cast<QListView*>(list().widget())->model();
    const QModelIndex inside = model->index(2, 0);
    ASSERT_TRUE(inside.isValid());
    EXPECT_EQ(inside.row(), 2);
    EXPECT_EQ(model->data(inside).toString().toStdString(), "Gamma");
    // Covers a negative row, a row equal to the count, a column past the only one, and a child of
    // a valid row.
    struct Outside {
        const char* what;
        int row, column;
        QModelIndex parent;
    } const outside[] = {
        {"before the first row", -1, 0, {}},
        {"after the last row", 3, 0, {}},
        {"a second column", 0, 1, {}},
        {"under a row", 0, 0, inside},
    };
    for (const Outside& o : outside)
        EXPECT_FALSE(model->index(o.row, o.column, o.parent).isValid()) << o.what;
    // After every row is deleted, even row 0 has no valid index.
    list().DeleteAllRows();
    EXPECT_FALSE(model->index(0, 0).isValid()) << "an emptied list";
}

} // namespace
