/*
 * Tests TIncExcTransportStreamFilter, which finds the packet layout in bytes fed through AddData
 * and sends units through the function set by SetSendDataObjFunction, keeping or dropping each by
 * PID. The helpers build streams of known PIDs, set the filter type, counts and tables, feed
 * blocks, call Finish and join the collected units. The tests cover selection by type 0, 1 and 2
 * and independence from block size. They also cover junk before, between and after packets, units
 * of 192 and 204-byte layouts, argument limits, and a bound on buffered bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "operations/IncExcTransportStreamFilter.h"
#include "tests/support/StreamBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packets of the given PIDs laid out with `length`-byte units; bytes after the 188 are a counter
// so that trailers can be told apart.
Bytes Stream(const std::vector<uint16_t>& pids, int length = 188) {
    Bytes out;
    // The trailer counter runs on across packets and wraps at 256, so neighbouring trailers differ
    // and a unit carrying the wrong trailer bytes fails the comparison.
    uint8_t trailer = 0;
    for (size_t i = 0; i < pids.size(); ++i) {
        PacketFields fields;
        fields.pid = pids[i];
        fields.continuityCounter = static_cast<uint8_t>(i);
        const Bytes p = MakePacket(fields);
        out.insert(out.end(), p.begin(), p.end());
        for (int k = 188; k < length; ++k) out.push_back(trailer++);
    }
    return out;
}

struct Collector {
    std::vector<Bytes> units;
    void Attach(TIncExcTransportStreamFilter& f) {
        f.SetSendDataObjFunction([this](const uint8_t* d, int32_t n) {
            units.emplace_back(d, d + n);
            // Returning S_OK lets the filter carry on sending.
            return S_OK;
        });
    }
    Bytes Joined() const {
        Bytes all;
        for (const Bytes& u : units) all.insert(all.end(), u.begin(), u.end());
        return all;
    }
};

// Runs the whole input through a filter in blocks of `block` bytes.
Collector Filter(const Bytes& input, int type, const std::vector<int32_t>& table,
                 size_t block = 102400) {
    TIncExcTransportStreamFilter f;
    f.SetTSFilterType(type);
    // Type 1 reads the include table and type 2 the exclude table, with the count set before the
    // entries; type 0 takes no table.
    if (type == 1) f.SetIncludeCount(int32_t(table.size()));
    if (type == 2) f.SetExcludeCount(int32_t(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
        if (type == 1) f.SetIncludeArray(int(i), table[i]);
        if (type == 2) f.SetExcludeArray(int(i), table[i]);
    }
    Collector c;
    c.Attach(f);
    for (size_t at = 0; at < input.size(); at += block)
        f.AddData(input.data() + at, int64_t(std::min(block, input.size() - at)));
    // Finish sends what the filter still holds, which the tests below show includes the final
    // packet.
    f.Finish();
    return c;
}

}  // namespace

TEST(IncExcFilter, FilterTypesSelectPackets) {
    const Bytes input = Stream({0x0000, 0x0100, 0x1FFF, 0x0101, 0x0100, 0x1FFF});
    struct Case {
        int type;
        std::vector<int32_t> table;
        std::vector<int> expected;  // packet indexes
    };
    // Type 0 passes all, type 1 only the listed PIDs, type 2 all but the listed ones; an empty
    // exclude table passes everything, an empty include table nothing.
    const Case cases[] = {
        {0, {}, {0, 1, 2, 3, 4, 5}},
        {1, {0x0000, 0x0100}, {0, 1, 4}},
        {2, {0x1FFF}, {0, 1, 3, 4}},
        {2, {}, {0, 1, 2, 3, 4, 5}},
        {1, {}, {}},
    };
    for (const Case& c : cases) {
        const Collector got = Filter(input, c.type, c.table);
        Bytes expected;
        for (int i : c.expected)
            expected.insert(expected.end(), input.begin() + i * 188, input.begin() + (i + 1) * 188);
        EXPECT_EQ(got.Joined(), expected) << "type " << c.type;
        // With 188-byte packets each unit is exactly one packet.
        for (const Bytes& u : got.units) EXPECT_EQ(u.size(), 188u);
    }
}

TEST(IncExcFilter, AnyBlockSplitGivesTheSamePackets) {
    std::vector<uint16_t> pids;
    for (int i = 0; i < 300; ++i)
        pids.push_back(static_cast<uint16_t>(i % 3 == 0 ? 0x100 : 0x200 + i % 7));
    for (int length : {188, 192, 204}) {
        const Bytes input = Stream(pids, length);
        const Collector whole = Filter(input, 1, {0x100}, input.size());
        EXPECT_EQ(whole.units.size(), 100u);
        // Blocks of 1 byte, just under, at and over 188, and larger ones must give the same units
        // as one whole-input block.
        for (size_t block : {1, 7, 187, 188, 189, 1000, 4096}) {
            const Collector split = Filter(input, 1, {0x100}, block);
            EXPECT_EQ(split.units, whole.units) << "length " << length << " block " << block;
        }
    }
}

TEST(IncExcFilter, JunkBeforeTheFirstPacketIsNeverPassed) {
    Bytes input(300, 0x00);
    input[10] = 0x47;  // a junk sync byte with no sync byte after it at any packet length
    input[120] = 0x47;
    const Bytes packets = Stream({0x100, 0x100, 0x100, 0x100});
    input.insert(input.end(), packets.begin(), packets.end());
    // The output must begin at the first real packet, with none of the 300 junk bytes.
    const Collector got = Filter(input, 0, {});
    EXPECT_EQ(got.Joined(), packets);
}

TEST(IncExcFilter, Units192CarryTheNextPrefixAndTheLastPacketIsKept) {
    // An m2ts layout: a 4-byte prefix before every packet.
    Bytes input;
    for (int i = 0; i < 5; ++i) {
        // Prefix byte k of packet i is 0x10*i + k, so byte 188 of unit i equals 0x10*(i+1) only
        // when it carries packet i+1's prefix.
        for (int k = 0; k < 4; ++k) input.push_back(static_cast<uint8_t>(0x10 * i + k));
        PacketFields fields;
        fields.pid = static_cast<uint16_t>(0x100 + i);
        const Bytes p = MakePacket(fields);
        input.insert(input.end(), p.begin(), p.end());
    }
    const Collector got = Filter(input, 0, {});
    ASSERT_EQ(got.units.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(got.units[i].size(), 192u);
        // Bytes 1 and 2 holding the PID show each unit starts at its packet's sync byte.
        EXPECT_EQ(got.units[i][1] << 8 | got.units[i][2], 0x100 + i);
        EXPECT_EQ(got.units[i][188], 0x10 * (i + 1));  // the prefix of the next packet
    }
    EXPECT_EQ(got.units[4].size(), 188u);  // the last packet has no following prefix
    // Joined, the units equal the input minus only the first 4-byte prefix.
    EXPECT_EQ(got.Joined(), Bytes(input.begin() + 4, input.end()));
}

TEST(IncExcFilter, ALastPacketCutInsideItsTrailerPassesAsItsTransportBytes) {
    // Found by fuzzing: the last unit took the stray bytes of a cut trailer along.
    for (int length : {192, 204}) {
        Bytes input = Stream({0x100, 0x101, 0x102}, length);
        // Cutting 2 bytes leaves the last packet's trailer with 2 of 4 or 14 of 16 bytes.
        input.resize(input.size() - 2);
        const Collector got = Filter(input, 0, {});
        ASSERT_EQ(got.units.size(), 3u) << length;
        // Units before the last keep their full length, and the last is exactly its 188 transport
        // bytes.
        EXPECT_EQ(got.units[1].size(), size_t(length));
        EXPECT_EQ(got.units[2], Bytes(input.begin() + 2 * length, input.begin() + 2 * length + 188))
            << length;
    }
}

TEST(IncExcFilter, LastPacketBeforeATrailingPartialOrJunkIsKept) {
    const Bytes packets = Stream({0x100, 0x101, 0x102});
    Bytes partial = packets;
    partial.insert(partial.end(), packets.begin(), packets.begin() + 100);  // a cut packet
    EXPECT_EQ(Filter(partial, 0, {}).Joined(), packets);
    Bytes padded = packets;
    padded.insert(padded.end(), 50, 0x00);  // zero padding after the last packet
    EXPECT_EQ(Filter(padded, 0, {}).Joined(), packets);
}

TEST(IncExcFilter, A204StreamWithSyncAt212BecomesA212Stream) {
    Bytes input = Stream({0x100, 0x100, 0x100}, 204);
    // Offset 212 lies 8 bytes into the second 204-byte unit; a sync byte there, 212 bytes after
    // the first, is expected to switch detection to a 212-byte layout, reported as type 4 after
    // one AddData without Finish.
    input[212] = 0x47;
    TIncExcTransportStreamFilter f;
    f.AddData(input.data(), int64_t(input.size()));
    EXPECT_EQ(f.PacketLen(), 212);
    EXPECT_EQ(f.TransportStreamType(), 4);
}

TEST(IncExcFilter, TablesAndArguments) {
    TIncExcTransportStreamFilter f;
    EXPECT_EQ(f.SetTSFilterType(3), E_FAIL);
    EXPECT_EQ(f.SetTSFilterType(1), S_OK);
    // Index 255 is the last valid slot; 256 and -1 are ignored, and reads out of range give 0.
    f.SetIncludeArray(255, 0x1234);
    f.SetIncludeArray(256, 7);
    f.SetIncludeArray(-1, 7);
    EXPECT_EQ(f.GetIncludeArray(255), 0x1234);
    EXPECT_EQ(f.GetIncludeArray(256), 0);
    EXPECT_EQ(f.GetExcludeArray(-1), 0);
    // A count above 256 is clamped to 256.
    f.SetIncludeCount(1000);
    EXPECT_EQ(f.IncludeCount(), 256);
    const uint8_t byte = 0x47;
    // A null pointer or a zero length is refused with E_FAIL.
    EXPECT_EQ(f.AddData(nullptr, 10), E_FAIL);
    EXPECT_EQ(f.AddData(&byte, 0), E_FAIL);
    // Reset also clears the include count and the detected packet length.
    EXPECT_EQ(f.Reset(), S_OK);
    EXPECT_EQ(f.IncludeCount(), 0);
    EXPECT_EQ(f.PacketLen(), 0);
}

TEST(IncExcFilter, MemoryStaysFlatOnJunkAndGlitches) {
    TIncExcTransportStreamFilter f;
    Collector c;
    c.Attach(f);
    const Bytes junk(102400, 0x00);
    // 50 blocks of 100 KiB zeros hold no sync byte and must not pile up: less than 1 KiB stays
    // buffered.
    for (int i = 0; i < 50; ++i) f.AddData(junk.data(), int64_t(junk.size()));
    EXPECT_LT(f.BufferedBytes(), 1024);
    // Packets with a few junk bytes after every tenth one: each glitch costs that packet only,
    // except the last packet of the data, which nothing follows but junk.
    Bytes glitchy;
    for (int i = 0; i < 2000; ++i) {
        const Bytes p = Stream({0x100});
        glitchy.insert(glitchy.end(), p.begin(), p.end());
        // Five zero bytes follow every tenth packet: 200 glitches in 2000 packets.
        if (i % 10 == 9) glitchy.insert(glitchy.end(), 5, 0x00);
    }
    f.Reset();
    // Cleared so that only the glitchy run's units count.
    c.units.clear();
    for (size_t at = 0; at < glitchy.size(); at += 102400) {
        f.AddData(glitchy.data() + at, int64_t(std::min<size_t>(102400, glitchy.size() - at)));
        EXPECT_LT(f.BufferedBytes(), 1024);
    }
    f.Finish();
    // 2000 − 200 glitched packets = 1800, plus the last packet, which is kept though only junk
    // follows it: 1801.
    EXPECT_EQ(c.units.size(), 1801u);
}
