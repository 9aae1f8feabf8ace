/*
 * PacketWriter appends 188-byte packets to a caller's vector, stamping a per-PID continuity
 * counter kept across all its calls and an optional PCR, and it splits runs of section bytes into
 * packets with pointer fields. LongSection and PmtBody build PSI sections with a CRC.
 * MakeWideStream emits each round's PAT, PMTs, PES starts and filler, and WideStreamPackets
 * predicts per-PID packet counts from the same arithmetic, so the two must change together.
 */
#include "tests/support/WideStreams.h"

#include <algorithm>
#include <array>

#include "operations/MPEG_CRC.h"

namespace {

// 200 entries of 4 bytes give an 812-byte section, header and CRC included, within the 1021-byte
// section_length limit of a PAT.
constexpr int32_t kProgramsPerPatSection = 200;
constexpr int32_t kLongSection = 4096;

class PacketWriter {
  public:
    // Counters start at 0 for all 8192 PIDs and run on across calls.
    explicit PacketWriter(std::vector<uint8_t>& out) : out_(out) { counters_.fill(0); }

    // One packet of `pid` with `payload` (padded with 0xFF), an adaptation field with a PCR when
    // `pcr` is not negative.
    void Packet(uint16_t pid, bool unitStart, const uint8_t* payload, size_t size,
                int64_t pcr = -1) {
        std::array<uint8_t, 188> p;
        p.fill(0xFF);
        p[0] = 0x47;
        p[1] = static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8 & 0x1F));
        p[2] = static_cast<uint8_t>(pid);
        // The array is indexed by the 13-bit PID, so pid must stay below 8192.
        uint8_t& counter = counters_[pid];
        size_t at = 4;
        if (pcr >= 0) {
            // The 27 MHz PCR splits into a 90 kHz base and a remainder below 300; round 1's
            // 1080000 gives base 3600 and extension 0.
            const int64_t base = pcr / 300, extension = pcr % 300;
            // adaptation_field_length 7 with only the PCR flag, then 33 base bits, six reserved
            // bits set by 0x7E, and 9 extension bits.
            const uint8_t field[] = {7,
                                     0x10,
                                     uint8_t(base >> 25),
                                     uint8_t(base >> 17),
                                     uint8_t(base >> 9),
                                     uint8_t(base >> 1),
                                     uint8_t(((base & 1) << 7) | 0x7E | (extension >> 8)),
                                     uint8_t(extension)};
            std::copy(std::begin(field), std::end(field), p.begin() + 4);
            at += sizeof field;
        }
        // adaptation_field_control is 11 with a PCR and 01 for payload only.
        p[3] = static_cast<uint8_t>((pcr >= 0 ? 0x30 : 0x10) | counter);
        counter = (counter + 1) & 0x0F;
        // Room is 184 bytes, or 176 after a PCR field; the rest of the payload is dropped.
        std::copy_n(payload, std::min(size, p.size() - at), p.begin() + static_cast<long>(at));
        out_.insert(out_.end(), p.begin(), p.end());
    }

    // Sections back to back on `pid`: each packet starting a section gets a pointer field.
    void Sections(uint16_t pid, const std::vector<uint8_t>& bytes,
                  const std::vector<size_t>& starts) {
        // `at` is the next byte of `bytes` to send, and `next` is the first section start not
        // before it.
        size_t at = 0, next = 0;
        while (at < bytes.size()) {
            while (next < starts.size() && starts[next] < at) ++next;
            // A packet starts a unit when a section begins within the 183 bytes left beside the
            // pointer byte; a start exactly at at + 183 falls to the next packet with pointer 0.
            // With at 184 and a start at 200, the pointer is 16.
            const bool unitStart = next < starts.size() && starts[next] < at + 183;
            std::vector<uint8_t> payload;
            if (unitStart) payload.push_back(static_cast<uint8_t>(starts[next] - at));
            // Only the final packet runs short; Packet pads it with 0xFF, which a reader takes as
            // stuffing.
            const size_t take = std::min(bytes.size() - at, 184 - payload.size());
            payload.insert(payload.end(), bytes.begin() + static_cast<long>(at),
                           bytes.begin() + static_cast<long>(at + take));
            Packet(pid, unitStart, payload.data(), payload.size());
            at += take;
        }
    }

  private:
    std::vector<uint8_t>& out_;
    std::array<uint8_t, 8192> counters_;
};

void Put16(std::vector<uint8_t>& s, uint32_t value) {
    s.push_back(static_cast<uint8_t>(value >> 8));
    s.push_back(static_cast<uint8_t>(value));
}

