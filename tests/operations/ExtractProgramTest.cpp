/*
 * Runs RunExtractProgram on fixture and generated transport streams, then checks the output packet
 * by packet against reference::ExtractPids, which takes the wanted PIDs from the input. PAT
 * packets are checked on their own, since the tool rebuilds them for the single program, and where
 * ffprobe is installed its view of the result is compared too. ProgramWithOwnPCRPID builds a
 * stream whose clock travels on a PID that no elementary stream uses, and DecodedPCRs reads the
 * PCRs back with the project's parser. Refused runs must leave no file behind and must not touch
 * an existing one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>

#include "core/StreamDetection.h"
#include "core/TSFileStream.h"
#include "core/TransportPacket.h"
#include "operations/ExtractProgram.h"
#include "operations/MPEG_CRC.h"
#include "operations/TSUtils.h"
#include "psi/PAT.h"
#include "tests/operations/ReferenceFilter.h"
#include "tests/support/Fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the command in the shell with stdout sent to a file in dir and stderr dropped. Any nonzero
// exit gives an empty string, which fails the caller's comparison.
std::string Capture(const std::string& command, const TempDir& dir) {
    const std::string out = dir.File("capture.txt");
    if (std::system((command + " >'" + out + "' 2>/dev/null").c_str()) != 0) return {};
    const Bytes bytes = ReadWholeFile(out);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

TEST(ExtractProgram, KeepsOneProgramWithANewPAT) {
    TESSALY_FIXTURE(input, "generated/g06_radio_latm_mp2.ts");
    TempDir dir;
    const std::string out = dir.File("radio.ts");
    // Program 202's PMT (PID 0x1001) follows program 201's in the file.
    const RunResult r = RunExtractProgram(input, 202, out);
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;

    const Bytes in = ReadWholeFile(input);
    const Bytes result = ReadWholeFile(out);
    // Each input PAT is expected to become exactly one rebuilt PAT.
    int inPATs = 0;
    reference::ForEachPacket(in,
                             [&](const uint8_t* p, size_t) { inPATs += reference::Pid(p) == 0; });

    // Every packet of 0x1001 and 0x0101 unchanged, every PAT rebuilt, in file order.
    Bytes kept;
    std::vector<Bytes> pats;
    std::set<int> seen;
    // PAT packets are collected for field checks; all other packets must match the input bytes.
    reference::ForEachPacket(result, [&](const uint8_t* p, size_t n) {
        seen.insert(reference::Pid(p));
        if (reference::Pid(p) == 0)
            pats.emplace_back(p, p + n);
        else
            kept.insert(kept.end(), p, p + n);
    });
    EXPECT_EQ(seen, (std::set<int>{0x0000, 0x0101, 0x1001}));
    // The kept packets must equal the input's packets on those PIDs, byte for byte and in order.
    EXPECT_TRUE(kept == reference::ExtractPids(in, {0x0101, 0x1001}));
    ASSERT_EQ(int(pats.size()), inPATs);
    for (size_t i = 0; i < pats.size(); ++i) {
        const Bytes& p = pats[i];
        // The rebuilt PATs' continuity counters start at 2 and wrap at 16.
        EXPECT_EQ(p[3] & 0x0F, int((i + 2) % 16));
        // With the section at byte 5, bytes 13–14 hold the program number and 15–16 the 13-bit PMT
        // PID of the only entry.
        EXPECT_EQ(p[13] << 8 | p[14], 202);
        EXPECT_EQ((p[15] & 0x1F) << 8 | p[16], 0x1001);
        // A CRC run over the 16-byte section, its own CRC included, leaves 0 when that CRC is
        // right.
        EXPECT_EQ(MPEGCRC32(p.data() + 5, 16), 0u);
    }

    // ffprobe sees exactly one program, with its stream.
    if (std::system("command -v ffprobe >/dev/null 2>&1") == 0) {
        const std::string programs = Capture(
            "ffprobe -v error -show_entries program=program_num,pmt_pid -of default=nw=1 '" + out +
                "'",
            dir);
        // pmt_pid 4097 is 0x1001.
        EXPECT_EQ(programs, "program_num=202\npmt_pid=4097\n");
    }
}

TEST(ExtractProgram, WorksOnM2TSAndTheProjectReadsTheNewPAT) {
    TESSALY_FIXTURE(input, "generated/g03_h264_ac3_m2ts.m2ts");
    TempDir dir;
    const std::string out = dir.File("one.m2ts");
    ASSERT_EQ(RunExtractProgram(input, 1, out).status, RunStatus::Ok);
    const Bytes in = ReadWholeFile(input);
    const Bytes result = ReadWholeFile(out);

    Bytes kept;
    reference::ForEachPacket(result, [&](const uint8_t* p, size_t n) {
        if (reference::Pid(p) != 0) kept.insert(kept.end(), p, p + n);
    });
    // 0x0100 is the PMT PID that the rebuilt PAT is expected to name.
    EXPECT_TRUE(kept == reference::ExtractPids(in, {0x0100, 0x1011, 0x1100}));

    int32_t length = 0, junk = 0;
    // IsTS reports the packet length (192 here) and the bytes before the first packet, and the PAT
    // is parsed from that offset.
    ASSERT_TRUE(IsTS(out, length, junk));
    EXPECT_EQ(length, 192);
    File file;
    ASSERT_TRUE(file.Open(out, File::Mode::Read));
    const TSFileStream stream = MakeTSFileStream(file, length, junk);
    TMPEGTSPATPacketParserEx pat;
    ASSERT_EQ(pat.ParseData(result.data() + junk, length, stream, junk), S_OK);
    ASSERT_EQ(pat.State(), TSectionParser::SectionState::Decoded);
    EXPECT_EQ(pat.FProgramAssociationTable.program_count, 1);
    EXPECT_EQ(pat.FProgramAssociationTable.program_number[0], 1u);
    EXPECT_EQ(pat.FProgramAssociationTable.PID[0], 0x0100u);

    if (std::system("command -v ffprobe >/dev/null 2>&1") == 0) {
        const std::string programs = Capture(
            "ffprobe -v error -show_entries program=program_num -of default=nw=1 '" + out + "'",
            dir);
        EXPECT_EQ(programs, "program_num=1\n");
    }
}

TEST(ExtractProgram, UnknownProgramLeavesNoFile) {
    TESSALY_FIXTURE(input, "generated/g06_radio_latm_mp2.ts");
    TempDir dir;
    const std::string out = dir.File("none.ts");
    RunResult r = RunExtractProgram(input, 7, out);
    EXPECT_EQ(r.status, RunStatus::BadInput);
    EXPECT_EQ(r.message, "PMT not found.");
    EXPECT_FALSE(FileExists(out));
    // The search for a missing program reads the whole file; it stops on cancel.
    std::atomic<bool> cancel{true};
    RunOptions cancelled;
    cancelled.cancel = &cancel;
    EXPECT_EQ(RunExtractProgram(input, 7, out, cancelled).status, RunStatus::Cancelled);
    EXPECT_FALSE(FileExists(out));
    // Program numbers must lie in 1..65535, so both 0 and 65536 are refused.
    r = RunExtractProgram(input, 0, out);
    EXPECT_EQ(r.message, "0 is out of range.");
    r = RunExtractProgram(input, 65536, out);
    EXPECT_EQ(r.status, RunStatus::BadInput);
    // A refused run never touches an existing file, even with --force.
    WriteWholeFile(out, {9, 9});
    RunOptions force;
    force.overwrite = true;
    EXPECT_EQ(RunExtractProgram(input, 7, out, force).status, RunStatus::BadInput);
    EXPECT_EQ(ReadWholeFile(out), (Bytes{9, 9}));
}

namespace {

// Builds the packet and copies its bytes, so the result outlives builder.
Bytes BuiltPacket(Ttransport_packet_class& builder) {
    EXPECT_TRUE(builder.BuildPacket());
    const uint8_t* data = nullptr;
    int32_t size = 0;
    builder.GetData(data, size);
    return {data, data + size};
}

// The counter is masked to 4 bits, so callers may pass a running count.
void FillHeader(Ttransport_packet& t, uint16_t PID, bool start, uint8_t control, uint8_t cc) {
    t.sync_byte = 0x47;
    t.PID = PID;
    t.payload_unit_start_indicator = start ? 1 : 0;
    t.adaptation_field_control = control;
    t.continuity_counter = cc & 0x0F;
}

// A program whose clock has a PID of its own: PAT (program 1 on PMT 0x1000), a PMT naming PCR
// PID 0x0200 and one video stream on 0x0100, video PES packets, and on 0x0200 packets that
// carry nothing but an adaptation field with a PCR.
Bytes ProgramWithOwnPCRPID(std::vector<int64_t>& PCRs) {
    Bytes stream;
    const auto append = [&](const Bytes& packet) {
        stream.insert(stream.end(), packet.begin(), packet.end());
    };
    // Each of the 12 rounds writes 6 packets: PAT, PMT, one PCR-only packet and 3 video packets.
    for (int i = 0; i < 12; ++i) {
        Tprogram_association_section_class pat(1);
        FillHeader(*pat.transport_packet(), 0, true, 1, static_cast<uint8_t>(i));
        Tprogram_association_section& s = *pat.program_association_section();
        s.section_syntax_indicator = 1;
        s.transport_stream_id = 9;
        s.current_next_indicator = 1;
        s.programs_count = 1;
        s.program_number[0] = 1;
        s.PID[0] = 0x1000;
        append(BuiltPacket(pat));

        Tpsi_transport_packet_class pmt(1);
        FillHeader(*pmt.transport_packet(), 0x1000, true, 1, static_cast<uint8_t>(i));
        Bytes packet = BuiltPacket(pmt);
        // The section is copied in at byte 5, after the 4-byte header and one more byte, and its
        // CRC-32 is written big-endian right after its 17 bytes.
        const Bytes section = {0x02, 0xB0, 18,   0x00, 0x01, 0xC1, 0x00, 0x00, 0xE2,
                               0x00, 0xF0, 0x00, 0x1B, 0xE1, 0x00, 0xF0, 0x00};
        std::copy(section.begin(), section.end(), packet.begin() + 5);
        const uint32_t crc = MPEGCRC32(section.data(), static_cast<int32_t>(section.size()));
        for (int b = 0; b < 4; ++b)
            packet[5 + section.size() + size_t(b)] = static_cast<uint8_t>(crc >> (24 - 8 * b));
        append(packet);

        Ttransport_packet_class clock(1);
        Ttransport_packet& c = *clock.transport_packet();
        // Adaptation-only packets (control 2) carry no payload, so their counter stays 0 without
        // breaking continuity.
        FillHeader(c, 0x0200, false, 2, 0);
        // 4 header bytes + 1 length byte + 183 = 188, so the adaptation field fills the packet.
        c.adaptation_field.adaptation_field_length = 183;
        c.adaptation_field.PCR_flag = 1;
        // The PCR base counts 90 kHz ticks: it starts at 1 s and steps 3600 ticks (40 ms) per
        // round.
        c.adaptation_field.program_clock_reference_base = 90000 + 3600 * i;
        PCRs.push_back(c.adaptation_field.program_clock_reference_base);
        append(BuiltPacket(clock));

        for (int v = 0; v < 3; ++v) {
            Ttransport_packet_class video(1);
            // Only the first of the three starts a PES. The counter 3i + v, masked, runs on
            // unbroken across rounds.
            FillHeader(*video.transport_packet(), 0x0100, v == 0, 1,
                       static_cast<uint8_t>(3 * i + v));
            Bytes payload = BuiltPacket(video);
            if (v == 0) {
                // PES header with a PTS, then an access unit delimiter.
                const int64_t pts = 99000 + 3600 * i;
                // The 33-bit PTS is split 3, 15 and 15 bits over five bytes, each part followed by
                // a marker bit 1.
                const Bytes pes = {0x00,
                                   0x00,
                                   0x01,
                                   0xE0,
                                   0x00,
                                   0x00,
                                   0x80,
                                   0x80,
                                   0x05,
                                   uint8_t(0x21 | ((pts >> 29) & 0x0E)),
                                   uint8_t(pts >> 22),
                                   uint8_t(((pts >> 14) & 0xFE) | 1),
                                   uint8_t(pts >> 7),
                                   uint8_t(((pts << 1) & 0xFE) | 1),
                                   0x00,
                                   0x00,
                                   0x00,
                                   0x01,
                                   0x09,
                                   0xF0};
                // Control 1 means no adaptation field, so the payload and the PES header start at
                // byte 4.
                std::copy(pes.begin(), pes.end(), payload.begin() + 4);
            }
            append(payload);
        }
    }
    return stream;
}

// The PCR bases carried on `PID`, read back with the project's packet decoder.
std::vector<int64_t> DecodedPCRs(const Bytes& Stream, uint32_t PID) {
    std::vector<int64_t> pcrs;
    TMPEGTSBasePacketParser parser;
    reference::ForEachPacket(Stream, [&](const uint8_t* p, size_t n) {
        // Packets the parser rejects are skipped.
        if (parser.ParseData(p, static_cast<int32_t>(n)) != S_OK) return;
        const TTransportStreamProgram& t = parser.TransportStreamProgram();
        // A PCR counts only when bit 2 of the control shows an adaptation field and that field
        // sets PCR_flag.
        if (t.PID == PID && (t.adaptation_field_control & 2) && t.AF.PCR_flag)
            pcrs.push_back(t.AF.program_clock_reference_base);
    });
    return pcrs;
}

}  // namespace

TEST(ExtractProgram, KeepsAPCRPIDThatNoStreamOfTheProgramCarries) {
    std::vector<int64_t> pcrs;
    const Bytes in = ProgramWithOwnPCRPID(pcrs);
    TempDir dir;
    const std::string input = dir.File("clock.ts");
    const std::string out = dir.File("program.ts");
    WriteWholeFile(input, in);
    const RunResult r = RunExtractProgram(input, 1, out);
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;

    const Bytes result = ReadWholeFile(out);
    Bytes kept;
    reference::ForEachPacket(result, [&](const uint8_t* p, size_t n) {
        if (reference::Pid(p) != 0) kept.insert(kept.end(), p, p + n);
    });
    // 0x0200 carries only PCRs, yet it must be kept with the PMT on 0x1000 and the video on
    // 0x0100.
    EXPECT_TRUE(kept == reference::ExtractPids(in, {0x0100, 0x0200, 0x1000}));
    // The PCR values pass through unchanged and in order.
    EXPECT_EQ(DecodedPCRs(result, 0x0200), pcrs);

    if (std::system("command -v ffprobe >/dev/null 2>&1") == 0) {
        const std::string program = Capture(
            "ffprobe -v error -show_entries program=pcr_pid -of default=nw=1 '" + out + "'", dir);
        // 512 is 0x0200.
        EXPECT_EQ(program, "pcr_pid=512\n");
        // The raw packet reader times every packet from the PCRs; it finds no clock (and fails)
        // in a stream without two of them.
        const std::string timed = Capture(
            "ffprobe -v error -f mpegtsraw -compute_pcr 1 -show_entries packet=pts -of csv=p=0 '" +
                out + "'",
            dir);
        // One line per 188-byte packet means every packet got a time.
        EXPECT_EQ(std::count(timed.begin(), timed.end(), '\n'),
                  static_cast<long>(result.size() / 188));
    }
}

TEST(ExtractProgram, FindsAPMTSentAheadOfTheFirstPAT) {
    // The only PMT of the program comes first; the PAT that names its PID follows.
    std::vector<int64_t> pcrs;
    const Bytes built = ProgramWithOwnPCRPID(pcrs);
    // Bytes 188 to 375 are the second built packet, the round-0 PMT.
    Bytes in(built.begin() + 188, built.begin() + 376);  // the first PMT
    // All other packets follow with every PMT dropped, so the only PMT comes before the first PAT.
    reference::ForEachPacket(built, [&](const uint8_t* p, size_t n) {
        if (reference::Pid(p) != 0x1000) in.insert(in.end(), p, p + n);
    });
    TempDir dir;
    const std::string input = dir.File("late_pat.ts");
    WriteWholeFile(input, in);
    const RunResult r = RunExtractProgram(input, 1, dir.File("program.ts"));
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    Bytes kept;
    reference::ForEachPacket(ReadWholeFile(dir.File("program.ts")),
                             [&](const uint8_t* p, size_t n) {
                                 if (reference::Pid(p) != 0) kept.insert(kept.end(), p, p + n);
                             });
    EXPECT_TRUE(kept == reference::ExtractPids(in, {0x0100, 0x0200, 0x1000}));
}
