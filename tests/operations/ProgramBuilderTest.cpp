/*
 * Drives the single-program filter TMPTS2SPTS end to end. The PMT PID, program number and ES PIDs
 * are configured, Prepare is called, and then a stream is fed while every unit handed to the send
 * callback is collected. Configuration calls succeed only before Prepare and AddData only after
 * it. Failures show both in return values and in debug messages caught by DebugCapture. The output
 * keeps the PAT, PMT and ES PIDs in input order, replaces each PAT with a rebuilt one and passes
 * the other kept packets through byte for byte.
 */
#include <gtest/gtest.h>

#include <vector>

#include "operations/MPEG_CRC.h"
#include "operations/TSManipulation.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/StreamBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// PIDs in file order; each packet carries its index in the first payload byte; `length` - 188
// trailer bytes follow each packet, counting up.
Bytes Stream(const std::vector<uint16_t>& pids, int length = 188) {
    // Each packet gets continuity counter 9 and a one-byte payload holding its index, so a
    // passed-through packet can be matched to its source position; trailer bytes are 0xA0 plus the
    // index.
    Bytes out;
    for (size_t i = 0; i < pids.size(); ++i) {
        PacketFields fields;
        fields.pid = pids[i];
        fields.payloadUnitStart = true;
        fields.continuityCounter = 9;
        fields.payload = {static_cast<uint8_t>(i)};
        const Bytes p = MakePacket(fields);
        out.insert(out.end(), p.begin(), p.end());
        for (int k = 188; k < length; ++k) out.push_back(static_cast<uint8_t>(0xA0 + i));
    }
    return out;
}

std::vector<Bytes> Feed(TMPTS2SPTS& program, const Bytes& input) {
    std::vector<Bytes> units;
    // Every unit passed to the callback is copied out; Finish after AddData lets the filter hand
    // over anything it still holds.
    program.SetSendDataObjFunction([&](const uint8_t* d, int32_t n) {
        units.emplace_back(d, d + n);
        return S_OK;
    });
    program.AddData(input.data(), int64_t(input.size()));
    program.Finish();
    return units;
}

int Pid(const Bytes& u) {
    return (u[1] & 0x1F) << 8 | u[2];
}

}  // namespace

TEST(SingleProgram, KeepsTheProgramsPIDsAndReplacesEveryPAT) {
    // Only 0x0000, the PMT 0x0100 and the ES 0x0101 are kept; 0x0200, 0x0102, 0x0201 and the null
    // PID are dropped, leaving seven of the eleven packets.
    const std::vector<uint16_t> pids = {0x0000, 0x0200, 0x0100, 0x0101, 0x0102, 0x0201,
                                        0x1FFF, 0x0000, 0x0101, 0x0000, 0x0100};
    const Bytes input = Stream(pids);
    TMPTS2SPTS program(1);
    ASSERT_TRUE(program.SetPMTPID(0x0100));
    ASSERT_TRUE(program.SetProgramNum(65535));
    {
        DebugCapture debug;
        EXPECT_TRUE(program.AddESPID(0x0101));
        // A duplicate ES PID, the PMT PID and the null PID are all refused.
        EXPECT_FALSE(program.AddESPID(0x0101));
        EXPECT_FALSE(program.AddESPID(0x0100));
        EXPECT_FALSE(program.AddESPID(0x1FFF));
        EXPECT_TRUE(
            debug.Contains("kvz: Error in TMPTS2SPTS.AddESPID - trying to add existing PID."));
        EXPECT_TRUE(debug.Contains("kvz: Error in TMPTS2SPTS.AddESPID  - invalid PID."));
        // AddData before Prepare fails.
        EXPECT_FALSE(program.AddData(input.data(), 188));
        EXPECT_TRUE(debug.Contains("kvz: Error in TMPTS2SPTS.AddData - not prepared."));
    }
    ASSERT_TRUE(program.Prepare());
    {
        DebugCapture debug;
        // After Prepare, a second Prepare and every configuration change fail.
        EXPECT_FALSE(program.Prepare());
        EXPECT_FALSE(program.SetProgramNum(2));
        EXPECT_FALSE(program.AddESPID(0x0300));
        EXPECT_TRUE(debug.Contains("kvz: Error in TMPTS2SPTS.Prepare - already prepared."));
        EXPECT_TRUE(debug.Contains("kvz: Error in TMPTS2SPTS.SetProgramNum - prapared."));
        EXPECT_TRUE(debug.Contains("kvz: Error in TMPTS2SPTS.AddESPID - prapared."));
    }
    const std::vector<Bytes> units = Feed(program, input);
    std::vector<int> got;
    for (const Bytes& u : units) got.push_back(Pid(u));
    EXPECT_EQ(got, (std::vector<int>{0x0000, 0x0100, 0x0101, 0x0000, 0x0101, 0x0000, 0x0100}));

    int expectedCounter = 2;  // the builder starts at 1 and counts before each PAT it sends
    for (const Bytes& u : units) {
        if (Pid(u) != 0) continue;
        // The high nibble 0x10 is the payload-only control; the low nibble counts 2, 3 and 4 for
        // the three PATs.
        EXPECT_EQ(u[3], 0x10 | expectedCounter++);
        EXPECT_EQ(u[13] << 8 | u[14], 65535);
        EXPECT_EQ((u[15] & 0x1F) << 8 | u[16], 0x0100);
        // Each rebuilt PAT carries the configured program 65535 and PMT PID, and its section
        // checks to a zero CRC.
        EXPECT_EQ(MPEGCRC32(u.data() + 5, 16), 0u);
    }
    // Other packets pass unchanged.
    EXPECT_EQ(units[2], Bytes(input.begin() + 3 * 188, input.begin() + 4 * 188));
}

