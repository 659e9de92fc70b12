#include "framework/Printing.h"

#include "framework/System.h"
#include "framework/Window.h"

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>

#include <cstdio>

#include <unistd.h>

namespace fw {

namespace {
std::function<bool(PrinterSetup&)> g_pageSetupHook;
std::function<bool(PrinterSetup&)> g_printerHook;

QWidget* parentWidget(Window* parent) { return parent ? parent->frameWidget() : nullptr; }

// Said by the print system, as its own dialogs would.
void reportJobFailure() { MsgBox("The document could not be printed."); }
} // namespace

PrinterSetup::PrinterSetup()
    : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // names the file that "Print to File" proposes
    m_printer->setDocName(QStringLiteral("Lunavelt"));
}

PrinterSetup::~PrinterSetup() = default;

bool PrinterSetup::PageSetupDialog(Window* parent)
{
    if (g_pageSetupHook)
        return g_pageSetupHook(*this);
    QPageSetupDialog dialog(m_printer.get(), parentWidget(parent));
    return dialog.exec() == QDialog::Accepted;
}

void PrinterSetup::setOutputPDF(const String& nativePath)
{
    m_printer->setOutputFileName(QString::fromStdString(nativePath));
    m_printer->setOutputFormat(nativePath.empty() ? QPrinter::NativeFormat : QPrinter::PdfFormat);
}

PrintGraphics::PrintGraphics(std::unique_ptr<QPainter> painter, int width, int height)
    : Graphics(painter.get(), width, height)
    , m_painter(std::move(painter))
{ }

PrintGraphics::~PrintGraphics()
{
    if (!finish())
        reportJobFailure();
}

namespace {
// Qt's PDF writer reports no write error: a file that reached the disk whole ends with the
// trailer, and its data must be synced before the rename.
bool pdfComplete(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || f.size() < 64)
        return false;
    if (!f.seek(f.size() - 64))
        return false;
    const QByteArray tail = f.read(64);
    return tail.trimmed().endsWith("%%EOF") && tail.contains("startxref") && ::fsync(f.handle()) == 0;
}
} // namespace

bool PrintGraphics::finish()
{
    if (m_finished)
        return m_result;
    m_finished = true;
    m_result = !m_painter->isActive() || m_painter->end();
    if (m_pdfTemp.empty())
        return m_result;
    // the setup names the file the user chose, as before the job
    m_printer->setOutputFileName(QString::fromStdString(m_pdfTarget));
    const QString temp = QString::fromStdString(m_pdfTemp);
    m_result = m_result && pdfComplete(temp) && ::rename(m_pdfTemp.c_str(), m_pdfTarget.c_str()) == 0;
    if (!m_result)
        QFile::remove(temp);
    return m_result;
}

std::unique_ptr<PrintGraphics> OpenPrinterDialog(PrinterSetup& setup, Window* parent)
{
    QPrinter* printer = setup.printer();
    if (g_printerHook) {
        if (!g_printerHook(setup))
            return nullptr;
    } else {
        QPrintDialog dialog(printer, parentWidget(parent));
        // one page, drawn whole: nothing to choose but the printer, the copies or a file
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        if (dialog.exec() != QDialog::Accepted)
            return nullptr;
    }
    String pdfTarget;
    String pdfTemp;
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        const QFileInfo target(printer->outputFileName());
        QTemporaryFile temp(target.absolutePath() + "/." + target.fileName() + ".lunavelt-XXXXXXXX.tmp");
        temp.setAutoRemove(false);
        if (!temp.open()) {
            reportJobFailure();
            return nullptr;
        }
        pdfTarget = target.absoluteFilePath().toStdString();
        pdfTemp = temp.fileName().toStdString();
        printer->setOutputFileName(temp.fileName());
    }
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(printer)) {
        if (!pdfTemp.empty()) {
            printer->setOutputFileName(QString::fromStdString(pdfTarget));
            QFile::remove(QString::fromStdString(pdfTemp));
        }
        reportJobFailure();
        return nullptr;
    }
    // the program draws in points, whatever the printer's resolution
    const double scale = printer->resolution() / 72.0;
    painter->scale(scale, scale);
    const QRectF area = printer->pageRect(QPrinter::Point);
    std::unique_ptr<PrintGraphics> g(
        new PrintGraphics(std::move(painter), static_cast<int>(area.width()), static_cast<int>(area.height())));
    g->m_pdfTarget = pdfTarget;
    g->m_pdfTemp = pdfTemp;
    g->m_printer = printer;
    return g;
}

void setPageSetupDialogHook(std::function<bool(PrinterSetup&)> hook) { g_pageSetupHook = std::move(hook); }
void setPrinterDialogHook(std::function<bool(PrinterSetup&)> hook) { g_printerHook = std::move(hook); }

} // namespace fw
