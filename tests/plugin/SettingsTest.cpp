// The check catalogue, its stored state, the time limits and the settings dialog.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include "platform/Utf16.h"
#include "plugin/ValidationSettings.h"
#include "tests/plugin/TavrinTestSupport.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

namespace {

// The module's own time limits are stored under this group, and each check's Enabled and Type
// values under the subgroup below it, with keys such as 305_Enabled and 305_Type.
const char* kModuleGroup = "Modules/Tavrin";
const char* kChecksGroup = "Modules/Tavrin/ValidationSettings";

// The sync comes first so the read sees what the module has just written; the group is closed
// again so the next caller starts from the root group.
QVariant Stored(const char* group, const QString& key) {
    VantorSettings().sync();
    VantorSettings().beginGroup(group);
    const QVariant value = VantorSettings().value(key);
    VantorSettings().endGroup();
    return value;
}

// Clicks the dialog's button of that caption.
void Press(QWidget* dialog, const std::string& caption) {
    // The match is exact and covers the mnemonic ampersand, so the Export button must be named
    // "E&xport...". Every button with that caption is clicked.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QString::fromStdString(caption)) b->click();
}

// Answers the file dialog that the next step opens with `path`.
void AnswerFileDialog(const QString& path) {
    // A zero-delay timer only fires once an event loop runs, which here is the modal file dialog's
    // own loop opened by the next Press. So this must be queued before that Press, which blocks
    // until the dialog closes. A failed ASSERT only leaves this lambda.
    QTimer::singleShot(0, [path] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        files->selectFile(path);
        QMetaObject::invokeMethod(files, "accept");
    });
}

class SettingsTest : public ::testing::Test {
  protected:
    // Each test starts from an empty store, so the module sees a first run unless the test stores
    // values itself.
    void SetUp() override { ClearVantorSettings(); }

    // A stream with a reserved-PID packet and transport error packets after a corrupt stretch.
    std::string DefectiveStream() {
        // 1880 bytes is ten 188-byte packets, so the 50 zero bytes land between the tenth and
        // eleventh packet and break the packet alignment.
        std::vector<uint8_t> bytes = MakeStream(20);
        bytes.insert(bytes.begin() + 1880, 50, 0x00);
        auto error = Packet(0x100);
        // Setting the top bit of the second header byte raises the transport error indicator on
        // each of the three copies appended next.
        error[1] |= 0x80;
        Append(bytes, error, 3);
        Append(bytes, Packet(0x100), 10);
        WriteWholeFile(dir_.File("defects.ts"), bytes);
        return dir_.File("defects.ts");
    }

    // Opens the module with a sink, runs `steps` on its control and releases it.
    template <class Steps>
    std::vector<Delivered> WithControl(Steps steps) {
        // The sink is declared outside the module's scope, so it outlives the module, and anything
        // reported while the module is released is still collected before TakeNew.
        TReportCollector sink;
        {
            TVantorModule module;
            std::string error;
            // A failed load is reported with its error text, and `steps` is then skipped because
            // no control exists.
            EXPECT_TRUE(module.Load(ModulePath(), &sink, error)) << error;
            if (module.Control()) steps(module.Control());
        }
        return Parse(sink.TakeNew());
    }

    TempDir dir_;
};

}  // namespace

TEST_F(SettingsTest, FirstRunStoresTheDefaults) {
    WithControl([](IVantorControl*) {});
    EXPECT_EQ(Stored(kModuleGroup, "LOAD_FILE_TIMEOUT_MS").toInt(), 15000);
    EXPECT_EQ(Stored(kModuleGroup, "UNLOAD_FILE_TIMEOUT_MS").toInt(), 15000);
    EXPECT_EQ(Stored(kModuleGroup, "PLAY_TIMEOUT_MS").toInt(), 5000);
    EXPECT_EQ(Stored(kModuleGroup, "STOP_TIMEOUT_MS").toInt(), 5000);
    EXPECT_EQ(Stored(kChecksGroup, "305_Enabled").toInt(), 1);
    EXPECT_EQ(Stored(kChecksGroup, "305_Type").toInt(), 2);
    EXPECT_EQ(Stored(kChecksGroup, "101_Type").toInt(), 1);
}