TEST(SingleProgram, RebuiltPATIn192UnitsKeepsTheNextPacketsTimestamp) {
    // Three 192-byte units; dropping the last 4 bytes leaves the final packet without a trailer.
    Bytes input = Stream({0x0000, 0x0100, 0x0000}, 192);
    input.resize(input.size() - 4);  // the file ends with the last transport packet
    // Type code 5 selects 192-byte units.
    TMPTS2SPTS program(5);
    ASSERT_TRUE(program.SetPMTPID(0x0100));
    ASSERT_TRUE(program.Prepare());
    const std::vector<Bytes> units = Feed(program, input);
    ASSERT_EQ(units.size(), 3u);
    ASSERT_EQ(units[0].size(), 192u);
    EXPECT_EQ(Pid(units[0]), 0);
    // 0xA0 is the trailer value for index 0, so the rebuilt PAT keeps the trailer that followed
    // the original packet.
    EXPECT_EQ(units[0][188], 0xA0);    // the 4 bytes after the first packet, unchanged
    EXPECT_EQ(units[2].size(), 188u);  // the last packet of the file has no trailer
}

TEST(SingleProgram, ConfigurationLimits) {
    DebugCapture debug;
    TMPTS2SPTS program(7);
    // PIDs 0 and 8191 are rejected as PMT PIDs, and program numbers 0 and 65536 are rejected too.
    EXPECT_FALSE(program.SetPMTPID(0));
    EXPECT_FALSE(program.SetPMTPID(8191));
    EXPECT_TRUE(debug.Contains("kvz: Error in TMPTS2SPTS.SetPMTPID - invalid PID."));
    EXPECT_FALSE(program.SetProgramNum(0));
    EXPECT_FALSE(program.SetProgramNum(65536));
    EXPECT_TRUE(debug.Contains("kvz: Error in TMPTS2SPTS.SetProgramNum - invalid Program Number."));
    ASSERT_TRUE(program.AddESPID(0x0100));
    // A PMT PID already used as an ES PID is refused.
    EXPECT_FALSE(program.SetPMTPID(0x0100));
    EXPECT_TRUE(debug.Contains("kvz: Error in TMPTS2SPTS.SetPMTPID - trying to add existing PID."));
    // One PID is already added, so 253 more from 0x0200 fill the table to 254 entries.
    for (int pid = 0x0200; program.ESPIDCount() < 254; ++pid) ASSERT_TRUE(program.AddESPID(pid));
    EXPECT_FALSE(program.AddESPID(0x1000));  // the filter's table is full
}
