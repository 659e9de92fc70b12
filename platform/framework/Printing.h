#pragma once

#include "framework/Picture.h"
#include "framework/Text.h"

#include <functional>
#include <memory>

class QPainter;

namespace fw {

class FolderItem;
class HeldTemporaryFile;
class PrintGraphics;
class PrinterDevice;
class Window;

// The page setup of one print job, starting from the print system's defaults.
class PrinterSetup {
public:
    PrinterSetup();
    ~PrinterSetup();
    PrinterSetup(const PrinterSetup&) = delete;
    PrinterSetup& operator=(const PrinterSetup&) = delete;

    // Shows the page setup dialog; true when the user confirms.
    bool PageSetupDialog(Window* parent = nullptr);

    // Sends the job to a PDF file rather than a printer, as "Print to File" in the print
    // dialog does; an empty path goes back to the printer.
    void setOutputPDF(const String& nativePath);

private:
    friend std::unique_ptr<PrintGraphics> OpenPrinterDialog(PrinterSetup&, Window*);
    // null when the print plug-in cannot be loaded: no dialog shows and no job starts
    std::unique_ptr<PrinterDevice> m_device;
};

// The drawing surface of a print job: 72 units per inch, origin at the top-left corner of
// the printable area, Width and Height that area's size. One page; it goes to the printer
// (or the file) when the object is destroyed.
class PrintGraphics : public Graphics {
public:
    ~PrintGraphics();
    // False when the print system could not finish the job.
    bool finish();

private:
    friend std::unique_ptr<PrintGraphics> OpenPrinterDialog(PrinterSetup&, Window*);
    PrintGraphics(std::unique_ptr<QPainter> painter, int width, int height);
    std::unique_ptr<QPainter> m_painter;
    // A PDF is drawn into a temporary file beside its target, renamed over it only once whole.
    String m_pdfTarget;
    String m_pdfTemp;
    std::unique_ptr<HeldTemporaryFile> m_pdfHold;
    PrinterDevice* m_device = nullptr;
    bool m_finished = false;
    bool m_result = true;
};

// Shows the print dialog; the job's graphics when the user confirms, null when the user
// cancels or the job cannot start (the print system then tells the user).
std::unique_ptr<PrintGraphics> OpenPrinterDialog(PrinterSetup& setup, Window* parent = nullptr);

// While a PDF is written, the path of its temporary file is noted in this file of the
// program's own, so that what a killed run left is found wherever the PDF was to go.
FolderItem unfinishedPrintsRecord();
// For the start: removes the temporary PDFs the record names that no live program holds; the
// record keeps those it could not reach. The number removed.
int removeUnfinishedPrints();

// Seams: a hook stands in for its dialog, may change the setup (setOutputPDF) and answers
// true for OK, false for Cancel. Null puts the real dialog back.
void setPageSetupDialogHook(std::function<bool(PrinterSetup&)> hook);
void setPrinterDialogHook(std::function<bool(PrinterSetup&)> hook);

} // namespace fw
