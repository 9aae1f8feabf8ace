// The service information parsers on real captures: values pinned by hand decode of the bytes,
// and the time tables of the MJD-wrap streams against their reference listings.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/TextFormat.h"
#include "psi/EIT.h"
#include "psi/NIT.h"
#include "psi/SDT.h"
#include "psi/TDT.h"
#include "psi/TOT.h"
#include "tests/psi/SITestSupport.h"

namespace {

// Parses the packet at `index` of the stream.
template <class Parser>
void ParseAt(Parser& parser, const StreamFile& file, int64_t index) {
    // Copies the packet out of the file. Passing the stream and the packet's offset lets the
    // parser read on into later packets, as the SDT at packet 18 does over three.
    const std::vector<uint8_t> packet = file.Packet(index);
    ASSERT_EQ(parser.ParseData(packet.data(), 188, file.Stream(), file.Offset(index)), S_OK);
}

// Checks the values of test-018 field by field: the NIT at packet 5, the SDT at 18, the TDT at 12
// and the TOT at 13.
TEST(SIRealStreams, Test018NetworkAndServicesByHandDecode) {
    TESSALY_FIXTURE(path, "external/tsduck-test/input/test-018.ts");
    const StreamFile file(path, 188);
    TMPEGTSNITPacketParserEx nit;
    ParseAt(nit, file, 5);
    const auto& n = nit.Fnetwork_information_section_class;
    EXPECT_EQ(n.table_id, 0x40u);
    EXPECT_EQ(n.network_or_bouquet_id, 0x0110u);
    EXPECT_EQ(n.version_number, 1u);
    EXPECT_EQ(n.descriptors_length, 10u);
    EXPECT_EQ(n.DVBdescriptors.GetDescriptorsType(0), 0x40);
    ASSERT_EQ(n.FTransport_streamCount, 1);
    EXPECT_EQ(n.FTransport_stream[0].transport_stream_id, 0x1770u);
    EXPECT_EQ(n.FTransport_stream[0].original_network_id, 0x0110u);
    EXPECT_EQ(n.FTransport_stream[0].transport_descriptors_length, 13u);
    EXPECT_EQ(n.FTransport_stream[0].DVBdescriptors.GetDescriptorsType(0), 0x43);
    EXPECT_EQ(n.CRC_32, 0xAFC41E96u);

    // The SDT runs over three packets.
    TMPEGTSSDTPacketParserEx sdt;
    ParseAt(sdt, file, 18);
    const auto& s = sdt.Fservice_description_section_class;
    EXPECT_EQ(s.section_length, 493u);
    EXPECT_EQ(s.transport_stream_id, 0x1770u);
    EXPECT_EQ(s.version_number, 3u);
    EXPECT_EQ(s.original_network_id, 0x0110u);
    // Service ids in loop order; the loop below checks each index against this list.
    const std::vector<uint32_t> ids{0x1, 0x2,  0x3,  0x4,  0x6,  0x7,  0x8,  0x9,  0xA,   0xC,
                                    0xD, 0x47, 0x48, 0x65, 0x66, 0x67, 0x68, 0x69, 0x325, 0x383};
    ASSERT_EQ(s.FSDT_serviceCount, 20);
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto& e = s.FSDT_service[i];
        EXPECT_EQ(e.service_id, ids[i]) << i;
        EXPECT_EQ(e.running_status, 4u) << i;
        // Services at index 6 and 13 to 19 are free; all others carry free_CA_mode 1.
        EXPECT_EQ(e.free_CA_mode, i == 6 || i >= 13 ? 0u : 1u) << i;
        EXPECT_EQ(e.DVBdescriptors.GetDescriptorsType(0), 0x48) << i;
    }
    EXPECT_EQ(s.FSDT_service[0].EIT_present_following_flag, 1u);
    EXPECT_EQ(s.CRC_32, 0x806B1866u);

    TMPEGTSTDTPacketParserEx tdt;
    ParseAt(tdt, file, 12);
    // The tree shows the 40-bit UTC_time raw and as a date: 0xE332 is MJD 58162, 13 February 2018,
    // followed by the BCD clock 12:35:05.
    EXPECT_NE(TreeText(tdt).find("UTC_time                             : 0xE332123505 "
                                 "[13.2.2018 12:35:05] (40 bits)"),
              std::string::npos);
    TMPEGTSTOTPacketParserEx tot;
    ParseAt(tot, file, 13);
    const std::string tree = TreeText(tot);
    EXPECT_NE(tree.find("[13.2.2018 12:35:05]"), std::string::npos);
    EXPECT_NE(tree.find("descriptors_loop_length              : 15 (12 bits)\n"
                        "    descriptors\n"),
              std::string::npos);
    // The tree prints CRC_32 in decimal.
    EXPECT_NE(tree.find("CRC_32                               : 3804366335 (32 bits)"),
              std::string::npos);
}

