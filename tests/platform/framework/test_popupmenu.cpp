// A pop-up menu's drop-down list shows its rows in the menu's own font, whenever that font was
// given: before the list was first opened or after.

#include "framework/Controls.h"
#include "framework/Window.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QMainWindow>
#include <QTest>

#include <memory>

namespace {

class MenuWindow : public fw::Window {
public:
    std::unique_ptr<fw::PopupMenu> Menu;

protected:
    void Layout() override { setSize(200, 100); }
    void CreateControls() override
    {
        // The text size is applied before any row is added and before the list has ever opened,
        // which makes the first loop pass the "font given before" case.
        Menu = std::make_unique<fw::PopupMenu>(this);
        Menu->setBounds(10, 10, 150, 25);
        Menu->style.TextSize = 11;
        Menu->applyStyle();
        Menu->AddRow("Tous");
        Menu->AddRow("Jeux");
        Menu->setListIndex(0);
    }
};

} // namespace

TEST(PopupMenu, TheDropDownListTakesTheMenusFontGivenBeforeOrAfterItFirstOpened)
{
    MenuWindow w;
    w.buildAndOpen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.frameWidget()));
    auto* combo = static_cast<QComboBox*>(w.Menu->widget());
    // Size 11 was already set in CreateControls, so it is not applied again; 15 is applied only
    // after the list has opened once.
    for (double size : {11.0, 15.0}) {
        SCOPED_TRACE(size);
        if (size != 11.0) {
            w.Menu->style.TextSize = size;
            w.Menu->applyStyle();
        }
        combo->showPopup();
        EXPECT_EQ(combo->view()->font().pixelSize(), combo->font().pixelSize());
        // TextSize maps straight to the pixel size: 15.0 gives 15.
        EXPECT_EQ(combo->font().pixelSize(), static_cast<int>(size));
        EXPECT_EQ(combo->view()->model()->rowCount(), 2);
        // The list is hidden so that the next pass opens it afresh.
        combo->hidePopup();
    }
    w.Close();
}