// A write that replaces the file gives it a new inode, and a write in place changes its
// modification time, so both are compared.
TEST_F(SettingsTest, UnchangedSettingsAreNotWrittenAgain) {
    // Every write replaces the file; a run that changes nothing must not touch it, since each
    // write waits for the disk.
    WithControl([](IVantorControl*) {});
    const std::string file = VantorSettings().fileName().toStdString();
    struct stat first {};
    ASSERT_EQ(stat(file.c_str(), &first), 0);
    WithControl([](IVantorControl*) {});
    struct stat second {};
    ASSERT_EQ(stat(file.c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_mtim.tv_sec, first.st_mtim.tv_sec);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
}

// 302_Type 3 makes 302 an Error, 305 is silenced, and 201 stays Info. The non-integer 101_Enabled
// is rewritten as 1, while 306_Type 7, though outside the listed types, is kept as stored.
TEST_F(SettingsTest, StoredStateFiltersAndGradesMessages) {
    StoreSetting(kChecksGroup, "305_Enabled", 0);
    StoreSetting(kChecksGroup, "302_Type", 3);
    StoreSetting(kChecksGroup, "201_Type", 3);         // ignored: its type is fixed
    StoreSetting(kChecksGroup, "306_Type", 7);         // taken as it is
    StoreSetting(kChecksGroup, "101_Enabled", "yes");  // no integer: replaced by the default
    const std::string path = DefectiveStream();
    const auto found = Parse(ValidateFile(path));
    EXPECT_FALSE(HasCheck(found, 305));
    ASSERT_EQ(OfCheck(found, 302).size(), 1u);
    EXPECT_EQ(OfCheck(found, 302)[0].type, kReportError);
    EXPECT_EQ(OfCheck(found, 303)[0].type, kReportWarning);
    EXPECT_EQ(OfCheck(found, 201)[0].type, kReportInfo);
    EXPECT_TRUE(HasCheck(found, 101));
    EXPECT_EQ(Stored(kChecksGroup, "101_Enabled").toInt(), 1);
    EXPECT_EQ(Stored(kChecksGroup, "306_Type").toInt(), 7);
    EXPECT_EQ(Stored(kChecksGroup, "305_Enabled").toInt(), 0);
}

// The first run expects three messages, with the load timeout as the third.
TEST_F(SettingsTest, TimeoutsReportTheirChecks) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    const std::u16string file = Utf8ToUtf16(path);
    // A negative limit has always passed when the first status is read.
    StoreSetting(kModuleGroup, "LOAD_FILE_TIMEOUT_MS", -1);
    auto found =
        WithControl([&](IVantorControl* c) { EXPECT_EQ(c->LoadFile(file.c_str()), E_FAIL); });
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2].check, 104);
    EXPECT_EQ(found[2].text, "Loading timeout.");
    EXPECT_EQ(found[2].type, kReportError);

    // Clearing restores the default load limit, so the load succeeds and only Play, Stop and
    // UnloadFile run out of time.
    ClearVantorSettings();
    StoreSetting(kModuleGroup, "PLAY_TIMEOUT_MS", -1);
    StoreSetting(kModuleGroup, "STOP_TIMEOUT_MS", -1);
    StoreSetting(kModuleGroup, "UNLOAD_FILE_TIMEOUT_MS", -1);
    found = WithControl([&](IVantorControl* c) {
        ASSERT_EQ(c->LoadFile(file.c_str()), S_OK);
        EXPECT_EQ(c->Play(), E_FAIL);
        EXPECT_EQ(c->Stop(), E_FAIL);
        EXPECT_EQ(c->UnloadFile(), E_FAIL);
    });
    // Only module messages, those below 200, are kept, because the stream's validation messages
    // also arrive during Play.
    std::vector<int32_t> checks;
    for (const Delivered& d : found)
        if (d.check < 200) checks.push_back(d.check);
    EXPECT_EQ(checks, (std::vector<int32_t>{101, 102, 106, 107, 103, 105}));
    EXPECT_EQ(OfCheck(found, 106)[0].text, "Play timeout.");
    EXPECT_EQ(OfCheck(found, 107)[0].text, "Stop timeout.");
    EXPECT_EQ(OfCheck(found, 105)[0].text, "Unloading timeout.");
}

