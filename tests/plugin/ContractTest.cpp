// The module loaded by path and driven through the contract only, as a host does.
#include <gtest/gtest.h>

#include "contract/VantorControlInterface.h"
#include "platform/Library.h"
#include "platform/Utf16.h"
#include "platform/Version.h"
#include "tests/plugin/TavrinTestSupport.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

namespace {

// Every test opens the module from ModulePath and resolves GetVantorControl before anything else.
// All later calls go through that entry and the interfaces it hands out.
class ContractTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearVantorSettings();
        // The assertion in SetUp ends the test if the module cannot be opened, and shows the
        // library's own error text.
        ASSERT_TRUE(library_.Open(ModulePath())) << library_.LastError();
        entry_ = reinterpret_cast<GetVantorControlFunction>(library_.Symbol("GetVantorControl"));
        ASSERT_NE(entry_, nullptr);
    }

    // EXPECT rather than ASSERT: on failure the caller receives nullptr and decides.
    IVantorControl* NewControl() {
        IVantorControl* control = nullptr;
        EXPECT_EQ(entry_(&control), S_OK);
        return control;
    }

    // Each returned face holds its own reference, which the caller must release.
    template <class I>
    I* Query(IVantorControl* control, const GUID& iid) {
        void* face = nullptr;
        EXPECT_EQ(control->QueryInterface(iid, &face), S_OK);
        return static_cast<I*>(face);
    }

    // LoadFile takes UTF-16, so the UTF-8 path is converted first.
    static HRESULT LoadFile(IVantorControl* control, const std::string& path) {
        return control->LoadFile(Utf8ToUtf16(path).c_str());
    }

    Library library_;
    GetVantorControlFunction entry_ = nullptr;
};

}  // namespace

TEST_F(ContractTest, EntryRejectsNullAndGivesIndependentObjects) {
    // A null out-pointer must be refused with the all-ones HRESULT.
    EXPECT_EQ(entry_(nullptr), static_cast<HRESULT>(0xFFFFFFFF));
    IVantorControl* first = NewControl();
    IVantorControl* second = NewControl();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    const char16_t* name = nullptr;
    ASSERT_EQ(first->GetModuleName(&name), S_OK);
    EXPECT_EQ(std::u16string(name), u"Tavrin");
    // A count of 0 from each first Release shows that each object held exactly one reference of
    // its own.
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(second->Release(), 0u);
}

TEST_F(ContractTest, QueryInterfaceAnswersEveryFaceOfOneObject) {
    IVantorControl* control = NewControl();
    auto* video = Query<IVantorVideoControl>(control, IID_IVantorVideoControl);
    auto* reportSet = Query<IVantorReportSet>(control, IID_IVantorReportSet);
    auto* reset = Query<IVantorReset>(control, IID_IVantorReset);
    auto* versioned = Query<IVantorModuleVersion>(control, IID_IVantorModuleVersion);
    auto* unknown = Query<IUnknown>(control, IID_IUnknown);
    // IUnknown must come back as the same pointer as the control.
    EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(control));
    // Pre-set to a non-null value to prove that a refused query writes null.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_LT(control->QueryInterface(IID_IVantorReport, &none), 0);
    EXPECT_EQ(none, nullptr);

    // Pre-set to 7 so the test sees the count zeroed even though the call is not implemented.
    uint32_t count = 7;
    EXPECT_EQ(video->GetVideoWindowsCount(&count), E_NOTIMPL);
    EXPECT_EQ(count, 0u);
    IVideoWindow* window = reinterpret_cast<IVideoWindow*>(1);
    EXPECT_EQ(video->GetVideoWindow(0, &window), E_NOTIMPL);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(reset->Reset(), E_NOTIMPL);
    EXPECT_EQ(reportSet->SetVantorReport(nullptr), E_INVALIDARG);
    // The build's version beside the display name, which stays the flag's name.
    const char16_t* version = nullptr;
    ASSERT_EQ(versioned->GetModuleVersion(&version), S_OK);
    EXPECT_EQ(Utf16ToUtf8(version), TessalyVersion());
    EXPECT_EQ(versioned->GetModuleVersion(nullptr), E_INVALIDARG);

    // Each face holds the object: it lives until the last reference goes.
    for (IUnknown* face :
         {static_cast<IUnknown*>(video), static_cast<IUnknown*>(reportSet),
          static_cast<IUnknown*>(reset), static_cast<IUnknown*>(versioned), unknown})
        EXPECT_GT(face->Release(), 0u);
    // Five faces plus the original reference: only this sixth Release reaches zero.
    EXPECT_EQ(control->Release(), 0u);
}

