#pragma once
// The window side of a conversion report: Ghostscript's output goes to the
// output viewer frmShow, errors to the program's error box. The main window
// hands one of these to TGsConversion.
#include "conversion/GsConversion.h"

class TfrmShow;

class TShowReport : public TConversionReport {
public:
    explicit TShowReport(TfrmShow& Viewer) : FViewer(Viewer) {}

    void ClearOutput() override;
    void ShowOutput(const QString& Text) override;
    // A lone carriage return in Message (the file error puts one between file
    // name and reason) is shown as a line break, which a message box would
    // otherwise not show at all.
    void ReportError(const QString& Message) override;

    // Message as the error box shows it.
    static QString DisplayText(const QString& Message);

private:
    TfrmShow& FViewer;
};