// In Report(8, 2, text, 5, -1), 5 is no catalogue ID, so the caller's type 2 passes through. The
// message is prefixed with the ID padded to three digits. The later report for disabled 305 is
// dropped, which leaves one message.
TEST_F(SettingsTest, UnknownCheckKeepsTheCallersSeverity) {
    TReportCollector sink;
    TValidationSettingList list;
    for (const TValidationSetting& s : DefaultValidationSettings()) list.AddItem(s);
    EXPECT_EQ(list.Report(8, 2, u"x", 5, -1), E_FAIL);  // no sink yet
    ASSERT_EQ(list.SetVantorReport(&sink), S_OK);
    EXPECT_EQ(list.Report(8, 2, u"x", 5, -1), S_OK);
    list.GetValidationSettingFromID(305)->Enabled = false;
    EXPECT_EQ(list.Report(8, 2, u"y", 305, -1), S_OK);
    const auto got = sink.TakeNew();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ReportMessage, "[005] x");
    EXPECT_EQ(got[0].ReportType, 2);
    EXPECT_EQ(got[0].StreamID, -1);
    EXPECT_EQ(got[0].Module, 8);
    // The 33 checks, the 34 measurement indicators and their summary.
    ASSERT_EQ(list.ValidationSettingsCount(), 68);
    EXPECT_EQ(list.GetValidationSettingFromID(203)->Description,
              "PAT Table - Transport Stream ID information");
    // The settings are indexed 0 to 67, so index 68 is past the end.
    EXPECT_EQ(list.GetValidationSetting(68), nullptr);
}

TEST_F(SettingsTest, DialogDisableAllThenOkOrCancel) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    // Both buttons go through the same steps from a cleared store, so only the button decides what
    // is kept.
    for (const char* button : {"Cancel", "OK"}) {
        SCOPED_TRACE(button);
        ClearVantorSettings();
        WithControl([&](IVantorControl* c) {
            // The timer is queued before Configure and fires inside the dialog's modal loop.
            // Configure returns S_OK for Cancel and for OK alike.
            QTimer::singleShot(0, [&] {
                QWidget* dialog = QApplication::activeModalWidget();
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->windowTitle(), "Validation Settings");
                Press(dialog, "Disable All");
                Press(dialog, button);
            });
            EXPECT_EQ(c->Configure(0), S_OK);
        });
        // The choice survives the module's release and reaches the next one.
        const auto found = Parse(ValidateFile(path));
        if (std::string(button) == "OK")
            EXPECT_TRUE(found.empty()) << found.size() << " messages, first: " << found[0].text;
        else
            EXPECT_TRUE(HasCheck(found, 201) && HasCheck(found, 101));
    }
}

TEST_F(SettingsTest, DialogTypeChangeShowsAtOnceAndActsAfterOk) {
    const std::string path = DefectiveStream();
    WithControl([&](IVantorControl* c) {
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto* list = dialog->findChild<QTableWidget*>("lvValidationSettings");
            auto* type = dialog->findChild<QComboBox*>("cbReportType");
            ASSERT_TRUE(list && type);
            int row = 0;
            while (row < list->rowCount() && list->item(row, 0)->text() != "302") ++row;
            ASSERT_LT(row, list->rowCount());
            EXPECT_EQ(list->item(0, 0)->text(), "101");
            // Row 0 (check 101) is current when the dialog opens, and its type cannot be changed,
            // so the combo box is disabled.
            EXPECT_FALSE(type->isEnabled());  // 101's type is fixed
            list->setCurrentCell(row, 0);
            EXPECT_TRUE(type->isEnabled());
            EXPECT_EQ(type->currentText(), "Warning");
            // setCurrentIndex does not emit activated, so the signal is emitted by hand to act
            // like a user's choice. Index 2, "Error", is stored as type 3.
            type->setCurrentIndex(2);
            emit type->activated(2);
            EXPECT_EQ(list->item(row, 2)->text(), "Error");
            EXPECT_EQ(list->item(row, 3)->text(), "Yes");
            EXPECT_EQ(list->item(row, 3)->background().color(), QColor(0xCF, 0xFF, 0xCF));
            // A double click toggles the row off, and the row is drawn as disabled.
            emit list->cellDoubleClicked(row + 1, 0);
            EXPECT_EQ(list->item(row + 1, 3)->text(), "No");
            EXPECT_TRUE(list->item(row + 1, 0)->font().italic());
            Press(dialog, "OK");
        });
        EXPECT_EQ(c->Configure(0), S_OK);
    });
    const auto found = Parse(ValidateFile(path));
    ASSERT_EQ(OfCheck(found, 302).size(), 1u);
    EXPECT_EQ(OfCheck(found, 302)[0].type, kReportError);
    EXPECT_FALSE(HasCheck(found, 303));
    EXPECT_EQ(Stored(kChecksGroup, "302_Type").toInt(), 3);
}

