/*
 * Shows a MessageDialog as an application-modal QMessageBox, or passes it to the hook from
 * setMessageDialogHook instead. ShowModal maps the icon number, adds one widget per visible button
 * with its role, default and escape flags, runs the box, and maps the clicked widget back to its
 * MessageDialogButton.
 */
#include "framework/MessageDialog.h"

#include "framework/Window.h"

#include <QMessageBox>
#include <QPushButton>

namespace fw {

namespace {
// Empty until setMessageDialogHook sets it; while set, ShowModal shows nothing and returns the
// hook's answer.
std::function<MessageDialogButton*(MessageDialog&)> g_hook;

// Any number other than 1, 2 or 3, including 0 and out-of-range values, gives Information.
QMessageBox::Icon iconOf(int icon)
{
    switch (icon) {
    case 1:
        return QMessageBox::Warning;
    case 2:
        return QMessageBox::Critical;
    case 3:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}
} // namespace

// Only the action button shows at first, as the default; the cancel button answers Escape once
// made visible.
MessageDialog::MessageDialog()
{
    ActionButton.Caption = "OK";
    ActionButton.Default = true;
    CancelButton.Caption = "Cancel";
    CancelButton.Visible = false;
    CancelButton.Cancel = true;
    AlternateActionButton.Caption = "Don't Save";
    AlternateActionButton.Visible = false;
}

MessageDialogButton* MessageDialog::ShowModal()
{
    if (g_hook)
        return g_hook(*this);

    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    keepInFrontOf(&box, dialogOwner());
    box.setIcon(iconOf(Icon));
    if (!Title.empty())
        box.setWindowTitle(QString::fromStdString(Title));
    box.setText(QString::fromStdString(textToLines(Message)));
    box.setInformativeText(QString::fromStdString(textToLines(Explanation)));

    struct Entry {
        MessageDialogButton* button;
        QMessageBox::ButtonRole role;
        QPushButton* widget = nullptr;
    };
    // the alternate button sits apart from the other two, as on the desktop it came from
    Entry entries[] = {{&ActionButton, QMessageBox::AcceptRole},
                       {&CancelButton, QMessageBox::RejectRole},
                       {&AlternateActionButton, QMessageBox::DestructiveRole}};
    for (Entry& e : entries) {
        if (!e.button->Visible)
            continue;
        e.widget = box.addButton(QString::fromStdString(e.button->Caption), e.role);
        if (e.button->Default)
            box.setDefaultButton(e.widget);
        if (e.button->Cancel)
            box.setEscapeButton(e.widget);
    }
    box.exec();
    // Only buttons that got a widget can match; a box closed another way yields nullptr.
    for (const Entry& e : entries) {
        if (e.widget && box.clickedButton() == e.widget)
            return e.button;
    }
    return nullptr;
}

void setMessageDialogHook(std::function<MessageDialogButton*(MessageDialog&)> hook) { g_hook = std::move(hook); }

} // namespace fw
