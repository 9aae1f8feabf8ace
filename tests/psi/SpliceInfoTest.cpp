// Splice information sections built here bit by bit, each command and descriptor kind, lengths
// that lie, encryption and a wrong CRC; then the cues of the fixtures that carry them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "browse/PacketBrowser.h"
#include "core/TextFormat.h"
#include "operations/MPEG_CRC.h"
#include "psi/SCTE35.h"
#include "tests/psi/SITestSupport.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fields of any width, most significant bit first.
class BitWriter {
  public:
    // Writes the low `bits` bits of value, most significant first, so Put(1, 1).Put(0x3F, 6) on an
    // empty writer gives one byte 0xFE with used_ at 7. Higher bits of value are dropped, and a
    // trailing partial byte stays in Out() with its unused low bits zero.
    BitWriter& Put(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            // A byte is appended only on a byte boundary, so back() is always the byte that still
            // has free bits.
            if (used_ % 8 == 0) bytes_.push_back(0);
            if (value >> i & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
            ++used_;
        }
        return *this;
    }
    // Goes through Put bit by bit, so bytes land correctly even when the writer is not
    // byte-aligned.
    BitWriter& Raw(const Bytes& bytes) {
        for (uint8_t b : bytes) Put(b, 8);
        return *this;
    }
    BitWriter& Text(const std::string& text) {
        for (char c : text) Put(static_cast<uint8_t>(c), 8);
        return *this;
    }
    const Bytes& Out() const { return bytes_; }

  private:
    // Holds ceil(used_ / 8) bytes.
    Bytes bytes_;
    // Counts bits written, not bytes; used_ % 8 is the next bit's place in the last byte.
    int64_t used_ = 0;
};

// command_length values other than -1 are written as they stand, which lets tests write lengths
// that disagree with the command.
struct Header {
    bool encrypted = false;
    uint64_t pts_adjustment = 0;
    int command_length = -1;  // -1: the command's own length; 0xFFF: not given
    int stuffing = 0;
};

// A whole section: the header, the command (type and bytes), the descriptor loop, stuffing,
// and a correct CRC_32 unless `badCRC`.
Bytes Section(const Header& h, uint8_t type, const Bytes& command, const Bytes& descriptors,
              bool badCRC = false) {
    BitWriter w;
    // protocol_version 0, then the encryption flag, a 6-bit encryption_algorithm of 1 only when
    // encrypted, and the 33-bit pts_adjustment: 48 bits, so the writer is byte-aligned again.
    w.Put(0, 8).Put(h.encrypted, 1).Put(h.encrypted ? 1 : 0, 6).Put(h.pts_adjustment, 33);
    // cw_index 0 and tier 0xFFF; with the 12-bit command length below they fill 4 bytes.
    w.Put(0, 8).Put(0xFFF, 12);
    w.Put(h.command_length >= 0 ? h.command_length : static_cast<int>(command.size()), 12);
    // The 16-bit descriptor_loop_length is taken from the descriptors given, so loop lengths
    // always agree; only descriptor_length can be made to lie.
    w.Put(type, 8).Raw(command).Put(descriptors.size(), 16).Raw(descriptors);
    for (int i = 0; i < h.stuffing; ++i) w.Put(0xFF, 8);
    // table_id 0xFC with a zero section_length, filled in once the body's size is known.
    Bytes s{0xFC, 0x30, 0x00};
    s.insert(s.end(), w.Out().begin(), w.Out().end());
    // section_length counts the bytes after the 3-byte header plus the 4 CRC bytes. For
    // splice_null with no descriptors the writer yields 13 bytes, s holds 16, and length is 17.
    const size_t length = s.size() - 3 + 4;
    // 0x30 keeps the flag bits; the length's top 4 bits go into the low nibble, which holds for
    // any length below 4096.
    s[1] = static_cast<uint8_t>(0x30 | length >> 8);
    s[2] = static_cast<uint8_t>(length);
    // The CRC runs over the header as well, so the length has to be written before it; it is
    // appended most significant byte first.
    uint32_t crc = MPEGCRC32(s.data(), static_cast<int64_t>(s.size()));
    // Flipping the lowest bit is enough to make the parser report a mismatch.
    if (badCRC) crc ^= 1;
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
    return s;
}