// A long-form section: header with `extension`, section numbers, `body`, CRC.
std::vector<uint8_t> LongSection(uint8_t tableId, uint32_t extension, uint8_t number, uint8_t last,
                                 const std::vector<uint8_t>& body) {
    std::vector<uint8_t> s = {tableId, 0, 0};
    Put16(s, extension);
    s.push_back(0xC1);  // version 0, current
    s.push_back(number);
    s.push_back(last);
    s.insert(s.end(), body.begin(), body.end());
    // section_length counts what follows the 3-byte header, including the 4 CRC bytes still to
    // come; a one-entry PAT, 12 bytes so far, gets 13.
    const size_t length = s.size() - 3 + 4;
    s[1] = static_cast<uint8_t>(0xB0 | (length >> 8));
    s[2] = static_cast<uint8_t>(length);
    const uint32_t crc = MPEGCRC32(s.data(), static_cast<int64_t>(s.size()));
    // The CRC over header and body is appended big-endian, so a CRC over the whole section comes
    // out 0.
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
    return s;
}

// One section alone on its PID from the start of a packet.
void SectionPackets(PacketWriter& writer, uint16_t pid, const std::vector<uint8_t>& section) {
    writer.Sections(pid, section, {0});
}

std::vector<uint8_t> PmtBody(uint16_t pcrPid, const std::vector<std::pair<uint8_t, uint16_t>>& es) {
    std::vector<uint8_t> body;
    Put16(body, 0xE000u | pcrPid);
    Put16(body, 0xF000u);
    for (const auto& [type, pid] : es) {
        body.push_back(type);
        Put16(body, 0xE000u | pid);
        Put16(body, 0xF000u);
    }
    return body;
}

int32_t LastWidePid(const WideStreamShape& shape) {
    // The PMT PID one program past the last, minus one, is the last elementary PID; 2 programs of
    // 7 streams give 0x2F.
    return WidePmtPid(shape.programs + 1, shape) - 1;
}

}  // namespace

std::vector<uint8_t> MakeWideStream(const WideStreamShape& shape) {
    std::vector<uint8_t> out;
    PacketWriter writer(out);
    // Ceiling division with at least one section, so zero programs still yield an empty PAT; 1019
    // programs need 6 sections.
    const int32_t patSections =
        std::max(1, (shape.programs + kProgramsPerPatSection - 1) / kProgramsPerPatSection);
    for (int32_t round = 0; round < shape.rounds; ++round) {
        for (int32_t section = 0; section < patSections; ++section) {
            std::vector<uint8_t> body;
            const int32_t first = section * kProgramsPerPatSection + 1;
            const int32_t end = std::min(shape.programs, first + kProgramsPerPatSection - 1);
            for (int32_t number = first; number <= end; ++number) {
                Put16(body, static_cast<uint32_t>(number));
                Put16(body, 0xE000u | WidePmtPid(number, shape));
            }
            SectionPackets(writer, 0x0000,
                           LongSection(0x00, 1, static_cast<uint8_t>(section),
                                       static_cast<uint8_t>(patSections - 1), body));
        }
        // 40 ms at 27000 ticks per ms: round 1 is 1080000, and round 0 is 0.
        const int64_t pcr = int64_t{round} * 40 * 27000;
        for (int32_t number = 1; number <= shape.programs; ++number) {
            const uint16_t pmt = WidePmtPid(number, shape);
            std::vector<std::pair<uint8_t, uint16_t>> es;
            // The first stream is type 0x1B on pmt + 1, which is also the PCR PID; the rest are
            // type 0x0F.
            for (int32_t i = 1; i <= shape.streamsPerProgram; ++i)
                es.push_back({i == 1 ? 0x1B : 0x0F, static_cast<uint16_t>(pmt + i)});
            SectionPackets(writer, pmt,
                           LongSection(0x02, static_cast<uint32_t>(number), 0, 0,
                                       PmtBody(static_cast<uint16_t>(pmt + 1), es)));
            for (int32_t i = 1; i <= shape.streamsPerProgram; ++i) {
                // The PTS is the PCR in 90 kHz plus one second: round 1 gives 93600.
                const int64_t pts = pcr / 300 + 90000;
                // The last two payload bytes tag the low byte of the program number and the stream
                // index.
                const uint8_t pes[] = {0,
                                       0,
                                       1,
                                       uint8_t(i == 1 ? 0xE0 : 0xC0),
                                       0,
                                       0,
                                       0x80,
                                       0x80,
                                       5,
                                       uint8_t(0x21 | ((pts >> 29) & 0x0E)),
                                       uint8_t(pts >> 22),
                                       uint8_t((pts >> 14) | 1),
                                       uint8_t(pts >> 7),
                                       uint8_t((pts << 1) | 1),
                                       uint8_t(number),
                                       uint8_t(i)};
                writer.Packet(static_cast<uint16_t>(pmt + i), true, pes, sizeof pes,
                              i == 1 ? pcr : -1);
            }
        }
        if (shape.fillLowPids) {
            const uint8_t filler[] = {0x00};
            // Filler packets have an empty payload, so they are all 0xFF after the header; the
            // PIDs after the programs stop before the null PID 0x1FFF.
            for (int32_t pid = 1; pid < 0x20; ++pid)
                writer.Packet(static_cast<uint16_t>(pid), false, filler, 0);
            for (int32_t pid = LastWidePid(shape) + 1; pid < 0x1FFF; ++pid)
                writer.Packet(static_cast<uint16_t>(pid), false, filler, 0);
        }
    }
    return out;
}