TEST(SIRealStreams, CapturedTablesByHandDecode) {
    TESSALY_FIXTURE(eitPath, "external/phpbg-dvbpsi/16_mpegts_eit_packets.ts");
    {
        // An EIT schedule section of 2700 bytes gathered from fifteen packets.
        const StreamFile file(eitPath, 188);
        TMPEGTSEITPacketParserEx eit;
        // One call at the first packet gathers the whole 2700-byte section from the fifteen
        // packets that carry it.
        ParseAt(eit, file, 0);
        const auto& e = eit.Fevent_information_section_class;
        EXPECT_EQ(e.table_id, 0x50u);
        EXPECT_EQ(e.section_length, 2700u);
        EXPECT_EQ(e.service_id, 0x0104u);
        EXPECT_EQ(e.version_number, 31u);
        EXPECT_EQ(e.section_number, 0x10u);
        EXPECT_EQ(e.last_section_number, 0x78u);
        EXPECT_EQ(e.transport_stream_id, 0x0001u);
        EXPECT_EQ(e.original_network_id, 0x20FAu);
        EXPECT_EQ(e.segment_last_section_number, 0x10u);
        EXPECT_EQ(e.last_table_id, 0x50u);
        ASSERT_EQ(e.FEIT_eventCount, 9);
        EXPECT_EQ(e.FEIT_event[0].event_id, 75u);
        EXPECT_EQ(e.FEIT_event[0].start_time, 0xE389060100u);
        // Duration is BCD hours, minutes and seconds: 0x000400 reads 00:04:00, and the tree prints
        // it as 1024 in decimal.
        EXPECT_EQ(e.FEIT_event[0].duration, 0x000400u);
        EXPECT_EQ(e.FEIT_event[0].descriptors_loop_length, 221u);
        EXPECT_EQ(e.FEIT_event[8].event_id, 83u);
        EXPECT_EQ(e.FEIT_event[8].start_time, 0xE389084000u);
        EXPECT_EQ(e.CRC_32, 0x9EE703ECu);
        EXPECT_NE(TreeText(eit).find("start_time                           : 0xE389060100 "
                                     "[11.5.2018 06:01:00] (40 bits)\n"
                                     "        duration                             : 1024 "
                                     "[00:04:00] (24 bits)\n"),
                  std::string::npos);
        // The last packet starts a section that the end of the file cuts.
        ParseAt(eit, file, 15);
        // Reusing the parser at packet 15, the last of the file, leaves it Truncated, because no
        // further packets complete the section it starts.
        EXPECT_EQ(eit.State(), TSectionParser::SectionState::Truncated);
        EXPECT_NE(TreeText(eit).find("(section truncated: "), std::string::npos);
    }
    TESSALY_FIXTURE(nitPath, "external/phpbg-dvbpsi/8_mpegts_nit_packets.ts");
    {
        // 632 bytes over four packets; the second copy restarts its counter at 0.
        const StreamFile file(nitPath, 188);
        // Packets 0 and 4 each start a copy of the same section; the second copy's counter
        // restarting at 0 must not stop it from being gathered.
        for (const int64_t start : {0, 4}) {
            TMPEGTSNITPacketParserEx nit;
            ParseAt(nit, file, start);
            const auto& n = nit.Fnetwork_information_section_class;
            EXPECT_EQ(n.network_or_bouquet_id, 0x20FAu);
            EXPECT_EQ(n.version_number, 30u);
            EXPECT_EQ(n.descriptors_length, 3u);
            // 616 is the seven entries' six fixed bytes each, 42 in all, plus their descriptor
            // lengths 205+58+65+58+58+72+58 = 574.
            EXPECT_EQ(n.transport_stream_loop_length, 616u);
            ASSERT_EQ(n.FTransport_streamCount, 7);
            const uint32_t tsids[] = {1, 2, 3, 4, 6, 8, 10};
            const uint32_t lengths[] = {205, 58, 65, 58, 58, 72, 58};
            for (int i = 0; i < 7; ++i) {
                EXPECT_EQ(n.FTransport_stream[i].transport_stream_id, tsids[i]);
                EXPECT_EQ(n.FTransport_stream[i].original_network_id, 0x20FAu);
                EXPECT_EQ(n.FTransport_stream[i].transport_descriptors_length, lengths[i]);
            }
            EXPECT_EQ(n.CRC_32, 0x5D578603u);
        }
    }
    TESSALY_FIXTURE(sdtPath, "external/phpbg-dvbpsi/2_mpegts_sdt_packets.ts");
    {
        const StreamFile file(sdtPath, 188);
        TMPEGTSSDTPacketParserEx sdt;
        ParseAt(sdt, file, 0);
        const auto& s = sdt.Fservice_description_section_class;
        EXPECT_EQ(s.transport_stream_id, 0x0022u);
        EXPECT_EQ(s.version_number, 2u);
        EXPECT_EQ(s.original_network_id, 0xFF00u);
        ASSERT_EQ(s.FSDT_serviceCount, 1);
        EXPECT_EQ(s.FSDT_service[0].service_id, 0x045Bu);
        EXPECT_EQ(s.FSDT_service[0].running_status, 4u);
        EXPECT_EQ(s.FSDT_service[0].descriptors_loop_length, 15u);
        EXPECT_EQ(s.FSDT_service[0].DVBdescriptors.GetDescriptorsType(0), 0x48);
        EXPECT_EQ(s.CRC_32, 0x984FC9CEu);
    }
    TESSALY_FIXTURE(tdtPath, "external/phpbg-dvbpsi/2_mpegts_tdt_packets.ts");
    TESSALY_FIXTURE(totPath, "external/phpbg-dvbpsi/2_mpegts_tot_packets.ts");
    {
        TMPEGTSTDTPacketParserEx tdt;
        ParseAt(tdt, StreamFile(tdtPath, 188), 0);
        EXPECT_NE(TreeText(tdt).find("0xE389190854 [11.5.2018 19:08:54] (40 bits)"),
                  std::string::npos);
        TMPEGTSTOTPacketParserEx tot;
        ParseAt(tot, StreamFile(totPath, 188), 0);
        // The TOT capture carries the same UTC time as the TDT capture.
        EXPECT_EQ(tot.Ftime_offset_section_class.UTC_time, 0xE389190854u);
        EXPECT_EQ(tot.Ftime_offset_section_class.DVBdescriptors.GetDescriptorsType(0), 0x58);
        EXPECT_EQ(tot.Ftime_offset_section_class.CRC_32, 0x620A6978u);
    }
}

