/*
 * Forwards history steps to the HTML viewer and gives a folder item's absolute path, cleaned of
 * dot segments and doubled slashes; empty for an invalid item.
 */
#include "kit/Kit.h"

#include "framework/FolderItem.h"
#include "framework/HTMLViewer.h"

#include <QDir>
#include <QFileInfo>

namespace kit {

void GoBackMBS(fw::HTMLViewer& viewer) { viewer.GoBack(); }
void GoForwardMBS(fw::HTMLViewer& viewer) { viewer.GoForward(); }

fw::String UnixpathMBS(const fw::FolderItem& f)
{
    if (!f.IsValid())
        return {};
    const QString path = QFileInfo(QString::fromStdString(f.NativePath())).absoluteFilePath();
    return QDir::cleanPath(path).toStdString();
}

} // namespace kit
