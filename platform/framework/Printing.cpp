#include "framework/Printing.h"

#include "framework/System.h"
#include "framework/Window.h"

#include <QMainWindow>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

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
{
}

PrintGraphics::~PrintGraphics()
{
    if (!finish())
        reportJobFailure();
}

bool PrintGraphics::finish()
{
    if (!m_painter->isActive())
        return true;
    return m_painter->end();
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
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(printer)) {
        reportJobFailure();
        return nullptr;
    }
    // the program draws in points, whatever the printer's resolution
    const double scale = printer->resolution() / 72.0;
    painter->scale(scale, scale);
    const QRectF area = printer->pageRect(QPrinter::Point);
    return std::unique_ptr<PrintGraphics>(
        new PrintGraphics(std::move(painter), static_cast<int>(area.width()), static_cast<int>(area.height())));
}

void setPageSetupDialogHook(std::function<bool(PrinterSetup&)> hook) { g_pageSetupHook = std::move(hook); }
void setPrinterDialogHook(std::function<bool(PrinterSetup&)> hook) { g_printerHook = std::move(hook); }

} // namespace fw