TEST_F(ContractTest, NothingLoadedFailsQuietly) {
    TReportCollector sink;
    IVantorControl* control = NewControl();
    auto* reportSet = Query<IVantorReportSet>(control, IID_IVantorReportSet);
    ASSERT_EQ(reportSet->SetVantorReport(&sink), S_OK);
    reportSet->Release();
    double progress = -1;
    int64_t value = -1;
    EXPECT_EQ(control->GetProgress(&progress), E_FAIL);
    EXPECT_EQ(control->GetMediaDuration(&value), E_FAIL);
    EXPECT_EQ(control->GetMediaPosition(&value), E_FAIL);
    EXPECT_EQ(control->Play(), E_FAIL);
    EXPECT_EQ(control->Stop(), E_FAIL);
    EXPECT_EQ(control->UnloadFile(), E_FAIL);

    TempDir dir;
    // The file holds 5000 'a' bytes and no sync byte, so it cannot be loaded as a stream.
    WriteWholeFile(dir.File("text.ts"), std::vector<uint8_t>(5000, 'a'));
    EXPECT_EQ(LoadFile(control, dir.File("text.ts")), E_FAIL);
    EXPECT_EQ(LoadFile(control, dir.File("missing.ts")), E_FAIL);
    // Failed loads and failed calls send nothing to the sink.
    EXPECT_TRUE(sink.TakeNew().empty());
    // The module holds the sink until it is destroyed, and lets go of it then.
    EXPECT_GT(sink.References(), 0u);
    EXPECT_EQ(control->Release(), 0u);
    EXPECT_EQ(sink.References(), 0u);
}

TEST_F(ContractTest, FullRunLoadPlayProgressStopUnload) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    TReportCollector sink;
    IVantorControl* control = NewControl();
    auto* reportSet = Query<IVantorReportSet>(control, IID_IVantorReportSet);
    ASSERT_EQ(reportSet->SetVantorReport(&sink), S_OK);
    reportSet->Release();

    // A successful load sends exactly the start line (101) and the loading line (102).
    ASSERT_EQ(LoadFile(control, path), S_OK);
    const auto loaded = Parse(sink.TakeNew());
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].check, 101);
    // rfind at position 0 checks only the prefix of the start line.
    EXPECT_EQ(loaded[0].text.rfind("Start validation at ", 0), 0u);
    EXPECT_EQ(loaded[1].check, 102);
    EXPECT_EQ(loaded[1].text, "Loading File: " + path);
    EXPECT_EQ(loaded[1].type, kReportInfo);

    int64_t duration = -1, position = -1;
    EXPECT_EQ(control->GetMediaDuration(&duration), S_OK);
    EXPECT_EQ(control->GetMediaPosition(&position), S_OK);
    EXPECT_EQ(duration, 0);
    EXPECT_EQ(position, 0);

    ASSERT_EQ(control->Play(), S_OK);
    double progress = 0;
    // Play returns before the run ends. Progress is polled with 1 ms sleeps, at most 10000 times,
    // and must stay within 0 to 100.
    for (int i = 0; i < 10000 && progress < 100.0; ++i) {
        ASSERT_EQ(control->GetProgress(&progress), S_OK);
        ASSERT_GE(progress, 0.0);
        ASSERT_LE(progress, 100.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(progress, 100.0);
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_TRUE(HasCheck(Parse(sink.TakeNew()), 201));
    // A second play after the end reads nothing and reports nothing new.
    EXPECT_EQ(control->Play(), S_OK);
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(control->GetProgress(&progress), S_OK);
    EXPECT_EQ(progress, 100.0);
    EXPECT_TRUE(sink.TakeNew().empty());

    // Unloading sends 103 then 108, after which progress fails like before any load.
    ASSERT_EQ(control->UnloadFile(), S_OK);
    const auto unloaded = Parse(sink.TakeNew());
    ASSERT_EQ(unloaded.size(), 2u);
    EXPECT_EQ(unloaded[0].check, 103);
    EXPECT_EQ(unloaded[0].text, "Unloading File.");
    EXPECT_EQ(unloaded[1].check, 108);
    EXPECT_EQ(unloaded[1].text.rfind("Finish validation at ", 0), 0u);
    EXPECT_EQ(control->GetProgress(&progress), E_FAIL);
    EXPECT_EQ(control->Release(), 0u);
}

TEST_F(ContractTest, WithoutSinkLoadSucceedsAndNothingIsSent) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    IVantorControl* control = NewControl();
    // Without a sink, every call still succeeds.
    EXPECT_EQ(LoadFile(control, path), S_OK);
    EXPECT_EQ(control->Play(), S_OK);
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(control->UnloadFile(), S_OK);
    EXPECT_EQ(control->Release(), 0u);
}

