/*
 * Checks each report exporter (XML, CSV, text, HTML, and PDF when built) against exact expected
 * output for the same three messages. It then covers CSV rows read back by a separate parser,
 * refusal to overwrite, the open, add and close state checks, closing on destruction, removal of
 * the file after injected write failures, and choosing the format from a file extension. Write
 * drives the open, add-each-row, close sequence that every golden test uses and returns the bytes
 * written, while Lines builds expected text with CRLF endings. Tests that need python3 or
 * pdftotext skip when the tool is missing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/File.h"
#include "tests/support/CsvReader.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/Fixtures.h"
#include "validation/QVReportExport.h"

namespace {

// The validated file name holds non-ASCII bytes, an ampersand and angle brackets, so each format's
// escaping of the header shows in its output: XML escapes the markup characters, while the text
// and PDF reports show the name unchanged.
const std::string kValidated = "/data/caf\xC3\xA9 & <b>.ts";

// Report types 1, 2 and 3 come out as Info, Warning and Error in every golden output. Stream -1 is
// written as an empty field and 0 as "0". Only the third message holds a comma and markup
// characters.
const TReportMessage kRows[] = {
    {8, 1, "[201] MPEG-2 Transport Stream packet size = 188 bytes.", -1},
    {8, 2, "[306] Packet Offset: 0x0000000000000758 Invalid packet PID - 0x000A.", -1},
    {8, 3, "[302] a, b <c> & d", 0},
};

// EXPECT rather than ASSERT is used here because gtest's ASSERT macros return void and cannot be
// used in a function that returns a value. A failed step is recorded, and the comparison against
// the file that was produced still runs.
std::string Write(TQVReportExport& exporter, const std::string& path) {
    EXPECT_TRUE(exporter.OpenReportExport(kValidated, path));
    for (const TReportMessage& r : kRows)
        EXPECT_TRUE(exporter.AddReport(r.Module, r.ReportType, r.ReportMessage, r.StreamID));
    EXPECT_TRUE(exporter.CloseReportExport());
    const auto bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Every line, the last included, ends in CRLF, matching the line endings each exporter writes.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace

// The REPORT INDEX attribute counts from 0, while the CSV and text reports number their rows from
// 1.
TEST(ReportExport, XmlGolden) {
    TempDir dir;
    TQVReportExportXML xml;
    EXPECT_EQ(Write(xml, dir.File("r.xml")),
              Lines({R"(<?xml version="1.0" encoding="utf-8"?>)",
                     "<MEDIA_VALIDATION_REPORT>",
                     "  <MEDIA_VALIDATION_REPORT_HEADER_SECTION>",
                     "    <FILE_NAME>/data/caf\xC3\xA9 &amp; &lt;b&gt;.ts</FILE_NAME>",
                     "  </MEDIA_VALIDATION_REPORT_HEADER_SECTION>",
                     "  <REPORT_SECTION>",
                     R"(  <REPORT INDEX="0">)",
                     "    <MODULE_ID>8</MODULE_ID>",
                     "    <STREAM_ID></STREAM_ID>",
                     "    <REPORT_TYPE>Info</REPORT_TYPE>",
                     "    <REPORT_MESSAGE>[201] MPEG-2 Transport Stream packet size = 188 "
                     "bytes.</REPORT_MESSAGE>",
                     "  </REPORT>",
                     R"(  <REPORT INDEX="1">)",
                     "    <MODULE_ID>8</MODULE_ID>",
                     "    <STREAM_ID></STREAM_ID>",
                     "    <REPORT_TYPE>Warning</REPORT_TYPE>",
                     "    <REPORT_MESSAGE>[306] Packet Offset: 0x0000000000000758 Invalid packet "
                     "PID - 0x000A.</REPORT_MESSAGE>",
                     "  </REPORT>",
                     R"(  <REPORT INDEX="2">)",
                     "    <MODULE_ID>8</MODULE_ID>",
                     "    <STREAM_ID>0</STREAM_ID>",
                     "    <REPORT_TYPE>Error</REPORT_TYPE>",
                     "    <REPORT_MESSAGE>[302] a, b &lt;c&gt; &amp; d</REPORT_MESSAGE>",
                     "  </REPORT>",
                     "  </REPORT_SECTION>",
                     "</MEDIA_VALIDATION_REPORT>"}));
}

// Only the third message is quoted, because it holds a comma. The module column shows the module's
// name rather than its number 8, and the header section of the XML report has no counterpart here.
TEST(ReportExport, CsvGolden) {
    TempDir dir;
    TQVReportExportCSV csv;
    EXPECT_EQ(Write(csv, dir.File("r.csv")),
              Lines({"#,Module,Stream,Type,Message",
                     "1,Tavrin,,Info,[201] MPEG-2 Transport Stream packet size = 188 bytes.",
                     "2,Tavrin,,Warning,[306] Packet Offset: 0x0000000000000758 Invalid packet PID "
                     "- 0x000A.",
                     "3,Tavrin,0,Error,\"[302] a, b <c> & d\""}));
}

// Rows come back whole through a real CSV reader, whatever their messages hold; plain rows stay
// unquoted.
TEST(ReportExport, CsvReadsBackAsFiveFields) {
    // The messages cover commas, doubled quotes, a bare LF, a CRLF, a lone comma and a pair of
    // quotes. Each of these would split or merge fields if the exporter quoted it wrongly.
    TempDir dir;
    const std::vector<std::string> messages = {
        "plain text", "a, b", "say \"hi\", then", "two\nlines", "cr\r\nlf", ",", "\"\""};
    TQVReportExportCSV csv;
    ASSERT_TRUE(csv.OpenReportExport(kValidated, dir.File("r.csv")));
    for (const std::string& m : messages) ASSERT_TRUE(csv.AddReport(8, 2, m, 3));
    ASSERT_TRUE(csv.CloseReportExport());
    const auto rows = ReadCsvWithPython(dir.File("r.csv"));
    if (!rows) GTEST_SKIP() << "python3 not installed: rows not read back";
    // One header row comes before the message rows, so row i + 1 holds message i.
    ASSERT_EQ(rows->size(), messages.size() + 1);
    for (size_t i = 0; i < messages.size(); ++i) {
        const auto& row = (*rows)[i + 1];
        ASSERT_EQ(row.size(), 5u) << messages[i];
        EXPECT_EQ(row[0], std::to_string(i + 1));
        EXPECT_EQ(row[4], messages[i]);
    }
    const auto bytes = ReadWholeFile(dir.File("r.csv"));
    const std::string file(bytes.begin(), bytes.end());
    // The search is framed by CRLFs on both sides, so it also shows that the header line ended in
    // CRLF and that the unquoted row is whole.
    EXPECT_NE(file.find("\r\n1,Tavrin,3,Warning,plain text\r\n"), std::string::npos);
}

TEST(ReportExport, TxtGolden) {
    TempDir dir;
    TQVReportExportTXT txt;
    // The banner opens and closes with a line of 54 slashes. Between them, the table header is
    // padded to the same width as the short third message, which is filled with blanks. Longer
    // messages run on without padding.
    const std::string slashes(54, '/');
    EXPECT_EQ(
        Write(txt, dir.File("r.txt")),
        Lines({slashes, "//        Media Validation Report                   //",
               "//        Corvane Media Solutions                   //",
               "//        Tessaly transport stream tools            //", slashes, "",
               "FileName: " + kValidated, "", "Validation Report", "",
               "#    |Module                        |Stream|Type      |Message                   "
               "                        ",
               std::string(104, '-'),
               "1    |Tavrin                        |      |Info      |[201] MPEG-2 Transport "
               "Stream packet size = 188 bytes.",
               "2    |Tavrin                        |      |Warning   |[306] Packet Offset: "
               "0x0000000000000758 Invalid packet PID - 0x000A.",
               "3    |Tavrin                        |0     |Error     |[302] a, b <c> & d        "
               "                        "}));
}

// The expected HTML is kept as a file in the source tree and compared byte for byte. An empty or
// missing file stops the test rather than passing it against empty output.
TEST(ReportExport, HtmlGolden) {
    TempDir dir;
    TQVReportExportHTML html;
    const std::string text = Write(html, dir.File("r.html"));
    const auto golden =
        ReadWholeFile(std::string(TESSALY_SOURCE_DIR) + "/tests/validation/golden/three-rows.html");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(text, std::string(golden.begin(), golden.end()));
    // Pure ASCII whatever the charset a browser assumes.
    for (unsigned char c : text) ASSERT_LT(c, 0x80);
}

// The existing file must keep its 4 bytes, so a failed open leaves it untouched. Before any
// successful open, AddReport and CloseReportExport each fail and log their own message. A second
// open while one is in progress fails too.
TEST(ReportExport, NeverOverwritesAndChecksItsState) {
    TempDir dir;
    WriteWholeFile(dir.File("old.csv"), {'k', 'e', 'e', 'p'});
    DebugCapture debug;
    TQVReportExportCSV csv;
    EXPECT_FALSE(csv.OpenReportExport(kValidated, dir.File("old.csv")));
    EXPECT_TRUE(debug.Contains(
        "kvz: Error in TQVReportExportCSV.OpenReportExport - CSV file already exists."));
    EXPECT_EQ(ReadWholeFile(dir.File("old.csv")).size(), 4u);
    EXPECT_FALSE(csv.AddReport(8, 1, "x", -1));
    EXPECT_TRUE(debug.Contains("kvz: Error in TQVReportExportCSV.AddReport - report not opened."));
    EXPECT_FALSE(csv.CloseReportExport());
    EXPECT_TRUE(
        debug.Contains("kvz: Error in TQVReportExportCSV.CloseReportExport - report not opened."));
    ASSERT_TRUE(csv.OpenReportExport(kValidated, dir.File("new.csv")));
    EXPECT_FALSE(csv.OpenReportExport(kValidated, dir.File("other.csv")));
    EXPECT_TRUE(debug.Contains(
        "kvz: Error in TQVReportExportCSV.OpenReportExport - report already opened."));
    // A folder that does not exist: the open fails cleanly.
    TQVReportExportXML xml;
    EXPECT_FALSE(xml.OpenReportExport(kValidated, dir.File("none/r.xml")));
}

// Leaving the scope destroys the exporter while its report is still open. The closing root tag
// followed by CRLF shows that the destructor finished the file.
TEST(ReportExport, DestroyClosesAnOpenReport) {
    TempDir dir;
    {
        TQVReportExportXML xml;
        ASSERT_TRUE(xml.OpenReportExport(kValidated, dir.File("r.xml")));
        xml.AddReport(8, 1, "m", -1);
    }
    const auto bytes = ReadWholeFile(dir.File("r.xml"));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("</MEDIA_VALIDATION_REPORT>\r\n"), std::string::npos);
}

// A full disk while a report is written (at its first write, or at the close after a block
// went out): the report says why, and no half-written file stays.
TEST(ReportExport, AFullDiskRemovesThePartialReport) {
    // writes is passed to File::InjectWriteFailure before any row is added. With 0 the failure
    // hits the first write, and with 1 it comes after one block has gone out, which the large row
    // counts are meant to produce. -1 turns the injection off again.
    struct Case {
        const char* name;
        int rows;
        int writes;
    };
    for (const Case c : {Case{"r.html", 6000, 0}, Case{"r.html", 6000, 1}, Case{"r.xml", 6000, 1},
                         Case{"r.csv", 10, 0}, Case{"r.txt", 6000, 0}, Case{"r.txt", 6000, 1},
                         Case{"r.pdf", 40, 0}}) {
        SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(c.writes));
        // MakeReportExport returns null for a format that is not built, which is how the PDF case
        // skips itself.
        std::unique_ptr<TQVReportExport> report = MakeReportExport(ReportFormatForPath(c.name));
        if (!report) continue;  // PDF without the GUI build
        TempDir dir;
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(report->OpenReportExport(kValidated, path));
        File::InjectWriteFailure(c.writes);
        for (int i = 0; i < c.rows; ++i)
            report->AddReport(8, 2,
                              "[306] Packet Offset: 0x0000000000000758 row " + std::to_string(i) +
                                  std::string(60, '.'),
                              -1);
        const bool closed = report->CloseReportExport();
        File::InjectWriteFailure(-1);
        EXPECT_FALSE(closed);
        EXPECT_FALSE(FileExists(path));
        // The error names the path and the system error, and states that the file was removed.
        // Opening again with the same exporter must clear this text, as checked below.
        EXPECT_EQ(
            report->Error(),
            "cannot write '" + path + "': No space left on device; the partial report was removed");
        // The same exporter writes the next report whole.
        ASSERT_TRUE(report->OpenReportExport(kValidated, path));
        EXPECT_TRUE(report->AddReport(8, 1, "m", -1));
        EXPECT_TRUE(report->CloseReportExport());
        EXPECT_TRUE(report->Error().empty());
        EXPECT_TRUE(FileExists(path));
    }
}

TEST(ReportExport, FormatByExtension) {
    struct Case {
        const char* path;
        ReportFormat format;
    };
    // Matching ignores case, and both .htm and .html select HTML. Any other extension, no
    // extension, or an extension that belongs only to a folder in the path falls back to TXT.
    for (const Case c : {Case{"a.csv", ReportFormat::CSV}, Case{"a.XML", ReportFormat::XML},
                         Case{"a.Pdf", ReportFormat::PDF}, Case{"a.HTM", ReportFormat::HTML},
                         Case{"a.html", ReportFormat::HTML}, Case{"a.text", ReportFormat::TXT},
                         Case{"a", ReportFormat::TXT}, Case{"dir.xml/a", ReportFormat::TXT}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReportFormatForPath(c.path), c.format);
    }
}

#ifdef TESSALY_REPORTS_PDF
TEST(ReportExport, PdfHasEveryRowAndPageNumbers) {
    TempDir dir;
    TQVReportExportPDF pdf;
    ASSERT_TRUE(pdf.OpenReportExport(kValidated, dir.File("r.pdf")));
    // The types cycle through 1, 2 and 3, so all three type names appear, and 150 rows are enough
    // to need more than one page.
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(pdf.AddReport(8, 1 + i % 3, "message number " + std::to_string(i + 1), -1));
    ASSERT_TRUE(pdf.CloseReportExport());
    const auto bytes = ReadWholeFile(dir.File("r.pdf"));
    const std::string text(bytes.begin(), bytes.end());
    // rfind with position 0 only looks for the PDF header at offset 0, so the file must start with
    // it.
    ASSERT_EQ(text.rfind("%PDF-", 0), 0u);
    EXPECT_NE(text.find("%%EOF"), std::string::npos);
    if (std::system("command -v pdftotext > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext not installed: rows not read back";
    const std::string out = dir.File("r.txt");
    ASSERT_EQ(std::system(("pdftotext -layout '" + dir.File("r.pdf") + "' '" + out + "'").c_str()),
              0);
    const auto read = ReadWholeFile(out);
    const std::string plain(read.begin(), read.end());
    EXPECT_NE(plain.find("Corvane Media Solutions - Media Validation Report"), std::string::npos);
    EXPECT_NE(plain.find("File : /data/caf\xC3\xA9 & <b>.ts"), std::string::npos);
    for (int i : {1, 75, 150})
        EXPECT_NE(plain.find("message number " + std::to_string(i) + "\n"), std::string::npos) << i;
    EXPECT_NE(plain.find("Warning"), std::string::npos);
    EXPECT_NE(plain.find("Page 1/"), std::string::npos);
    const size_t last = plain.rfind("Page ");
    ASSERT_NE(last, std::string::npos);
    // Only one character after the last page's slash is read, so the total page count is taken as
    // a single digit. It must also appear as "Page N/N" and be greater than 1.
    const std::string total = plain.substr(plain.find('/', last) + 1, 1);
    EXPECT_NE(plain.find("Page " + total + "/" + total), std::string::npos);
    EXPECT_GT(std::stoi(total), 1);
}

// The message column breaks lines at blanks: every word comes back whole, and a word wider than
// the column still comes back complete.
TEST(ReportExport, PdfWrapsMessagesAtBlanks) {
    if (std::system("command -v pdftotext > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext not installed: rows not read back";
    TempDir dir;
    std::string longMessage = "[309] Packet Offset: 0x0000000000000758 PID: 0x0000.";
    for (int i = 0; i < 6; ++i)
        longMessage +=
            " Invalid PAT-section_syntax_indicator (Value = 0x00). Transport error "
            "indicator is set.";
    const std::string longWord(300, 'x');
    TQVReportExportPDF pdf;
    ASSERT_TRUE(pdf.OpenReportExport(kValidated, dir.File("r.pdf")));
    ASSERT_TRUE(pdf.AddReport(8, 2, longMessage, -1));
    ASSERT_TRUE(pdf.AddReport(8, 3, longWord, -1));
    ASSERT_TRUE(pdf.CloseReportExport());
    ASSERT_EQ(
        std::system(("pdftotext '" + dir.File("r.pdf") + "' '" + dir.File("r.txt") + "'").c_str()),
        0);
    const auto read = ReadWholeFile(dir.File("r.txt"));
    std::string plain(read.begin(), read.end());
    // The "ff" ligature of the font comes back as one character.
    for (size_t at; (at = plain.find("\xEF\xAC\x80")) != std::string::npos;)
        plain.replace(at, 3, "ff");
    std::vector<std::string> tokens;
    std::string token;
    size_t letters = 0;
    // The text is split at blanks, newlines and form feeds, with a blank appended so the last
    // token is also flushed. Tokens made only of x are summed into letters, so the 300-character
    // word may be broken across lines as long as none of its characters are lost. An empty token
    // adds 0.
    for (const char c : plain + " ") {
        if (c == ' ' || c == '\n' || c == '\f') {
            if (!token.empty()) tokens.push_back(token);
            if (token.find_first_not_of('x') == std::string::npos) letters += token.size();
            token.clear();
        } else {
            token += c;
        }
    }
    size_t from = 0;
    // Each blank-separated word of longMessage must come back as a whole token, which shows that
    // wrapping only breaks lines at blanks. blank is clamped to the message size so the last word,
    // which has no blank after it, is taken to the end.
    for (size_t blank = 0; from < longMessage.size(); from = blank + 1) {
        blank = std::min(longMessage.find(' ', from), longMessage.size());
        const std::string word = longMessage.substr(from, blank - from);
        EXPECT_NE(std::find(tokens.begin(), tokens.end(), word), tokens.end()) << word;
    }
    EXPECT_EQ(letters, longWord.size());
}
#endif
