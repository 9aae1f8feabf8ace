// Rows of real streams checked against what other tools say about the same packets.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>

#include "browse/PacketBrowser.h"
#include "core/TextFormat.h"
#include "tests/support/StreamFile.h"

namespace {

struct DumpedPacket {
    uint32_t PID = 0, CC = 0, start = 0;
    bool hasPCR = false;
    uint64_t PCR = 0;  // 27 MHz
};

// The packet dump another analyser wrote: "* Packet n" blocks with header fields and PCR.
std::vector<DumpedPacket> ReadPacketDump(const std::string& path) {
    std::ifstream in(path);
    std::vector<DumpedPacket> packets;
    std::string line;
    const std::regex pid(R"(PID: 0x([0-9A-F]+))"), start(R"(unit start: (\d))"),
        cc(R"(continuity counter: (\d+))"), pcr(R"(^\s+PCR: 0x([0-9A-F]+))");
    std::smatch m;
    while (std::getline(in, line)) {
        // Only a line starting with "* Packet" opens a record, and lines before the first record
        // are skipped. Every later line updates the newest record, and a later match overwrites an
        // earlier one.
        if (line.rfind("* Packet", 0) == 0) packets.emplace_back();
        if (packets.empty()) continue;
        DumpedPacket& p = packets.back();
        if (std::regex_search(line, m, pid)) p.PID = std::stoul(m[1], nullptr, 16);
        if (std::regex_search(line, m, start)) p.start = std::stoul(m[1]);
        if (std::regex_search(line, m, cc)) p.CC = std::stoul(m[1]);
        // The pattern needs "PCR:" to be the first text after leading spaces, so a line such as
        // "OPCR: 0x..." does not set hasPCR.
        if (std::regex_search(line, m, pcr)) {
            p.hasPCR = true;
            p.PCR = std::stoull(m[1], nullptr, 16);
        }
    }
    return packets;
}

// Every row of the file, refreshed 100 packets at a time as the list does.
std::vector<TTSPacketInfo> AllRows(const StreamFile& f) {
    auto browser = std::make_unique<TPacketBrowser>();
    browser->Open(f.Stream());
    std::vector<TTSPacketInfo> rows, chunk(kRefreshPackets);
    const int64_t count = f.Count();
    for (int64_t n = 0; n < count; n += kRefreshPackets) {
        int32_t gray = 0;
        const int32_t made =
            browser->RefreshPosition(f.Offset(n), kRefreshPackets, chunk.data(), gray);
        // A refresh that makes no rows fails the test and ends the loop. Inserting with a negative
        // made would start the range before chunk.begin().
        EXPECT_GT(made, 0);
        if (made <= 0) break;
        rows.insert(rows.end(), chunk.begin(), chunk.begin() + made);
    }
    return rows;
}

class RowsAgreeWithPacketDump
    : public ::testing::TestWithParam<std::tuple<const char*, const char*, int>> {};

TEST_P(RowsAgreeWithPacketDump, PIDCounterStartAndPCR) {
    const auto [tsName, dumpName, length] = GetParam();
    TESSALY_FIXTURE(ts, tsName);
    TESSALY_FIXTURE(dumpPath, dumpName);
    const auto dump = ReadPacketDump(dumpPath);
    StreamFile f(ts, length);
    const auto rows = AllRows(f);
    ASSERT_FALSE(dump.empty());
    // The dump may list fewer packets than the file holds, so only the first dump.size() rows are
    // compared.
    ASSERT_GE(rows.size(), dump.size());  // some dumps list only the first packets
    int pcrs = 0;
    RowCells cells;
    for (size_t i = 0; i < dump.size(); ++i) {
        const TTransportStreamProgram& h = rows[i].TransportStreamProgram;
        // Row i must sit at f.Offset(i), the offset StreamFile gives packet i for the length in
        // use.
        EXPECT_EQ(rows[i].Offset, f.Offset(static_cast<int64_t>(i)));
        EXPECT_EQ(h.PID, dump[i].PID) << "packet " << i;
        EXPECT_EQ(h.continuity_counter, dump[i].CC) << "packet " << i;
        EXPECT_EQ(h.payload_unit_start_indicator, dump[i].start) << "packet " << i;
        RowCellTexts(rows[i], cells);
        EXPECT_EQ(!cells[kColPCR].empty(), dump[i].hasPCR) << "packet " << i;
        if (dump[i].hasPCR) {
            ++pcrs;
            const uint64_t base = static_cast<uint64_t>(h.AF.program_clock_reference_base);
            // The 27 MHz PCR is base * 300 + extension. A base of 90000 (1 s) with extension 7
            // gives 27000007.
            EXPECT_EQ(base * 300 + h.AF.program_clock_reference_extension, dump[i].PCR)
                << "packet " << i;
            // The PCR cell shows the base alone as a time: 90000 ticks at 90 kHz reads as 1 s.
            EXPECT_EQ(cells[kColPCR], SecondsToTimeStr(static_cast<double>(base) / 90000.0));
        }
    }
    // Only the fixture whose name contains "049" must carry at least one PCR; the other may carry
    // none.
    if (std::string(tsName).find("049") != std::string::npos) {
        EXPECT_GT(pcrs, 0);
    }
}

// The third value is the packet length that StreamFile is built with, 188 or 204.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RowsAgreeWithPacketDump,
    ::testing::Values(
        std::make_tuple("external/tsduck-test/reference/test-049/test-049.in.ts",
                        "external/tsduck-test/reference/test-049/test-049.tsdump.in.txt", 188),
        std::make_tuple("external/tsduck-test/derived/test-071/test-071.1.ts",
                        "external/tsduck-test/derived/test-071/test-071.1.txt", 204)));

