// The printer behind the program's print jobs, built as a plug-in: Qt PrintSupport is loaded
// when the program first prints, not when it starts.

#include "framework/PrinterDevice.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace {

class QtPrinterDevice final : public fw::PrinterDevice {
public:
    QtPrinterDevice()
        : m_printer(QPrinter::HighResolution)
    {
        // names the file that "Print to File" proposes
        m_printer.setDocName(QStringLiteral("Lunavelt"));
    }

    bool pageSetupDialog(QWidget* parent) override
    {
        QPageSetupDialog dialog(&m_printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }

    bool printDialog(QWidget* parent) override
    {
        QPrintDialog dialog(&m_printer, parent);
        // one page, drawn whole: nothing to choose but the printer, the copies or a file
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        return dialog.exec() == QDialog::Accepted;
    }

    void setOutputPDF(const fw::String& nativePath) override
    {
        m_printer.setOutputFileName(QString::fromStdString(nativePath));
        m_printer.setOutputFormat(nativePath.empty() ? QPrinter::NativeFormat : QPrinter::PdfFormat);
    }

    fw::String outputPDF() const override
    {
        if (m_printer.outputFormat() != QPrinter::PdfFormat)
            return fw::String();
        return m_printer.outputFileName().toStdString();
    }

    void setOutputFileName(const fw::String& nativePath) override
    {
        m_printer.setOutputFileName(QString::fromStdString(nativePath));
    }

    QPaintDevice* paintDevice() override { return &m_printer; }

    int resolution() const override { return m_printer.resolution(); }

    void pageRect(double& width, double& height) const override
    {
        const QRectF area = m_printer.pageRect(QPrinter::Point);
        width = area.width();
        height = area.height();
    }

private:
    QPrinter m_printer;
};

} // namespace

extern "C" __attribute__((visibility("default"))) fw::PrinterDevice* lunavelt_create_printer()
{
    return new QtPrinterDevice();
}