// "2030/04/30 23:59:00" as the 40-bit field carries it: the 16-bit MJD (taken modulo 2^16,
// which is how dates after April 2038 are sent) and six BCD digits.
uint64_t ReferenceTimeBits(const std::string& text) {
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &y, &m, &d, &hh, &mm, &ss);
    // Days from 1970-01-01 of a proleptic Gregorian date.
    y -= m <= 2;
    // January and February are counted into the year before, so each year runs March to February
    // and the leap day falls at its end. era is the 400-year cycle, rounded down for negative
    // years.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Day of year from March 1: March is month 0, and (153*m+2)/5 gives the days before each month
    // of the repeating 31/30 pattern.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 days make one 400-year cycle, and 719468 moves day 0 from 0000-03-01 to 1970-01-01.
    // For 1970/01/01 this gives era 4, yoe 369, doy 306, doe 135080 and days 0.
    const int64_t days = int64_t{era} * 146097 + doe - 719468;
    // 40587 is the MJD of 1970-01-01; the mask keeps 16 bits, so later dates wrap to small values.
    const uint64_t mjd = static_cast<uint64_t>(days + 40587) & 0xFFFF;
    // Two decimal digits become two BCD nibbles: 59 becomes 0x59.
    auto bcd = [](int v) { return static_cast<uint64_t>((v / 10) << 4 | (v % 10)); };
    // MJD fills bits 39 to 24 above hh, mm and ss, so 1970/01/01 00:00:00 gives 0x9E8B000000.
    return mjd << 24 | bcd(hh) << 16 | bcd(mm) << 8 | bcd(ss);
}

