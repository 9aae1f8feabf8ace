/*
 * Writes the report as an HTML page: fixed head lines, a line naming the validated file, the table
 * head, one TR line per message and fixed foot lines. Every text cell and the file name pass
 * through HtmlText, which escapes markup characters and turns non-ASCII characters into
 * references. All lines go through WriteLine, so each ends in CR LF and any failure stops the
 * chain.
 */
#include "validation/QVReportExport.h"

// The page names windows-1251 in its head, so every character outside ASCII is written as a
// numeric character reference and the page reads right whatever charset a browser applies.
#include "platform/Utf16.h"

namespace {

// The lines up to the cell that holds the publisher link; WriteLines writes them in order, each as
// its own line.
const char* const kHeadBeforeLink[] = {
    R"(<HTML>)",
    R"(  <HEAD>)",
    R"(    <META Http-Equiv="Content-Type" Content="text/html; charset=windows-1251">)",
    R"(  </HEAD>)",
    R"(  <BODY>)",
    R"(    <TABLE width="100%">)",
    R"(      <TR>)",
    R"(        <TD align="left">)"};
const char* const kPublisherLink =
    R"(          <a href="https://www.corvane-media.example/">Corvane Media Solutions</a>)";
// The style blocks define box-table-a for the message table, plus box-table-b and -c, whose cell
// colours WriteRow applies to single rows by id.
const char* const kHeadAfterLink[] = {
    R"(        </TD>)",
    R"(      </TR>)",
    R"(    </TABLE>)",
    R"(    <style type="text/css">#box-table-a{font-family:"Lucida Sans Unicode", "Lucida Grande", Sans-Serif;font-size:11px;width:90%;text-align:left;border-collapse:collapse;margin:20px;}#box-table-a th{font-size:12px;font-weight:normal;background:#b9c9fe;border-top:4px solid #aabcfe;border-bottom:1px solid #fff;color:#039;padding:8px;}#box-table-a td{background:#e8edff;border-bottom:1px solid #fff;color:#669;border-top:1px solid transparent;padding:8px;}#box-table-a tr:hover td{background:#d0dafd;color:#339;}</style>)",
    R"(    <style type="text/css">#box-table-b{font-family:"Lucida Sans Unicode", "Lucida Grande", Sans-Serif;font-size:11px;text-align:left;border-collapse:collapse;margin:20px;}#box-table-b th{font-size:12px;font-weight:normal;background:#b9c9fe;border-top:4px solid #aabcfe;border-bottom:1px solid #fff;color:#039;padding:8px;}#box-table-b td{background:#ffe8ed;border-bottom:1px solid #fff;color:#669;border-top:1px solid transparent;padding:8px;}#box-table-b tr:hover td{background:#fdd0da;color:#339;}</style>)",
    R"(    <style type="text/css">#box-table-c{font-family:"Lucida Sans Unicode", "Lucida Grande", Sans-Serif;font-size:11px;text-align:left;border-collapse:collapse;margin:20px;}#box-table-c th{font-size:12px;font-weight:normal;background:#b9c9fe;border-top:4px solid #aabcfe;border-bottom:1px solid #fff;color:#039;padding:8px;}#box-table-c td{background:#ffffbd;border-bottom:1px solid #fff;color:#669;border-top:1px solid transparent;padding:8px;}#box-table-c tr:hover td{background:#fdfdad;color:#339;}</style>)",
    R"(    <style type="text/css">.header-color { color: #039;font-family:"Lucida Sans Unicode", "Lucida Grande", Sans-Serif;font-size:24px;padding:16px; }</style>)",
    R"(    <style type="text/css">.footer-color { color: #039;font-family:"Lucida Sans Unicode", "Lucida Grande", Sans-Serif;font-size:14px;padding:16px; }</style>)",
    "",
    R"(    <TABLE width="100%">)",
    R"(      <TR>)",
    R"(        <TD align="center"><span class="header-color" align="center">Media Validation Report</span></TD>)",
    R"(      </TR>)",
    R"(    </TABLE>)",
    R"(    </BR>)"};
// Five column heads, matching the five cells of ReportRowCells; TBODY stays open until the foot.
const char* const kTableHead[] = {R"(    <TABLE id="box-table-a">)",
                                  R"(      <THEAD>)",
                                  R"(        <TR>)",
                                  R"(          <TH SCOPE="col" align="left">#</TH>)",
                                  R"(          <TH SCOPE="col" align="left">Module</TH>)",
                                  R"(          <TH SCOPE="col" align="left">Stream</TH>)",
                                  R"(          <TH SCOPE="col" align="left">Type</TH>)",
                                  R"(          <TH SCOPE="col" align="left">Message</TH>)",
                                  R"(        </TR>)",
                                  R"(      </THEAD>)",
                                  R"(      <TBODY>)"};
// The foot closes the TBODY and table that kTableHead opened.
const char* const kFootBeforePublisher[] = {R"(      </TBODY>)", R"(    </TABLE>)",
                                            R"(    <TABLE width="90%">)", R"(      <TR>)",
                                            R"(        <TD align="center">)"};
const char* const kPublisherSpan =
    R"(          <span class="footer-color">Corvane Media Solutions</span>)";
const char* const kFootAfterPublisher[] = {R"(        </TD>)", R"(      </TR>)", R"(    </TABLE>)",
                                           R"(  </BODY>)", R"(</HTML>)"};

std::string HtmlText(const std::string& text) {
    const std::u16string wide = Utf8ToUtf16(text);
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t c = wide[i];
        // A high surrogate followed by another unit is joined with it into one code point: D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written "&#128512;".
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00u);
        // Only &, < and > are escaped; other ASCII goes through as it is, and anything else
        // becomes a decimal reference, e.g. é (233) as "&#233;".
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c < 0x80)
            out += static_cast<char>(c);
        else
            out += "&#" + std::to_string(c) + ";";
    }
    return out;
}

}  // namespace

bool TQVReportExportHTML::WriteHead(const std::string& FileName) {
    // The && chain stops at the first failed line; WriteLine has already recorded why.
    return WriteLines(kHeadBeforeLink) && WriteLine(kPublisherLink) && WriteLines(kHeadAfterLink) &&
           WriteLine(R"(    <span class="header-color">File: )" + HtmlText(FileName) + "</span>") &&
           WriteLines(kTableHead);
}

bool TQVReportExportHTML::WriteRow(const TReportMessage& Row) {
    // Numbered FReportIndex + 1, since the index counts only rows already written.
    const auto cells = ReportRowCells(FReportIndex + 1, Row);
    // Warnings take the yellow cells of box-table-c, errors the pink ones of box-table-b.
    std::string line = Row.ReportType == 2   ? R"(        <TR id="box-table-c">)"
                       : Row.ReportType == 3 ? R"(        <TR id="box-table-b">)"
                                             : "        <TR>";
    // The number cell is made by std::to_string, so it skips HtmlText.
    line += "<TD>" + cells[0] + "</TD>";
    for (size_t i = 1; i < cells.size(); ++i) line += " <TD>" + HtmlText(cells[i]) + "</TD>";
    return WriteLine(line + "</TR>");
}

bool TQVReportExportHTML::WriteFoot() {
    // Called by End before the file is closed.
    return WriteLines(kFootBeforePublisher) && WriteLine(kPublisherSpan) &&
           WriteLines(kFootAfterPublisher);
}
