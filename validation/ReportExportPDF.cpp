/*
 * Builds the PDF report. Begin creates the destination file at once, WriteRow only stores the
 * rows, and End lays them out on A4 pages with Layout in two passes. The first pass, with no
 * painter, only measures and counts pages. The second paints with that count, so each footer can
 * show "Page n/m". Both passes take the same page breaks because they use the same fonts and
 * metrics, and the pages are painted into memory before the bytes go to the file from offset zero.
 */
#include <QBuffer>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "platform/DebugOut.h"
#include "platform/File.h"
#include "validation/QVReportExport.h"

namespace {

const char* const kTitle = "Corvane Media Solutions - Media Validation Report";
const char* const kWebAddress = "https://www.corvane-media.example/";
const char* const kHeads[5] = {"#", "Module", "Stream", "Type", "Message"};
// Minimum shares of the page width for the number, module, stream and type columns; the message
// column gets what is left.
constexpr double kColumnShares[4] = {0.03, 0.17, 0.07, 0.07};
// Dots per inch for the writer and the page rectangle, so all layout values are device pixels at
// this density.
constexpr int kResolution = 300;

// Paints the whole report, or only measures it when `painter` is null; returns the page count.
class Layout {
  public:
    Layout(QPdfWriter& writer, const QString& fileName, const QString& stamp,
           const std::vector<TReportMessage>& rows)
        : writer_(writer), fileName_(fileName), stamp_(stamp), rows_(rows) {
        // Moved to the origin because the painter's coordinates start at the paint rectangle's
        // corner, inside the margins.
        page_ = writer.pageLayout().paintRectPixels(kResolution);
        page_.moveTo(0, 0);
        base_ = QFont(QStringLiteral("Georgia"));
        base_.setPointSizeF(11);
        small_ = base_;
        small_.setPointSizeF(8);
        bold_ = small_;
        bold_.setBold(true);
        const double line = QFontMetricsF(base_, &writer).height();
        // 1.6 lines of the base font are kept at the top and bottom for the header and footer that
        // StartPage draws.
        bodyTop_ = page_.top() + line * 1.6;
        bodyBottom_ = page_.bottom() - line * 1.6;
        // The narrow columns fit their bold titles, the number column the highest row number and
        // the type column its longest name; the message column takes the rest of the page width.
        const QFontMetricsF smallMetrics(small_, &writer);
        const QFontMetricsF boldMetrics(bold_, &writer);
        // The widest row number is the count itself; an empty report still makes room for "1".
        const double number =
            smallMetrics.horizontalAdvance(QString::number(std::max<size_t>(rows.size(), 1)));
        const double type = std::max(smallMetrics.horizontalAdvance(QStringLiteral("Warning")),
                                     smallMetrics.horizontalAdvance(QStringLiteral("Unknown")));
        double widths[5];
        for (int c = 0; c < 4; ++c)
            widths[c] = std::max(page_.width() * kColumnShares[c],
                                 boldMetrics.horizontalAdvance(QLatin1String(kHeads[c])) + Gap());
        widths[0] = std::max(widths[0], number + Gap());
        widths[3] = std::max(widths[3], type + Gap());
        // On A4 with 15 mm margins the page is about 2126 pixels wide, so unwidened columns take
        // about 64, 361, 149 and 149, and the message about 1403.
        widths[4] = page_.width() - widths[0] - widths[1] - widths[2] - widths[3];
        double x = page_.left();
        for (int c = 0; c < 5; ++c) {
            columns_[c] = QRectF(x, 0, widths[c], 0);
            x += widths[c];
        }
    }

