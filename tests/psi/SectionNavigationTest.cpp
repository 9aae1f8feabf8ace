#include <gtest/gtest.h>

#include <cstring>

#include "core/SectionNavigation.h"
#include "tests/support/StreamFile.h"

namespace {

std::vector<uint8_t> Pkt(uint16_t pid, uint8_t cc, bool start = false,
                         std::vector<uint8_t> payload = {}) {
    return MakePacket(PacketFields{pid, start, cc, std::move(payload)});
}

class NavigationByLength : public ::testing::TestWithParam<int> {};

// The chain 0x100: cc 3 (start), ten packets of another PID, cc 5 (a stray), cc 4.
TEST_P(NavigationByLength, ForwardSearchStepsByPacketLengthAndSkipsWrongCounters) {
    const int length = GetParam();
    std::vector<std::vector<uint8_t>> packets{Pkt(0x100, 3, true)};
    for (int i = 0; i < 10; ++i) packets.push_back(Pkt(0x200, static_cast<uint8_t>(i)));
    packets.push_back(Pkt(0x100, 5));
    packets.push_back(Pkt(0x100, 4));
    StreamFile f(LayPackets(packets, length, 5), length, 5);
    EXPECT_EQ(FindNextPIDOffset188WithNextContinuityCounter(f.Stream(), 0x100, 3, f.Offset(0)),
              f.Offset(12));
    EXPECT_EQ(FindNextPIDOffset188WithNextContinuityCounter(f.Stream(), 0x200, 0, f.Offset(1)),
              f.Offset(2));
    // Counter 6 never follows: the search runs to the end and gives up.
    EXPECT_EQ(FindNextPIDOffset188WithNextContinuityCounter(f.Stream(), 0x100, 5, f.Offset(11)),
              -1);
    // Backward from the last packet: the stray is passed over and the start found.
    EXPECT_EQ(FindPreviousPIDOffset188WithPayloadStartFlag(f.Stream(), 0x100, 4, f.Offset(12)),
              f.Offset(0));
}

TEST_P(NavigationByLength, TableIdOfContinuationComesFromTheStartingPacket) {
    const int length = GetParam();
    StreamFile f(LayPackets({Pkt(0x12, 7, true, {0x00, 0x4E, 0xF1, 0x50}), Pkt(0x11, 0),
                             Pkt(0x12, 8), Pkt(0x12, 9), Pkt(0x13, 1), Pkt(0x13, 2)},
                            length),
                 length);
    TBigPSIParser parser;
    int32_t table_id = -5;
    EXPECT_TRUE(parser.GetTableID(f.Stream(), f.Offset(3), table_id));
    EXPECT_EQ(table_id, 0x4E);
    table_id = -5;
    EXPECT_TRUE(parser.GetTableID(f.Stream(), f.Offset(0), table_id));
    EXPECT_EQ(table_id, 0x4E);
    // A chain that reaches the file start without a payload start leaves table_id alone.
    table_id = -5;
    EXPECT_FALSE(parser.GetTableID(f.Stream(), f.Offset(5), table_id));
    EXPECT_EQ(table_id, -5);
    // Not a packet start: no sync byte there.
    EXPECT_FALSE(parser.GetTableID(f.Stream(), f.Offset(3) + 1, table_id));
}

INSTANTIATE_TEST_SUITE_P(Lengths, NavigationByLength, ::testing::Values(188, 192, 196, 204, 212));

// Rows are classified in file order with one parser, which reuses the chain it walked for the
// previous continuation: the answers must be those of a fresh walk, across lost counters, new
// starts and interleaved PIDs.
TEST(SectionNavigation, RememberedChainsGiveTheSameTableIds) {
    std::vector<std::vector<uint8_t>> packets;
    uint8_t a = 0, b = 0;
    auto A = [&](bool start, uint8_t table = 0x4E) {
        packets.push_back(start ? Pkt(0x12, a++ & 15, true, {0x00, table}) : Pkt(0x12, a++ & 15));
    };
    auto B = [&](bool start) {
        packets.push_back(start ? Pkt(0x11, b++ & 15, true, {0x00, 0x42}) : Pkt(0x11, b++ & 15));
    };
    A(false);  // a chain cut by the file start
    A(true);
    for (int i = 0; i < 5; ++i) {
        A(false);
        B(i == 1);
    }
    ++a;  // a lost packet
    for (int i = 0; i < 3; ++i) A(false);
    A(true, 0x50);
    for (int i = 0; i < 20; ++i) A(false);
    StreamFile f(LayPackets(packets, 204), 204);
    TBigPSIParser shared;
    for (int64_t i = 0; i < f.Count(); ++i) {
        TBigPSIParser fresh;
        int32_t mine = -1, theirs = -1;
        EXPECT_EQ(shared.GetTableID(f.Stream(), f.Offset(i), mine),
                  fresh.GetTableID(f.Stream(), f.Offset(i), theirs))
            << "packet " << i;
        EXPECT_EQ(mine, theirs) << "packet " << i;
    }
}

// The last packet counts when its 188 transport bytes are present, whatever follows.
TEST(SectionNavigation, LastPacketNeedsOnly188Bytes) {
    auto bytes = LayPackets({Pkt(0x100, 0, true), Pkt(0x300, 0), Pkt(0x100, 1)}, 204);
    bytes.resize(2 * 204 + 188);
    StreamFile whole(bytes, 204);
    EXPECT_EQ(FindNextPIDOffset188WithNextContinuityCounter(whole.Stream(), 0x100, 0, 0), 2 * 204);
    bytes.pop_back();
    StreamFile cut(bytes, 204);
    EXPECT_EQ(FindNextPIDOffset188WithNextContinuityCounter(cut.Stream(), 0x100, 0, 0), -1);
}

// A chain broken on a huge capture must not be followed through the whole file.
TEST(SectionNavigation, SearchesGiveUpBeyondTheWindow) {
    const int64_t count = kSectionSearchWindow / 188 + 4;
    const auto null = Pkt(0x1FFF, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(count * 188));
    for (int64_t i = 0; i < count; ++i) std::memcpy(&bytes[i * 188], null.data(), 188);
    auto put = [&](int64_t index, const std::vector<uint8_t>& p) {
        std::memcpy(&bytes[index * 188], p.data(), 188);
    };
    const int64_t inside = kSectionSearchWindow / 188;  // the last packet within the window
    put(0, Pkt(0x100, 0, true));
    put(inside, Pkt(0x100, 1));
    put(1, Pkt(0x101, 0, true));
    put(inside + 2, Pkt(0x101, 1));
    StreamFile f(bytes);
    EXPECT_EQ(FindNextPIDOffset188WithNextContinuityCounter(f.Stream(), 0x100, 0, 0), inside * 188);
    EXPECT_EQ(FindNextPIDOffset188WithNextContinuityCounter(f.Stream(), 0x101, 0, 188), -1);
    EXPECT_EQ(FindPreviousPIDOffset188WithPayloadStartFlag(f.Stream(), 0x100, 1, inside * 188), 0);
    EXPECT_EQ(
        FindPreviousPIDOffset188WithPayloadStartFlag(f.Stream(), 0x101, 1, (inside + 2) * 188), -1);
}

TEST(SectionNavigation, GetPacketTableIDStaysInsideThePacket) {
    struct Case {
        const char* name;
        uint8_t control;       // byte 3's high nibble
        int adaptationLength;  // byte 4 when the control has an adaptation field
        int pointer;           // pointer_field
        bool found;
        int tableAt;  // where table_id lies
    };
    const Case cases[] = {
        {"payload only", 0x1, -1, 0, true, 5},
        {"adaptation 7, pointer 0", 0x3, 7, 0, true, 13},
        {"pointer skips a tail", 0x1, -1, 20, true, 25},
        {"no payload", 0x2, 183, 0, false, 0},
        {"pointer to the last byte", 0x1, -1, 182, true, 187},
        {"pointer past the packet", 0x1, -1, 183, false, 0},
        {"adaptation fills the packet", 0x3, 183, 0, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> p(188, 0xAB);
        p[0] = 0x47;
        p[3] = static_cast<uint8_t>(c.control << 4);
        int at = 4;
        if (c.adaptationLength >= 0) {
            p[4] = static_cast<uint8_t>(c.adaptationLength);
            at = 5 + c.adaptationLength;
        }
        if (at < 188) p[at] = static_cast<uint8_t>(c.pointer);
        if (c.found) p[c.tableAt] = 0x42;
        int32_t table_id = -1;
        EXPECT_EQ(GetPacketTableID(p.data(), 188, table_id), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(table_id, 0x42) << c.name;
        }
    }
}

}  // namespace
