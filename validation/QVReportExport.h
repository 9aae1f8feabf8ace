#pragma once
// Report files of a validation run: open (head naming the validated file), one row per message,
// close (foot). No exporter ever overwrites an existing file.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "operations/Output.h"
#include "validation/ReportMessage.h"
class TQVReportExport {
  public:
    virtual ~TQVReportExport() = default;

    bool OpenReportExport(const std::string& FileName, const std::string& DestinationFileName);
    bool AddReport(int32_t Module, int32_t ReportType, const std::string& ReportMessage,
                   int32_t StreamID);
    // Writes the foot and closes the file. False when any write failed (a full disk): the
    // partial file is then removed, and Error() says why.
    bool CloseReportExport();
    bool IsOpen() const { return !FDestinationFileName.empty(); }
    // Why the last report could not be written, for the user; empty when none failed.
    const std::string& Error() const { return FError; }

  protected:
    // `Format` names the kind of file in the messages ("XML", "CSV", ...).
    TQVReportExport(const char* ClassName, const char* Format);
    // Destroy: derived destructors call this so that an open report gets its foot.
    void CloseIfOpen();

    // Creates the file at FDestinationFileName (which does not exist) and writes the head.
    virtual bool Begin(const std::string& FileName) = 0;
    virtual bool WriteRow(const TReportMessage& Row) = 0;
    // Writes the foot and closes the file.
    virtual bool End() = 0;
    // Drops a half-written file after a failure.
    virtual void Abandon() = 0;

    // The reason of a failed write, kept for Error().
    void WriteFailed(const std::string& Reason);

    std::string FDestinationFileName;
    int32_t FReportIndex = 0;

  private:
    // Removes the file of a failed report and says so in Error().
    void RemoveFailedReport();

    bool FFailed = false;
    std::string FError;
    std::string FClassName;
    std::string FFormat;
};

// The text formats: lines ending in CR LF, written as rows arrive.
class TQVReportExportText : public TQVReportExport {
  protected:
    using TQVReportExport::TQVReportExport;
    ~TQVReportExportText() override;
    bool Begin(const std::string& FileName) override;
    bool End() override;
    void Abandon() override;
    virtual bool WriteHead(const std::string& FileName) = 0;
    virtual bool WriteFoot() { return true; }
    bool WriteLine(const std::string& Line);
    template <size_t N>
    bool WriteLines(const char* const (&Lines)[N]) {
        for (const char* line : Lines)
            if (!WriteLine(line)) return false;
        return true;
    }

  private:
    std::unique_ptr<TOutput> FDestination;
};

class TQVReportExportXML final : public TQVReportExportText {
  public:
    TQVReportExportXML() : TQVReportExportText("TQVReportExportXML", "XML") {}
    ~TQVReportExportXML() override { CloseIfOpen(); }

  protected:
    bool WriteHead(const std::string& FileName) override;
    bool WriteRow(const TReportMessage& Row) override;
    bool WriteFoot() override;
};

class TQVReportExportCSV final : public TQVReportExportText {
  public:
    TQVReportExportCSV() : TQVReportExportText("TQVReportExportCSV", "CSV") {}
    ~TQVReportExportCSV() override { CloseIfOpen(); }

  protected:
    bool WriteHead(const std::string& FileName) override;
    bool WriteRow(const TReportMessage& Row) override;
};

class TQVReportExportTXT final : public TQVReportExportText {
  public:
    TQVReportExportTXT() : TQVReportExportText("TQVReportExportTXT", "TXT") {}
    ~TQVReportExportTXT() override { CloseIfOpen(); }

  protected:
    bool WriteHead(const std::string& FileName) override;
    bool WriteRow(const TReportMessage& Row) override;
};

class TQVReportExportHTML final : public TQVReportExportText {
  public:
    TQVReportExportHTML() : TQVReportExportText("TQVReportExportHTML", "HTML") {}
    ~TQVReportExportHTML() override { CloseIfOpen(); }

  protected:
    bool WriteHead(const std::string& FileName) override;
    bool WriteRow(const TReportMessage& Row) override;
    bool WriteFoot() override;
};

// The paged report. Page footers name the page count, so the rows are kept until the close
// and painted then.
class TQVReportExportPDF final : public TQVReportExport {
  public:
    TQVReportExportPDF();
    ~TQVReportExportPDF() override;

  protected:
    bool Begin(const std::string& FileName) override;
    bool WriteRow(const TReportMessage& Row) override;
    bool End() override;
    void Abandon() override;

  private:
    struct Document;
    std::unique_ptr<Document> FDocument;
};

// The five cells of a row: number, module name, stream text, severity name and message.
std::array<std::string, 5> ReportRowCells(int32_t Number, const TReportMessage& Row);

// One row as the text report writes it: number, module, stream, type and message, padded to
// 5, 30, 6, 10 and 50 characters and joined by "|".
std::string TXTReportRow(int32_t Number, const TReportMessage& Row);

enum class ReportFormat { HTML, PDF, XML, CSV, TXT };

// The format a report path asks for by its extension (letter case ignored); TXT for any other.
ReportFormat ReportFormatForPath(const std::string& Path);

// A new exporter of that format; null for PDF when the program was built without Qt.
std::unique_ptr<TQVReportExport> MakeReportExport(ReportFormat Format);