// The same listing time as the tree writes it: "30.4.2030 23:59:00".
std::string ReferenceTimeText(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char clock[16] = {};
    // %15s stops at the first space and fits the 16-byte buffer, so the clock text is kept as
    // written. to_string drops leading zeros of day and month, which turns 04 into 4.
    std::sscanf(text.c_str(), "%d/%d/%d %15s", &y, &m, &d, clock);
    return std::to_string(d) + "." + std::to_string(m) + "." + std::to_string(y) + " " + clock;
}

TEST(SIRealStreams, MJDWrapStreamsCarryTheReferenceTimes) {
    // Six captures, test-182.1 to test-182.6, each with a listing whose UTC time lines give the
    // expected times in order.
    for (int n = 1; n <= 6; ++n) {
        const std::string name = "test-182." + std::to_string(n);
        TESSALY_FIXTURE(path, "external/tsduck-test/input/" + name + ".ts");
        TESSALY_FIXTURE(listing, "external/tsduck-test/reference/test-182/" + name + ".txt");
        std::vector<uint64_t> expected;
        std::vector<std::string> expectedText;
        std::ifstream in(listing);
        static const std::regex utc(R"(UTC time: (\S+ \S+))");
        std::smatch m;
        for (std::string line; std::getline(in, line);) {
            // Only lines carrying a UTC time count; both the bit form and the tree form are kept
            // for each one.
            if (!std::regex_search(line, m, utc)) continue;
            expected.push_back(ReferenceTimeBits(m[1]));
            expectedText.push_back(ReferenceTimeText(m[1]));
        }
        // Every section of PID 20 in turn: a later section in a packet is reached by pointing
        // the pointer_field at it.
        const StreamFile file(path, 188);
        std::vector<uint64_t> decoded;
        TMPEGTSTDTPacketParserEx tdt;
        TMPEGTSTOTPacketParserEx tot;
        for (int64_t i = 0; i < file.Count(); ++i) {
            std::vector<uint8_t> packet = file.Packet(i);
            // Only packets with payload_unit_start_indicator set start sections; all others are
            // skipped.
            if ((packet[1] & 0x40) == 0) continue;
            // Starts at the byte named by the pointer_field, which sits after the 4-byte header,
            // and steps by 3 plus the 12-bit section_length to the next section. A 0xFF table id
            // is stuffing and ends the packet's sections, as does having fewer than three bytes
            // left.
            for (int at = 5 + packet[4]; at + 3 <= 188 && packet[at] != 0xFF;
                 at += 3 + ((packet[at + 1] & 0x0F) << 8 | packet[at + 2])) {
                // The walk keeps its own position in at, so rewriting the copy's pointer_field
                // does not disturb the stepping.
                packet[4] = static_cast<uint8_t>(at - 5);
                // Table id 0x70 goes to the TDT parser; every other section in the walk is parsed
                // as a TOT.
                if (packet[at] == 0x70) {
                    ASSERT_EQ(tdt.ParseData(packet.data(), 188, file.Stream(), file.Offset(i)),
                              S_OK);
                    decoded.push_back(tdt.Ftime_date_section.UTC_time);
                } else {
                    ASSERT_EQ(tot.ParseData(packet.data(), 188, file.Stream(), file.Offset(i)),
                              S_OK);
                    EXPECT_EQ(tot.Ftime_offset_section_class.DVBdescriptors.GetDescriptorsType(0),
                              0x58);
                    decoded.push_back(tot.Ftime_offset_section_class.UTC_time);
                }
            }
        }
        // Order matters: the decoded times must match the listing one for one.
        EXPECT_EQ(decoded, expected) << name;
        // And read as the same dates, after the rollover of 2038 too.
        std::vector<std::string> decodedText;
        // The text comparison checks that the wrapped 16-bit MJD still prints as the listing's
        // date.
        for (uint64_t bits : decoded) decodedText.push_back(MJDUTCToStr(bits));
        EXPECT_EQ(decodedText, expectedText) << name;
    }
    // Before the wrap the tree shows the date of the listing.
    TESSALY_FIXTURE(first, "external/tsduck-test/input/test-182.1.ts");
    TMPEGTSTDTPacketParserEx tdt;
    ParseAt(tdt, StreamFile(first, 188), 0);
    // The first packet of test-182.1 carries 30.4.2030 23:59:00, which the tree must print in
    // brackets after the raw value.
    EXPECT_NE(TreeText(tdt).find("[30.4.2030 23:59:00] (40 bits)"), std::string::npos);
}

}  // namespace