TEST_F(ContractTest, NullSinkKeepsTheEarlierOne) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    TReportCollector sink;
    IVantorControl* control = NewControl();
    auto* reportSet = Query<IVantorReportSet>(control, IID_IVantorReportSet);
    ASSERT_EQ(reportSet->SetVantorReport(&sink), S_OK);
    // A null sink is refused, and the earlier sink stays set: the load below still reaches it with
    // both messages.
    EXPECT_EQ(reportSet->SetVantorReport(nullptr), E_INVALIDARG);
    reportSet->Release();
    ASSERT_EQ(LoadFile(control, path), S_OK);
    EXPECT_EQ(Parse(sink.TakeNew()).size(), 2u);
    control->Release();
}

TEST_F(ContractTest, SecondControlObjectRunsIndependently) {
    TESSALY_FIXTURE(g01, "generated/g01_h264_aac_spts.ts");
    TESSALY_FIXTURE(m2ts, "generated/g03_h264_ac3_m2ts.m2ts");
    TReportCollector sinkA, sinkB;
    IVantorControl* a = NewControl();
    IVantorControl* b = NewControl();
    // Each control gets its own sink. The two files differ in packet size, so any shared state
    // would show in the answers.
    for (auto [control, sink] : {std::pair{a, &sinkA}, std::pair{b, &sinkB}}) {
        auto* reportSet = Query<IVantorReportSet>(control, IID_IVantorReportSet);
        ASSERT_EQ(reportSet->SetVantorReport(sink), S_OK);
        reportSet->Release();
    }
    ASSERT_EQ(LoadFile(a, g01), S_OK);
    ASSERT_EQ(LoadFile(b, m2ts), S_OK);
    ASSERT_EQ(a->Play(), S_OK);
    ASSERT_EQ(b->Play(), S_OK);
    for (IVantorControl* c : {a, b}) {
        double progress = 0;
        // Waits until this control reaches 100 or GetProgress fails.
        while (c->GetProgress(&progress) == S_OK && progress < 100.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(c->Stop(), S_OK);
        EXPECT_EQ(c->UnloadFile(), S_OK);
    }
    const auto sizeOf = [](TReportCollector& sink) {
        // at(0) throws if no 201 arrived, which the test framework records as a failure.
        return OfCheck(Parse(sink.TakeNew()), 201).at(0).text;
    };
    EXPECT_EQ(sizeOf(sinkA), "MPEG-2 Transport Stream packet size = 188 bytes.");
    EXPECT_EQ(sizeOf(sinkB), "MPEG-2 Transport Stream packet size = 192 bytes.");
    a->Release();
    b->Release();
}

TEST_F(ContractTest, LibraryUnloadsAfterEveryReferenceIsReleased) {
    TESSALY_FIXTURE(path, "generated/g01_h264_aac_spts.ts");
    // Two full validations in a row must each end with 108, so a second run starts cleanly after
    // the first has ended.
    for (int round = 0; round < 2; ++round) {
        const auto messages = ValidateFile(path);
        EXPECT_TRUE(HasCheck(Parse(messages), 108)) << "round " << round;
    }
}

TEST(ModuleIdentity, NamesFlagsAndSeverities) {
    // Matching trims spaces and ignores case.
    EXPECT_EQ(ModuleNameToFlag("  tAVRIN "), 8);
    EXPECT_EQ(ModuleNameToFlag("Vantor"), 0);
    EXPECT_EQ(ModuleNameToFlag("no such module"), 0);
    EXPECT_EQ(ModuleFlagToName(8), "Tavrin");
    // Flags without a module map to "Unknown"; the file name for flag 0 is empty.
    EXPECT_EQ(ModuleFlagToName(16), "Unknown");
    EXPECT_EQ(ModuleFlagToFileName(8), "Tavrin.qvl");
    EXPECT_EQ(ModuleFlagToFileName(0), "");
    EXPECT_EQ(StreamIDToStr(-1), "");
    EXPECT_EQ(StreamIDToStr(0), "0");
    const char* names[] = {"None", "Info", "Warning", "Error", "Unknown"};
    // Severities 0 to 4 have names; any other value, such as 7, is "Unknown".
    for (int type = 0; type <= 4; ++type) EXPECT_EQ(ReportTypeToStr(type), names[type]);
    EXPECT_EQ(ReportTypeToStr(7), "Unknown");
}