    int Run(QPainter* painter, int pageCount) {
        painter_ = painter;
        pageCount_ = pageCount;
        // Reset on each pass, so the measuring pass's count starts from 1 like the painting one.
        page_number_ = 0;
        StartPage();
        const QFontMetricsF smallMetrics(small_, &writer_);
        y_ += smallMetrics.height() / 2;
        const QRectF fileRect(page_.left(), y_, page_.width(), page_.height());
        const QString fileLine = QStringLiteral("File : ") + fileName_;
        // The file line wraps at any character; its measured height moves y_ the same way in both
        // passes.
        const QRectF used =
            smallMetrics.boundingRect(fileRect, Qt::AlignJustify | Qt::TextWrapAnywhere, fileLine);
        if (painter_) {
            painter_->setFont(small_);
            painter_->drawText(QRectF(fileRect.topLeft(), used.size()),
                               Qt::AlignJustify | Qt::TextWrapAnywhere, fileLine);
        }
        y_ += used.height() + smallMetrics.height();
        ColumnHeads();
        for (size_t i = 0; i < rows_.size(); ++i) {
            const auto cells = ReportRowCells(static_cast<int32_t>(i) + 1, rows_[i]);
            QString texts[5];
            for (int c = 0; c < 5; ++c)
                texts[c] = QString::fromStdString(cells[static_cast<size_t>(c)]);
            const double height = RowHeight(small_, texts);
            // A row that does not fit above the footer area starts a new page, which repeats the
            // column heads.
            if (y_ + height > bodyBottom_) {
                NewPage();
                ColumnHeads();
            }
            DrawRow(small_, texts, height);
        }
        // The pages used; End feeds the measuring pass's result into the painting pass as the
        // total.
        return page_number_;
    }

  private:
    double RowHeight(const QFont& font, const QString (&texts)[5]) const {
        const QFontMetricsF metrics(font, &writer_);
        qsizetype lines = 1;
        for (int c = 0; c < 5; ++c) lines = std::max(lines, WrapCell(metrics, texts[c], c).size());
        // The tallest cell sets the height: a message wrapped to 3 lines gives 3 line spacings
        // plus half a gap, 7.5 pixels.
        return static_cast<double>(lines) * metrics.lineSpacing() + Gap() / 2;
    }

    void DrawRow(const QFont& font, const QString (&texts)[5], double height) {
        if (painter_) {
            painter_->setFont(font);
            const QFontMetricsF metrics(font, &writer_);
            for (int c = 0; c < 5; ++c) {
                double baseline = y_ + metrics.ascent();
                for (const QString& line : WrapCell(metrics, texts[c], c)) {
                    painter_->drawText(QPointF(columns_[c].left(), baseline), line);
                    baseline += metrics.lineSpacing();
                }
            }
        }
        y_ += height;
    }

    // The lines of a cell as wide as its column: lines break at blanks, and inside a word only
    // when that word alone is wider than the column.
    QStringList WrapCell(const QFontMetricsF& metrics, const QString& text, int column) const {
        const double width = columns_[column].width() - Gap();
        QStringList lines;
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            QString line;
            // With room for four characters, "ab cdefgh" gives "ab"; then "cdefgh" is cut to
            // "cdef", and "gh" starts the next line.
            for (QString word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
                if (metrics.horizontalAdvance(joined) <= width) {
                    line = joined;
                    continue;
                }
                if (!line.isEmpty()) lines << line;
                // A single character wider than the column stays whole on its own line; the size
                // check ends the loop.
                while (word.size() > 1 && metrics.horizontalAdvance(word) > width) {
                    qsizetype fits = 1;
                    while (fits < word.size() &&
                           metrics.horizontalAdvance(word.left(fits + 1)) <= width)
                        ++fits;
                    lines << word.left(fits);
                    word = word.mid(fits);
                }
                line = word;
            }
            // Each paragraph yields at least one line, so an empty cell still counts as one line.
            lines << line;
        }
        return lines;
    }

    void ColumnHeads() {
        QString heads[5];
        for (int c = 0; c < 5; ++c) heads[c] = QString::fromLatin1(kHeads[c]);
        DrawRow(bold_, heads, RowHeight(bold_, heads));
        if (painter_) {
            painter_->setPen(QPen(Qt::gray, 2));
            // The rule spans from the left margin to the right edge of the message column.
            painter_->drawLine(QPointF(page_.left(), y_), QPointF(columns_[4].right(), y_));
            painter_->setPen(Qt::black);
        }
        y_ += Gap() / 2;
    }

    // The space between columns, a little over a millimetre.
    double Gap() const { return kResolution / 20.0; }

    void NewPage() {
        // Only the painting pass adds pages to the writer; the measuring pass just counts.
        if (painter_) writer_.newPage();
        StartPage();
    }

