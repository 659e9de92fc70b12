/*
 * Shows a Qt folder-only chooser set up from Title, PromptText and InitialDirectory, and returns
 * the chosen folder, or an invalid FolderItem when the user cancels. When a hook has been set
 * through setSelectFolderHook, it answers in place of the dialog and no window is shown.
 */
#include "framework/SelectFolderDialog.h"

#include "framework/Window.h"

#include <QFileDialog>
#include <QMainWindow>

namespace fw {

namespace {
std::function<FolderItem(SelectFolderDialog&, Window*)> g_hook;
}

FolderItem SelectFolderDialog::ShowModalWithin(Window* parent)
{
    // The hook takes over the whole call, so none of the dialog set-up below runs.
    if (g_hook)
        return g_hook(*this, parent);

    QWidget* owner = parent ? parent->frameWidget() : nullptr;
    QFileDialog dialog(owner, QString::fromStdString(Title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (!owner)
        keepInFrontOf(&dialog, dialogOwner());
    if (!PromptText.empty())
        dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(PromptText));
    // the user's home unless told otherwise, not whatever folder the program was started from
    const String start = InitialDirectory.IsValid() ? InitialDirectory.NativePath() : SpecialFolder::Home();
    if (!start.empty())
        dialog.setDirectory(QString::fromStdString(start));
    // A cancel and an accept with nothing selected both give an invalid item.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return FolderItem();
    return FolderItem(dialog.selectedFiles().constFirst().toStdString());
}

void setSelectFolderHook(std::function<FolderItem(SelectFolderDialog&, Window*)> hook) { g_hook = std::move(hook); }

} // namespace fw
