#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/SectionNavigation.h"
#include "psi/SectionParser.h"
#include "tests/support/StreamFile.h"

namespace {

// Keeps the bytes of whatever section it is given, on any PID.
class RawSectionParser : public TSectionParser {
  public:
    std::vector<uint8_t> section;

  protected:
    const char* ClassName() const override { return "RawSectionParser"; }
    const char* TableName() const override { return "RAW"; }
    bool DecodesPID(uint32_t) const override { return true; }
    void ClearSection() override { section.clear(); }
    void DecodeSection(SectionBytes s) override { section.assign(s.data, s.data + s.size); }
    void DrawSection(FieldTree& tree, FieldTree::Node table) override {
        tree.Add(table, std::to_string(section.size()) + " bytes");
    }
};

// A 435-byte section over three packets of PID 0x40 with a null packet between them; its
// entries agree with what another analyser listed.
TEST(SectionFrame, GathersARealSectionAcrossPackets) {
    TESSALY_FIXTURE(ts, "external/tsduck-test/input/test-127.ts");
    TESSALY_FIXTURE(ref, "external/tsduck-test/reference/test-127/test-127.txt");
    std::ifstream in(ref);
    std::string line;
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    const std::regex entry(R"((Program|NIT):\s+(\d+) \(0x[0-9A-F]+\)\s+PID:\s+(\d+))");
    while (std::getline(in, line) && line.rfind("* DCCSCT", 0) != 0) {
        std::smatch m;
        if (std::regex_search(line, m, entry))
            expected.emplace_back(std::stoul(m[2]), std::stoul(m[3]));
    }
    ASSERT_EQ(expected.size(), 108u);

    StreamFile f(ts, 188);
    const auto packet = f.Packet(1);
    RawSectionParser parser;
    ASSERT_EQ(parser.ParseData(packet.data(), 188, f.Stream(), f.Offset(1)), S_OK);
    ASSERT_EQ(parser.State(), TSectionParser::SectionState::Decoded);
    ASSERT_EQ(parser.section.size(), 435u);
    for (size_t e = 0; e < expected.size(); ++e) {
        const uint8_t* p = &parser.section[3 + 4 * e];
        EXPECT_EQ(std::make_pair(uint32_t(p[0] << 8 | p[1]), uint32_t((p[2] & 0x1F) << 8 | p[3])),
                  expected[e]);
    }
}

// The same packets at 204 and at 188 bytes give the same sections and table_ids (sections
// spanning packets at other lengths are covered by the PAT gather tests).
TEST(SectionFrame, PacketLengthDoesNotChangeWhatIsGathered) {
    TESSALY_FIXTURE(ts204, "external/tsduck-test/derived/test-071/test-071.1.ts");
    TESSALY_FIXTURE(ts188, "external/tsduck-test/derived/test-071/test-071.2.ts");
    StreamFile a(ts204, 204), b(ts188, 188);
    ASSERT_EQ(a.Count(), b.Count());
    TBigPSIParser tables;
    int decoded = 0, classified = 0;
    for (int64_t i = 0; i < a.Count(); ++i) {
        const auto pa = a.Packet(i), pb = b.Packet(i);
        ASSERT_EQ(pa, pb);
        int32_t ta = -1, tb = -1;
        const bool fa = tables.GetTableID(a.Stream(), a.Offset(i), ta);
        const bool fb = tables.GetTableID(b.Stream(), b.Offset(i), tb);
        EXPECT_EQ(fa, fb) << "packet " << i;
        EXPECT_EQ(ta, tb) << "packet " << i;
        classified += fa && !(pa[1] & 0x40);
        if (!(pa[1] & 0x40) || (pa[3] & 0xC0)) continue;  // sections start in clear payload starts
        RawSectionParser ra, rb;
        ra.ParseData(pa.data(), 188, a.Stream(), a.Offset(i));
        rb.ParseData(pb.data(), 188, b.Stream(), b.Offset(i));
        EXPECT_EQ(ra.State(), rb.State()) << "packet " << i;
        EXPECT_EQ(ra.section, rb.section) << "packet " << i;
        decoded += ra.State() == TSectionParser::SectionState::Decoded;
    }
    EXPECT_GT(classified, 0);  // continuation packets found their start
    EXPECT_GT(decoded, 0);
}

}  // namespace