Bytes SpliceTimeBits(uint64_t pts) {
    // time_specified_flag 1, six reserved ones and a 33-bit pts: 40 bits, so it always comes back
    // as 5 whole bytes.
    return BitWriter().Put(1, 1).Put(0x3F, 6).Put(pts, 33).Out();
}

// A splice descriptor: tag, length, "CUEI" and the body.
Bytes Descriptor(uint8_t tag, const Bytes& body) {
    // descriptor_length covers the 4 identifier bytes plus the body; a body over 251 bytes would
    // wrap this uint8_t.
    Bytes d{tag, static_cast<uint8_t>(4 + body.size()), 'C', 'U', 'E', 'I'};
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Drawn {
    std::string text;
    TSpliceCue cue;
    bool crcMatches = false;
};

// The section on PID 0x1F4 through the parser, as the detail tree shows it.
Drawn Parse(const Bytes& section) {
    // The section is decoded as if carried on PID 0x1F4, and the tree is drawn from what the
    // parser kept.
    TMPEGTSSCTE35PacketParserEx parser;
    ParseSection(parser, section, 0x01F4);
    FieldTree tree;
    // Notes are switched on so remarks such as "(correct)" or the length notes appear in the text
    // that tests search.
    tree.SetNotes(true);
    parser.UpdateTreeViewNode(tree, FieldTree::kTop);
    return {tree.ToText("  "), parser.Cue(), parser.CRCMatches()};
}

// Built with the same FieldLine and BitsSuffix helpers, so an expected line matches the tree's
// format exactly.
std::string Line(const char* name, const std::string& value, int bits) {
    return FieldLine(name, value, BitsSuffix(bits));
}

// splice_insert, program-wide, out of network, with a break of 30 s.
Bytes InsertCommand(uint32_t id, uint64_t pts, uint64_t duration) {
    // splice_event_id, cancel 0, seven reserved ones, then out_of_network, program_splice and
    // duration flags set and splice_immediate clear; the splice time, a break_duration with
    // auto_return 1, unique_program_id 0x1234 (4660), avail_num 1 and avails_expected 2. The
    // command is 20 bytes.
    return BitWriter()
        .Put(id, 32)
        .Put(0, 1)
        .Put(0x7F, 7)
        .Put(1, 1)
        .Put(1, 1)
        .Put(1, 1)
        .Put(0, 1)
        .Put(0xF, 4)
        .Raw(SpliceTimeBits(pts))
        .Put(1, 1)
        .Put(0x3F, 6)
        .Put(duration, 33)
        .Put(0x1234, 16)
        .Put(1, 8)
        .Put(2, 8)
        .Out();
}

Bytes SegmentationBody(uint8_t upidType, const Bytes& upid, uint8_t typeId, bool subSegments) {
    BitWriter w;
    // segmentation_event_id, the cancel bit clear, one set bit and six reserved ones.
    w.Put(0x4800008E, 32).Put(0, 1).Put(1, 1).Put(0x3F, 6);
    // Seven flag bits ending in device_restrictions 3, with the duration flag set so the 40-bit
    // segmentation_duration follows.
    w.Put(1, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(3, 2);
    // 2700000 ticks is 30 s at 90 kHz; the UPID length is written from upid.size() in 8 bits.
    w.Put(2700000, 40).Put(upidType, 8).Put(upid.size(), 8).Raw(upid);
    w.Put(typeId, 8).Put(1, 8).Put(2, 8);
    // The two sub-segment bytes are written only on request; the parser has to tell their presence
    // from the descriptor's length.
    if (subSegments) w.Put(3, 8).Put(4, 8);
    return w.Out();
}

struct Case {
    const char* label;
    Bytes section;
    // Matched as substrings of the whole tree text, so their order and indentation do not matter.
    std::vector<std::string> lines;  // each must appear in the tree's text
    std::function<void(const TSpliceCue&)> check;
};

}  // namespace

TEST(SpliceInfo, EveryCommandAndDescriptorKind) {
    const Header plain;
    Header adjusted;
    // 90000 ticks is one second, which moves the splice from 10 s to 11 s.
    adjusted.pts_adjustment = 90000;
    // Event 42 at pts 900000 (10 s) with a break of 2700000 ticks (30 s).
    const Bytes insert = InsertCommand(42, 900000, 2700000);
    const std::vector<Case> cases = {
        {"splice_null",
         Section(plain, 0x00, {}, {}),
         {"splice_null()", Line("splice_command_type", "0x00 (splice_null)", 8)},
         [](const TSpliceCue& c) {
             EXPECT_EQ(c.splice_command_type, 0);
             EXPECT_FALSE(c.has_pts_time);
         }},
        {"splice_insert with its break, adjusted by 1 s",
         Section(adjusted, 0x05, insert, {}),
         {Line("splice_event_id", "42", 32), Line("out_of_network_indicator", "1", 1),
          Line("pts_time", "900000 (" + SecondsToTimeStr(10) + ")", 33),
          Line("duration", "2700000 (" + SecondsToTimeStr(30) + ")", 33),
          Line("unique_program_id", "4660", 16), Line("avails_expected", "2", 8),
          "(splice time with pts_adjustment: " + SecondsToTimeStr(11) + ")"},
         [](const TSpliceCue& c) {
             EXPECT_EQ(c.splice_command_type, 5);
             EXPECT_EQ(c.splice_event_id, 42u);
             EXPECT_TRUE(c.out_of_network);
             EXPECT_EQ(c.pts_time, 900000u);
             // SpliceTime adds the adjustment: 900000 + 90000 = 990000.
             EXPECT_EQ(c.SpliceTime(), 990000u);
             EXPECT_TRUE(c.has_duration && c.auto_return);
             EXPECT_EQ(c.duration, 2700000u);
             EXPECT_TRUE(c.complete);
         }},
        {"splice_insert per component, immediate",
         Section(plain, 0x05,
                 BitWriter()
                     .Put(7, 32)
                     .Put(0, 1)
                     .Put(0x7F, 7)
                     .Put(0, 1)
                     .Put(0, 1)
                     .Put(0, 1)
                     .Put(1, 1)
                     .Put(0xF, 4)
                     .Put(2, 8)
                     .Put(0x11, 8)
                     .Put(0x22, 8)
                     .Put(0, 16)
                     .Put(0, 8)
                     .Put(0, 8)
                     .Out(),
                 {}),
         {"component #1", Line("component_tag", "34", 8), Line("splice_immediate_flag", "1", 1)},
         [](const TSpliceCue& c) {
             EXPECT_TRUE(c.immediate);
             EXPECT_FALSE(c.has_pts_time);
         }},
        {"splice_insert cancelled",
         Section(plain, 0x05, BitWriter().Put(9, 32).Put(1, 1).Put(0x7F, 7).Out(), {}),
         {Line("splice_event_cancel_indicator", "1", 1)},
         [](const TSpliceCue& c) { EXPECT_TRUE(c.cancel); }},
        {"splice_schedule, one program-wide splice, one per component",
         Section(plain, 0x04,
                 BitWriter()
                     .Put(2, 8)
                     .Put(1, 32)
                     .Put(0, 1)
                     .Put(0x7F, 7)
                     .Put(1, 1)
                     .Put(1, 1)
                     .Put(0, 1)
                     .Put(0x1F, 5)
                     .Put(0, 32)
                     .Put(5, 16)
                     .Put(0, 8)
                     .Put(0, 8)
                     .Put(2, 32)
                     .Put(0, 1)
                     .Put(0x7F, 7)
                     .Put(0, 1)
                     .Put(0, 1)
                     .Put(1, 1)
                     .Put(0x1F, 5)
                     .Put(1, 8)
                     .Put(0x33, 8)
                     .Put(86400, 32)
                     .Put(0, 1)
                     .Put(0x3F, 6)
                     .Put(90000, 33)
                     .Put(6, 16)
                     .Put(0, 8)
                     .Put(0, 8)
                     .Out(),
                 {}),
         {"splice #1", Line("utc_splice_time", "0 (1980-01-06 00:00:00 GPS)", 32),
          Line("utc_splice_time", "86400 (1980-01-07 00:00:00 GPS)", 32),
          Line("component_tag", "51", 8)},
         [](const TSpliceCue& c) {
             EXPECT_EQ(c.splice_command_type, 4);
             EXPECT_EQ(c.splice_event_id, 1u);
             EXPECT_TRUE(c.has_duration);
             EXPECT_FALSE(c.auto_return);
         }},
        {"time_signal with a segmentation descriptor (Ad-ID, sub-segments)",
         Section(plain, 0x06, SpliceTimeBits(kPTSModulus - 1),
                 Descriptor(0x02, SegmentationBody(0x03,
                                                   Bytes{'A', 'B', 'C', 'D', '0', '1', '2', '3',
                                                         '4', '5', '6', 'H'},
                                                   0x34, true))),
         {"segmentation_descriptor #0", Line("identifier", "0x43554549 (\"CUEI\")", 32),
          Line("segmentation_upid_type", "0x03 (Ad-ID)", 8),
          FieldLine("segmentation_upid", "\"ABCD0123456H\"", " (12 bytes)"),
          Line("segmentation_type_id", "0x34 (Provider Placement Opportunity Start)", 8),
          Line("sub_segments_expected", "4", 8), Line("device_restrictions", "3 (None)", 2),
          Line("segmentation_duration", "2700000 (" + SecondsToTimeStr(30) + ")", 40)},
         [](const TSpliceCue& c) {
             EXPECT_EQ(c.splice_command_type, 6);
             // The 33-bit value written by SpliceTimeBits must come back unchanged.
             EXPECT_EQ(c.pts_time, kPTSModulus - 1);
             EXPECT_EQ(c.segmentation_type_id, 0x34);
             EXPECT_EQ(c.duration, 2700000u);
             EXPECT_EQ(c.descriptor_count, 1);
         }},
        {"segmentation UPIDs: MID of TI and URI, ATSC, MPU",
         Section(plain, 0x06, SpliceTimeBits(1),
                 Join({Descriptor(0x02, SegmentationBody(0x0D,
                                                         Join({{0x08, 8, 0, 0, 0, 0, 0, 0, 1, 2},
                                                               {0x0F, 3, 'u', 'r', 'i'}}),
                                                         0x22, false)),
                       Descriptor(0x02, SegmentationBody(0x0B, {0x12, 0x34, 0x08, 0x05, 'x'}, 0x10,
                                                         false)),
                       Descriptor(0x02,
                                  SegmentationBody(0x0C, {'A', 'B', 'C', 'D', 9}, 0x01, false))})),
         {"UPID #1", Line("segmentation_upid", "0x0000000000000102", 64),
          FieldLine("segmentation_upid", "\"uri\"", " (3 bytes)"), Line("TSID", "4660", 16),
          Line("unique_for", "5", 9), Line("format_identifier", "0x41424344 (\"ABCD\")", 32),
          Line("segmentation_type_id", "0x22 (Break Start)", 8)},
         [](const TSpliceCue& c) { EXPECT_EQ(c.descriptor_count, 3); }},
        {"avail, DTMF, time, audio and an unknown descriptor",
         Section(
             plain, 0x07, {},
             Join({Descriptor(0x00, {0, 0, 0, 99}), Descriptor(0x01, {50, 0x60, '1', '2', '*'}),
                   Descriptor(0x03, {0, 0, 0x60, 0, 0, 0, 0, 0, 0, 1, 0, 37}),
                   Descriptor(0x04, {0x10, 7, 'e', 'n', 'g', 0x45}), Descriptor(0x09, {1, 2})})),
         {"bandwidth_reservation()", Line("provider_avail_id", "99", 32),
          Line("preroll", "50 (5.0 s)", 8), FieldLine("DTMF_char", "\"12*\"", " (3 bytes)"),
          Line("TAI_seconds", "1610612736", 48), Line("UTC_offset", "37", 16),
          FieldLine("ISO_code", "\"eng\"", " (3 bytes)"), Line("Num_Channels", "2", 4),
          "reserved #4", FieldLine("private_byte", "01 02", " (2 bytes)")},
         [](const TSpliceCue& c) { EXPECT_EQ(c.descriptor_count, 5); }},
        {"private_command",
         Section(plain, 0xFF, {'A', 'B', 'C', 'D', 1, 2, 3}, {}),
         {"private_command()", FieldLine("private_byte", "01 02 03", " (3 bytes)")},
         [](const TSpliceCue& c) { EXPECT_EQ(c.splice_command_type, 0xFF); }},
        {"splice_command_length 0xFFF: the insert's syntax ends it",
         Section({false, 0, 0xFFF, 2}, 0x05, insert, Descriptor(0x00, {0, 0, 0, 1})),
         {Line("splice_command_length", "4095 (not given: the command's syntax ends it)", 12),
          Line("provider_avail_id", "1", 32),
          FieldLine("alignment_stuffing", "FF FF", " (2 bytes)")},
         [](const TSpliceCue& c) {
             EXPECT_EQ(c.splice_event_id, 42u);
             EXPECT_EQ(c.descriptor_count, 1);
             EXPECT_TRUE(c.complete);
         }},
        {"encrypted",
         Section({true, 0, -1, 0}, 0x05, insert, {}),
         {Line("encrypted_packet", "1", 1), Line("encryption_algorithm", "1 (DES - ECB mode)", 6),
          "(encrypted with DES - ECB mode, cw_index 0: the command, its descriptors and E_CRC_32 "
          "cannot be read)"},
         [](const TSpliceCue& c) {
             EXPECT_TRUE(c.encrypted);
             // Nothing after the header can be read when encrypted, so the cue keeps -1 as its
             // command type.
             EXPECT_EQ(c.splice_command_type, -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Drawn d = Parse(c.section);
        // Every well-formed case must pass its CRC check and show the "(correct)" note.
        EXPECT_TRUE(d.crcMatches);
        EXPECT_NE(d.text.find("(correct)"), std::string::npos) << d.text;
        for (const std::string& line : c.lines)
            EXPECT_NE(d.text.find(line), std::string::npos) << line << "\n" << d.text;
        // Each case's own check runs on the cue only after the text checks.
        c.check(d.cue);
    }
}

TEST(SpliceInfo, WrongCRCAndLyingLengthsGiveNotes) {
    const Bytes insert = InsertCommand(1, 2, 3);
    // The same insert section as elsewhere, but with its CRC bit flipped.
    const Drawn wrong = Parse(Section({}, 0x05, insert, {}, true));
    EXPECT_FALSE(wrong.crcMatches);
    EXPECT_NE(wrong.text.find("(wrong: computed"), std::string::npos);

    struct Lie {
        const char* label;
        Bytes section;
        const char* note;
    };
    Bytes longDescriptor = Descriptor(0x00, {0, 0, 0, 1});
    // 40 bytes claimed inside a loop of only 10.
    longDescriptor[1] = 40;
    Bytes shortDescriptor = Descriptor(0x02, SegmentationBody(0x03, Bytes(12, 'x'), 0x30, false));
    // 12 bytes covers "CUEI" and just 8 of the 28-byte segmentation body, so the length ends among
    // the descriptor's fields.
    shortDescriptor[1] = 12;
    const std::vector<Lie> lies = {
        {"command length too short", Section({false, 0, 5, 0}, 0x05, insert, {}),
         "(splice_command_length ends inside the command's fields)"},
        {"descriptor longer than the loop", Section({}, 0x00, {}, longDescriptor),
         "(descriptor_length ends inside the descriptor's fields)"},
        {"descriptor shorter than its fields", Section({}, 0x00, {}, shortDescriptor),
         "(descriptor_length ends inside the descriptor's fields)"},
        {"0xFFF on a private command", Section({false, 0, 0xFFF, 0}, 0xFF, {1, 2, 3, 4}, {}),
         "(without splice_command_length this command's bytes cannot be told from what follows)"},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.label);
        const Drawn d = Parse(lie.section);
        EXPECT_NE(d.text.find(lie.note), std::string::npos) << d.text;
        // Even after a bad length the tree still reaches and draws the CRC_32.
        EXPECT_NE(d.text.find("CRC_32"), std::string::npos);
        // Any section with a lying length must leave the cue incomplete.
        EXPECT_FALSE(d.cue.complete);
    }
    // Every cut of a full section: notes, never a read outside it.
    const Bytes full =
        Section({}, 0x06, SpliceTimeBits(5),
                Descriptor(0x02, SegmentationBody(0x0D, {0x03, 2, 'a', 'b'}, 0x34, true)));
    // Every prefix from the bare 3-byte header up to one byte short of the full section, each
    // lacking at least part of its CRC.
    for (size_t size = 3; size < full.size(); ++size) {
        Bytes cut(full.begin(), full.begin() + static_cast<long>(size));
        // The section_length is rewritten to match the cut, so the limit comes from the section's
        // own bytes rather than from a length that points past them.
        cut[1] = static_cast<uint8_t>(0x30 | (size - 3) >> 8);
        cut[2] = static_cast<uint8_t>(size - 3);
        FieldTree tree;
        // Draws and decodes directly, with no packet parser around them.
        DrawSpliceInfo({cut.data(), static_cast<int32_t>(cut.size())}, tree, FieldTree::kTop);
        EXPECT_FALSE(DecodeSpliceInfo({cut.data(), static_cast<int32_t>(cut.size())}).complete)
            << size;
    }
}

// The cues of the fixtures, from the list's rows (the PSI cell) and the trees of their packets.
TEST(SpliceInfo, FixtureCues) {
    struct Expected {
        const char* fixture;
        uint16_t pid;
        std::vector<int64_t> packets;
        int32_t command;
        // Each time is SpliceTime(), so any pts_adjustment is already added.
        std::vector<uint64_t> spliceTimes;  // empty: no splice time
    };
    // For the third fixture, 0x1DAC6E9A9 + 0x034813223 = 0x20F481BCC, which is past 2^33 and wraps
    // to 0x0F481BCC.
    const std::vector<Expected> fixtures = {
        {"generated/gst_h264_aac_scte35.ts", 0x01F4, {2, 180, 347, 512}, 0x00, {}},
        // pts_time 200000 and 300000 ticks, no adjustment.
        {"external/androidx-media/sample_scte35.ts",
         0x0258,
         {9, 20, 31},
         0x05,
         {200000, 200000, 300000}},
        // 0xFFF command length; pts_time 0x1DAC6E9A9 + pts_adjustment 0x034813223 (mod 2^33).
        {"external/tsduck-test/input/test-091.ts",
         0x0013,
         {0},
         0x05,
         {(0x1DAC6E9A9ull + 0x034813223ull) % (1ull << 33)}},
    };
    for (const Expected& e : fixtures) {
        SCOPED_TRACE(e.fixture);
        const std::string path = FixturePath(e.fixture);
        // An empty path means the fixture is absent: it is reported and skipped, not failed.
        if (path.empty()) {
            std::printf("fixture not found: %s\n", e.fixture);
            continue;
        }
        StreamFile file(path, 188);
        TPacketBrowser browser;
        browser.Open(file.Stream());
        std::vector<int64_t> found;
        std::vector<uint64_t> times;
        // Rows are fetched in blocks of kRefreshPackets; made may be smaller on the last block.
        for (int64_t at = 0; at < file.Count(); at += kRefreshPackets) {
            std::vector<TTSPacketInfo> rows(kRefreshPackets);
            int32_t gray = 0;
            const int32_t made =
                browser.RefreshPosition(file.Offset(at), kRefreshPackets, rows.data(), gray);
            for (int32_t i = 0; i < made; ++i) {
                RowCells cells;
                RowCellTexts(rows[static_cast<size_t>(i)], cells);
                // Only rows the list labels SCTE35 are checked, so found holds exactly the packets
                // classified as splice information.
                if (cells[kColPSI] != "SCTE35") continue;
                EXPECT_EQ(rows[static_cast<size_t>(i)].TransportStreamProgram.PID, e.pid);
                found.push_back(at + i);
                FieldTree tree;
                tree.SetNotes(true);
                // The tree is built from the row's own offset and table_id, as the browser builds
                // it for a selected row.
                ASSERT_TRUE(browser.RefreshTSPacket(rows[static_cast<size_t>(i)].Offset,
                                                    rows[static_cast<size_t>(i)].TableID, tree));
                const std::string text = tree.ToText("  ");
                EXPECT_NE(text.find("(correct)"), std::string::npos) << text;
                // Every field line of the section lies in this packet.
                const int64_t offset = rows[static_cast<size_t>(i)].Offset;
                // Nodes are numbered 1 to Count(); nodes with no byte range are skipped, and every
                // other range must lie in this row's 188 bytes.
                for (FieldTree::Node n = 1; n <= tree.Count(); ++n) {
                    const FieldByteRange r = tree.Range(n);
                    if (r.length == 0) continue;
                    EXPECT_GE(r.offset, offset);
                    EXPECT_LE(r.offset + r.length, offset + 188);
                }
                TMPEGTSSCTE35PacketParserEx parser;
                const Bytes packet = file.Packet(at + i);
                // A fresh parser on the lone packet gives the cue compared below.
                parser.ParseData(packet.data(), 188, file.Stream(), offset);
                EXPECT_EQ(parser.Cue().splice_command_type, e.command);
                // Cues without a splice time add nothing, so a fixture carrying only splice_null
                // expects an empty list.
                if (parser.Cue().has_pts_time) times.push_back(parser.Cue().SpliceTime());
            }
        }
        // Compared in order, which also checks the fixture's scan order.
        EXPECT_EQ(found, e.packets);
        EXPECT_EQ(times, e.spliceTimes);
    }
}