// PES time stamps per stream, as ffprobe lists its packets (90 kHz ticks).
std::map<uint32_t, std::vector<std::pair<int64_t, int64_t>>> FFprobeTimeStamps(
    const std::string& path) {
    std::map<uint32_t, std::vector<std::pair<int64_t, int64_t>>> out;
    std::map<int, uint32_t> pidOfStream;
    // run returns empty text when popen fails, so no streams are found and
    // ASSERT_FALSE(expected.empty()) fails.
    auto run = [](const std::string& command) {
        std::string text;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
            ::pclose(p);
        }
        return text;
    };
    const std::string streams =
        run("ffprobe -v error -show_entries stream=index,id -of csv=p=0 '" + path + "'");
    // streamLine reads "index,0xPID" lines and packetLine reads "stream_index,pts,dts" lines.
    // Lines with a non-numeric stamp do not match packetLine and are dropped.
    const std::regex streamLine(R"((\d+),0x([0-9a-fA-F]+))"),
        packetLine(R"((\d+),(-?\d+),(-?\d+))");
    for (std::sregex_iterator it(streams.begin(), streams.end(), streamLine), end; it != end;
         ++it) {
        pidOfStream[std::stoi((*it)[1])] = std::stoul((*it)[2], nullptr, 16);
    }
    const std::string packets = run(
        "ffprobe -v error -show_entries packet=stream_index,pts,dts -of csv=p=0 '" + path + "'");
    for (std::sregex_iterator it(packets.begin(), packets.end(), packetLine), end; it != end;
         ++it) {
        out[pidOfStream[std::stoi((*it)[1])]].emplace_back(std::stoll((*it)[2]),
                                                           std::stoll((*it)[3]));
    }
    return out;
}

class TimeStampsAgreeWithFFprobe : public ::testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(TimeStampsAgreeWithFFprobe, PTSAndDTSOfEveryPESStart) {
    const auto [name, length] = GetParam();
    TESSALY_FIXTURE(ts, name);
    // The fixture lookup runs first, and the test is skipped only when ffprobe cannot be run.
    if (std::system("ffprobe -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffprobe not installed";
    const auto expected = FFprobeTimeStamps(ts);
    ASSERT_FALSE(expected.empty());
    // 192-byte packets are given 4 junk bytes ahead of each sync byte.
    StreamFile f(ts, length, length == 192 ? 4 : 0);
    std::map<uint32_t, std::vector<std::pair<int64_t, int64_t>>> ours;
    RowCells cells;
    for (const TTSPacketInfo& row : AllRows(f)) {
        RowCellTexts(row, cells);
        int64_t pts = 0;
        // Rows with no PTS, or with an empty PTS cell, are not compared.
        if (!GetPTSTicks(row.PES_packet, pts) || cells[kColPTS].empty()) continue;
        EXPECT_EQ(cells[kColPTS], SecondsToTimeStr(static_cast<double>(pts) / 90000.0));
        // A PES without DTS is compared as if its DTS equalled its PTS.
        int64_t dts = pts;
        double dtsSeconds = 0;
        if (GetDTSSeconds(row.PES_packet, dtsSeconds)) {
            const TPES_packet& p = row.PES_packet;
            // The 33-bit DTS is put together from pieces of 3, 15 and 15 bits; 10 s comes to
            // 900000 ticks.
            dts = int64_t(p.DTS_32_30) << 30 | int64_t(p.DTS_29_15) << 15 | p.DTS_14_0;
            EXPECT_EQ(cells[kColDTS], SecondsToTimeStr(dtsSeconds));
        } else {
            EXPECT_TRUE(cells[kColDTS].empty());
        }
        ours[row.TransportStreamProgram.PID].emplace_back(pts, dts);
    }
    // ffprobe lists one packet per PES of the video, but splits audio PES packets into their
    // frames with interpolated stamps: ours must appear among its in order.
    for (const auto& [pid, stamps] : expected) {
        const auto& mine = ours[pid];
        ASSERT_FALSE(mine.empty()) << "PID " << pid;
        // The check walks ffprobe's list and moves `at` forward on each match, so at ==
        // mine.size() means all our stamps appear in that order. Ours {A, C} against ffprobe's {A,
        // B, C} ends with at = 2.
        size_t at = 0;
        for (const auto& stamp : stamps) {
            if (at < mine.size() && mine[at] == stamp) ++at;
        }
        EXPECT_EQ(at, mine.size()) << "PID " << pid << ": stamp " << at << " not listed by ffprobe";
        // When both lists have the same length, they must match exactly.
        if (stamps.size() == mine.size()) {
            EXPECT_EQ(mine, stamps) << "PID " << pid;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TimeStampsAgreeWithFFprobe,
                         ::testing::Values(std::make_pair("generated/g01_h264_aac_spts.ts", 188),
                                           std::make_pair("generated/g03_h264_ac3_m2ts.m2ts",
                                                          192)));

}  // namespace
