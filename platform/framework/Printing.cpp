#include "framework/Printing.h"

#include "framework/Application.h"
#include "framework/PrinterDevice.h"
#include "framework/System.h"
#include "framework/TemporaryFiles.h"
#include "framework/Window.h"

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPainter>

#include <cstdio>

#include <unistd.h>

namespace fw {

namespace {
TemporaryFilesRecord& printsRecord()
{
    static TemporaryFilesRecord record(&unfinishedPrintsRecord);
    return record;
}

std::function<bool(PrinterSetup&)> g_pageSetupHook;
std::function<bool(PrinterSetup&)> g_printerHook;

// the window named, else the one the dialog is opened from
QWidget* parentWidget(Window* parent) { return parent ? parent->frameWidget() : dialogOwner(); }

// Said by the print system, as its own dialogs would.
void reportJobFailure() { MsgBox("The document could not be printed."); }

// The print plug-in, opened with the first print job; null when it cannot be loaded.
CreatePrinterDevice printerFactory()
{
    static const auto found =
        reinterpret_cast<CreatePrinterDevice>(Application::plugInSymbol(kPrintPlugInFile, kCreatePrinterDeviceSymbol));
    return found;
}
} // namespace

PrinterSetup::PrinterSetup()
{
    if (CreatePrinterDevice create = printerFactory())
        m_device.reset(create());
}

PrinterSetup::~PrinterSetup() = default;

bool PrinterSetup::PageSetupDialog(Window* parent)
{
    if (g_pageSetupHook)
        return g_pageSetupHook(*this);
    if (!m_device) {
        reportJobFailure();
        return false;
    }
    return m_device->pageSetupDialog(parentWidget(parent));
}

void PrinterSetup::setOutputPDF(const String& nativePath)
{
    if (m_device)
        m_device->setOutputPDF(nativePath);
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
    m_device->setOutputFileName(m_pdfTarget);
    const QString temp = QString::fromStdString(m_pdfTemp);
    m_result = m_result && pdfComplete(temp) && ::rename(m_pdfTemp.c_str(), m_pdfTarget.c_str()) == 0;
    if (!m_result)
        QFile::remove(temp);
    m_pdfHold->release();
    return m_result;
}

std::unique_ptr<PrintGraphics> OpenPrinterDialog(PrinterSetup& setup, Window* parent)
{
    if (g_printerHook) {
        if (!g_printerHook(setup))
            return nullptr;
    } else if (setup.m_device && !setup.m_device->printDialog(parentWidget(parent))) {
        return nullptr;
    }
    PrinterDevice* device = setup.m_device.get();
    if (!device) {
        reportJobFailure();
        return nullptr;
    }
    String pdfTarget;
    String pdfTemp;
    // The print system writes the file itself; the hold keeps a sweep of another run off it,
    // and the record lets the next start find it wherever it was after a kill.
    auto pdfHold = std::make_unique<HeldTemporaryFile>();
    if (const String pdf = device->outputPDF(); !pdf.empty()) {
        const QFileInfo target(QString::fromStdString(pdf));
        if (!pdfHold->make(target.absolutePath().toStdString(), target.fileName().toStdString(), 0600,
                           &printsRecord())) {
            reportJobFailure();
            return nullptr;
        }
        pdfTarget = target.absoluteFilePath().toStdString();
        pdfTemp = pdfHold->path();
        device->setOutputFileName(pdfTemp);
    }
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(device->paintDevice())) {
        if (!pdfTemp.empty()) {
            device->setOutputFileName(pdfTarget);
            QFile::remove(QString::fromStdString(pdfTemp));
        }
        reportJobFailure();
        return nullptr;
    }
    // the program draws in points, whatever the printer's resolution
    const double scale = device->resolution() / 72.0;
    painter->scale(scale, scale);
    double width = 0;
    double height = 0;
    device->pageRect(width, height);
    std::unique_ptr<PrintGraphics> g(
        new PrintGraphics(std::move(painter), static_cast<int>(width), static_cast<int>(height)));
    g->m_pdfTarget = pdfTarget;
    g->m_pdfTemp = pdfTemp;
    g->m_pdfHold = std::move(pdfHold);
    g->m_device = device;
    return g;
}

FolderItem unfinishedPrintsRecord() { return SpecialFolder::Preferences().Child("TallowmarchLunaveltImpressions"); }

int removeUnfinishedPrints() { return printsRecord().sweep(); }

void setPageSetupDialogHook(std::function<bool(PrinterSetup&)> hook) { g_pageSetupHook = std::move(hook); }
void setPrinterDialogHook(std::function<bool(PrinterSetup&)> hook) { g_printerHook = std::move(hook); }

} // namespace fw
