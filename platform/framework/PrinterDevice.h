#pragma once

#include "framework/Text.h"

class QPaintDevice;
class QWidget;

namespace fw {

// The printer of one job as the print plug-in holds it: Qt PrintSupport and the libraries it
// pulls in are loaded when the program first prints, not when it starts.
class PrinterDevice {
public:
    virtual ~PrinterDevice() = default;
    // The system's dialogs; true when the user confirms.
    virtual bool pageSetupDialog(QWidget* parent) = 0;
    virtual bool printDialog(QWidget* parent) = 0;
    // An empty path sends the job to the printer, any other to that PDF file.
    virtual void setOutputPDF(const String& nativePath) = 0;
    // The PDF file the job goes to; empty for a printer.
    virtual String outputPDF() const = 0;
    // Only the file name, for a job drawn into a temporary file.
    virtual void setOutputFileName(const String& nativePath) = 0;
    virtual QPaintDevice* paintDevice() = 0;
    virtual int resolution() const = 0;
    // The printable area in points.
    virtual void pageRect(double& width, double& height) const = 0;
};

// The plug-in's one entry point: a new printer with the print system's defaults.
using CreatePrinterDevice = PrinterDevice* (*)();
constexpr const char* kCreatePrinterDeviceSymbol = "lunavelt_create_printer";
constexpr const char* kPrintPlugInFile = "liblunavelt_print.so";

} // namespace fw