// Profile index 1 resets every limit to that profile's defaults: 40 becomes 100, and the edited
// 800 goes back to 500 before 900 is entered.
TEST_F(SettingsTest, DialogMeasurementProfileAndLimitsAreStoredWithTheChecks) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    WithControl([&](IVantorControl* c) {
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto* profile = dialog->findChild<QComboBox*>("cbProfile");
            auto* pcr = dialog->findChild<QSpinBox*>("PCR_Interval_ms");
            auto* accuracy = dialog->findChild<QSpinBox*>("PCR_Accuracy_ns");
            ASSERT_TRUE(profile && pcr && accuracy);
            EXPECT_EQ(profile->currentText(), "DVB");
            EXPECT_EQ(pcr->value(), 40);
            EXPECT_EQ(accuracy->value(), 500);
            accuracy->setValue(800);
            // The profile sets every limit to its own default, the edited one included.
            profile->setCurrentIndex(1);
            emit profile->activated(1);
            EXPECT_EQ(pcr->value(), 100);
            EXPECT_EQ(accuracy->value(), 500);
            accuracy->setValue(900);
            Press(dialog, "OK");
        });
        EXPECT_EQ(c->Configure(0), S_OK);
    });
    EXPECT_EQ(Stored(kChecksGroup, "TR101290_Profile").toInt(), 1);
    EXPECT_EQ(Stored(kChecksGroup, "PCR_Interval_ms").toInt(), 100);
    EXPECT_EQ(Stored(kChecksGroup, "PCR_Accuracy_ns").toInt(), 900);
    EXPECT_EQ(Stored(kChecksGroup, "405_Type").toInt(), kReportError);
    // ffmpeg's 80 ms PCR interval passes the ATSC/ISO limit.
    EXPECT_FALSE(HasCheck(Parse(ValidateFile(path)), 504));
}

// Export writes the dialog's working copy to a settings file; Import reads one back into the
// dialog, where OK or Cancel decides as for any change.
TEST_F(SettingsTest, DialogExportsAndImportsASettingsFile) {
    // The file sits in the test's temporary folder, and the export writes it as JSON.
    const QString file = QString::fromStdString(dir_.File("settings.json"));
    WithControl([&](IVantorControl* c) {
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto* pcr = dialog->findChild<QSpinBox*>("PCR_Interval_ms");
            auto* profile = dialog->findChild<QComboBox*>("cbProfile");
            auto* list = dialog->findChild<QTableWidget*>("lvValidationSettings");
            ASSERT_TRUE(pcr && profile && list);
            pcr->setValue(77);
            // Each file dialog needs its answer queued first, because Press does not return until
            // that dialog is closed.
            AnswerFileDialog(file);
            Press(dialog, "E&xport...");
            // These edits differ from the exported state, so the asserts after Import show that
            // the file's values replaced them in the dialog.
            pcr->setValue(55);
            profile->setCurrentIndex(1);
            emit profile->activated(1);
            AnswerFileDialog(file);
            Press(dialog, "&Import...");
            EXPECT_EQ(pcr->value(), 77);
            EXPECT_EQ(profile->currentText(), "DVB");
            Press(dialog, "Cancel");
        });
        EXPECT_EQ(c->Configure(0), S_OK);
    });
    // The exported file stays on disk after Cancel; only the store is left unchanged.
    const auto bytes = ReadWholeFile(file.toStdString());
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("\"PCR_Interval_ms\": 77"), std::string::npos) << text;
    EXPECT_NE(text.find("\"name\": \"Continuity_count_error\""), std::string::npos);
    // Cancel: nothing stored.
    EXPECT_EQ(Stored(kChecksGroup, "PCR_Interval_ms").toInt(), 40);
}