int64_t WideStreamPackets(const WideStreamShape& shape, uint16_t pid) {
    if (pid == 0) {
        const int32_t patSections =
            std::max(1, (shape.programs + kProgramsPerPatSection - 1) / kProgramsPerPatSection);
        int64_t perRound = 0;
        for (int32_t section = 0; section < patSections; ++section) {
            const int32_t programs =
                std::min(kProgramsPerPatSection, shape.programs - section * kProgramsPerPatSection);
            // Each PAT section costs its pointer byte, 8 header bytes, 4 CRC bytes and 4 bytes per
            // program, sent in 184-byte packets: 200 programs make 813 bytes, which is 5 packets.
            const int32_t bytes = 1 + 12 + 4 * std::max(programs, 0);
            perRound += (bytes + 183) / 184;
        }
        return perRound * shape.rounds;
    }
    // PMT and stream PIDs each take one packet per round; this holds while a PMT and its pointer
    // byte fit in 184 bytes, which allows up to 33 streams per program.
    const bool programPid = pid >= 0x20 && pid <= LastWidePid(shape);
    // With filler, every PID from 1 to 0x1FFE gets one packet per round; without it, only the
    // program PIDs do.
    if (programPid || (shape.fillLowPids && pid < 0x1FFF)) return shape.rounds;
    return 0;
}

std::vector<uint8_t> MakeLongSectionStream(int32_t chains, int32_t sectionsPerChain) {
    std::vector<uint8_t> out;
    PacketWriter writer(out);
    std::vector<uint8_t> pat;
    Put16(pat, 1);
    Put16(pat, 0xE000u | 0x0020);
    SectionPackets(writer, 0x0000, LongSection(0x00, 1, 0, 0, pat));
    // PCR PID 0x1FFF means no PCR; the one stream is type 0x05 on 0x0100, which carries the
    // private sections.
    SectionPackets(writer, 0x0020, LongSection(0x02, 1, 0, 0, PmtBody(0x1FFF, {{0x05, 0x0100}})));
    for (int32_t chain = 0; chain < chains; ++chain) {
        std::vector<uint8_t> privateBytes, eitBytes;
        std::vector<size_t> privateStarts, eitStarts;
        for (int32_t i = 0; i < sectionsPerChain; ++i) {
            privateStarts.push_back(privateBytes.size());
            // section_length 4093 brings each private section, with its header, to kLongSection
            // bytes.
            const size_t length = kLongSection - 3;
            privateBytes.push_back(0x80);
            privateBytes.push_back(static_cast<uint8_t>(0x70 | (length >> 8)));
            privateBytes.push_back(static_cast<uint8_t>(length));
            // Each byte is b + i truncated to 8 bits, so the sections of a chain differ.
            for (size_t b = 0; b < length; ++b)
                privateBytes.push_back(static_cast<uint8_t>(b + size_t(i)));

            // EIT schedule: service 1, events of 200 bytes (12 header + 188 of a short event).
            std::vector<uint8_t> body;
            Put16(body, 1);  // transport_stream_id
            Put16(body, 1);  // original_network_id
            // segment_last_section_number is the chain's last section; 0x50 as last_table_id keeps
            // the schedule to one table.
            body.push_back(static_cast<uint8_t>(sectionsPerChain - 1));
            body.push_back(0x50);
            while (body.size() + 200 + 4 + 8 <= size_t(kLongSection) - 3 - 4) {
                // Taking the event_id from the body's size makes it distinct within the section.
                Put16(body, static_cast<uint32_t>(body.size()));  // event_id
                const uint8_t start[] = {0xE4, 0x3B, 0x12, 0x00, 0x00, 0x01, 0x00, 0x00};
                body.insert(body.end(), std::begin(start), std::end(start));
                Put16(body, 0x9000u | 188);  // running, descriptors_loop_length
                body.push_back(0x4D);        // short_event_descriptor
                body.push_back(186);
                body.insert(body.end(), {'e', 'n', 'g', 90});
                for (int c = 0; c < 90; ++c) body.push_back(static_cast<uint8_t>('A' + c % 26));
                body.push_back(90);
                for (int c = 0; c < 90; ++c) body.push_back(static_cast<uint8_t>('a' + c % 26));
            }
            const std::vector<uint8_t> section = LongSection(
                0x50, 1, static_cast<uint8_t>(i), static_cast<uint8_t>(sectionsPerChain - 1), body);
            eitStarts.push_back(eitBytes.size());
            eitBytes.insert(eitBytes.end(), section.begin(), section.end());
        }
        // Within each chain, all private sections go out before its EIT sections, each run packed
        // with no stuffing, while the counters carry on per PID.
        writer.Sections(0x0100, privateBytes, privateStarts);
        writer.Sections(0x0012, eitBytes, eitStarts);
    }
    return out;
}