    // Header: title at the left, the web address at the right margin, a line under both.
    // Footer: a line, the time stamp at the left and "Page n/m" at the right margin.
    void StartPage() {
        ++page_number_;
        // Done in both passes, so the count and y_ agree between them.
        y_ = bodyTop_;
        if (!painter_) return;
        const double line = QFontMetricsF(base_, &writer_).height();
        const QRectF header(page_.left(), page_.top(), page_.width(), line);
        const QRectF footer(page_.left(), page_.bottom() - line, page_.width(), line);
        QFont address = base_;
        address.setItalic(true);
        address.setUnderline(true);
        painter_->setFont(address);
        painter_->drawText(header, Qt::AlignRight | Qt::AlignVCenter,
                           QString::fromLatin1(kWebAddress));
        painter_->setFont(base_);
        painter_->drawText(header, Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kTitle));
        // The rules sit 4 pixels below the header line and 4 pixels above the footer line.
        painter_->drawLine(QPointF(page_.left(), header.bottom() + 4),
                           QPointF(page_.right(), header.bottom() + 4));
        painter_->drawLine(QPointF(page_.left(), footer.top() - 4),
                           QPointF(page_.right(), footer.top() - 4));
        painter_->drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, stamp_);
        painter_->drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
                           QString::asprintf("Page %d/%d", page_number_, pageCount_));
    }

    QPdfWriter& writer_;
    QString fileName_;
    QString stamp_;
    const std::vector<TReportMessage>& rows_;
    QRectF page_;
    QFont base_, small_, bold_;
    QRectF columns_[5];
    double bodyTop_ = 0, bodyBottom_ = 0, y_ = 0;
    QPainter* painter_ = nullptr;
    int pageCount_ = 0;
    int page_number_ = 0;
};

}  // namespace

// Held from Begin to End: the open destination, the validated file's name, the time stamp taken at
// Begin and a copy of each row.
struct TQVReportExportPDF::Document {
    File file;
    QString fileName;
    QString stamp;
    std::vector<TReportMessage> rows;
};

TQVReportExportPDF::TQVReportExportPDF() : TQVReportExport("TQVReportExportPDF", "PDF") {}

TQVReportExportPDF::~TQVReportExportPDF() {
    CloseIfOpen();
}

bool TQVReportExportPDF::Begin(const std::string& FileName) {
    // Text on a PDF page needs the fonts of a GUI application; without one Qt would abort.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        DebugOut("Error in TQVReportExportPDF.OpenReportExport - no GUI application.");
        // Failing the GUI check sets no reason, so OpenReportExport reports that the file cannot
        // be created.
        return false;
    }
    FDocument = std::make_unique<Document>();
    // Created here or not at all, never overwritten.
    if (!FDocument->file.Open(FDestinationFileName, File::Mode::CreateNew)) {
        WriteFailed("cannot create '" + FDestinationFileName + "': " + FDocument->file.LastError());
        FDocument.reset();
        return false;
    }
    FDocument->fileName = QString::fromStdString(FileName);
    // Taken once at opening, so every page footer shows the same time.
    FDocument->stamp = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
    return true;
}

bool TQVReportExportPDF::WriteRow(const TReportMessage& Row) {
    FDocument->rows.push_back(Row);
    return true;
}

bool TQVReportExportPDF::End() {
    bool ok = false;
    // Painted in memory, then written through the file class like every other output.
    QByteArray bytes;
    {
        // The block ends the painter's work, the writer and the buffer before the bytes are
        // written.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(QString::fromLatin1(kTitle));
        writer.setResolution(kResolution);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        Layout layout(writer, FDocument->fileName, FDocument->stamp, FDocument->rows);
        // The first pass measures and returns the page count that the second pass puts in every
        // footer.
        const int pages = layout.Run(nullptr, 0);
        QPainter painter;
        if (painter.begin(&writer)) {
            layout.Run(&painter, pages);
            // If painting cannot begin or end, ok stays false and nothing is written;
            // CloseReportExport then removes the file with its generic reason.
            ok = painter.end();
        }
    }
    if (ok && !FDocument->file.WriteAt(0, bytes.constData(), static_cast<size_t>(bytes.size()))) {
        WriteFailed("cannot write '" + FDestinationFileName + "': " + FDocument->file.LastError());
        ok = false;
    }
    FDocument.reset();
    return ok;
}

void TQVReportExportPDF::Abandon() {
    if (!FDocument) return;
    // Read before the reset; only a file this exporter opened is removed.
    const bool created = FDocument->file.IsOpen();
    FDocument.reset();
    if (created) std::remove(FDestinationFileName.c_str());
}
