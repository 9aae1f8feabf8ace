/*
 * Turns the module's messages into records with a check number and picks them out by check. It
 * gives the tests one per-user settings store that they clear and write before each run, and it
 * runs a single file through a newly loaded module while keeping every message that module
 * delivers. It also builds synthetic 188-byte transport packets for the stream tests: plain
 * payload packets, single-section PAT and PMT packets, and adaptation-only PCR packets.
 */
#include "tests/plugin/TavrinTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

// Only a message that has at least 6 characters, '[' first and "] " at index 4 is split:
// characters 1 to 3 give the check and the text starts at index 6. For example, "[405] Lost" gives
// check 405 and text "Lost". Any other message keeps check -1 and its whole text.
std::vector<Delivered> Parse(const std::vector<TReportMessage>& messages) {
    std::vector<Delivered> out;
    for (const TReportMessage& m : messages) {
        Delivered d;
        d.type = m.ReportType;
        if (m.ReportMessage.size() >= 6 && m.ReportMessage[0] == '[' &&
            m.ReportMessage.compare(4, 2, "] ") == 0) {
            d.check = std::stoi(m.ReportMessage.substr(1, 3));
            d.text = m.ReportMessage.substr(6);
        } else {
            d.text = m.ReportMessage;
        }
        out.push_back(d);
    }
    return out;
}

std::vector<Delivered> OfCheck(const std::vector<Delivered>& all, int32_t check) {
    std::vector<Delivered> out;
    for (const Delivered& d : all)
        if (d.check == check) out.push_back(d);
    return out;
}

bool HasCheck(const std::vector<Delivered>& all, int32_t check) {
    return !OfCheck(all, check).empty();
}

// The function-local static is built on the first call, and every helper and test then shares that
// one QSettings object, in native format and user scope.
QSettings& VantorSettings() {
    static QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                              "Corvane Media Solutions", "Vantor");
    return settings;
}

void ClearVantorSettings() {
    // The clear is synced right away so that the persistent store is already empty when the next
    // run reads it.
    VantorSettings().clear();
    VantorSettings().sync();
}

void StoreSetting(const char* group, const QString& key, const QVariant& value) {
    // The group is opened and closed around the single key, so the stored key is "group/key".
    // Syncing after each write makes the value visible to a module or command started afterwards.
    VantorSettings().beginGroup(group);
    VantorSettings().setValue(key, value);
    VantorSettings().endGroup();
    VantorSettings().sync();
}

std::string ModulePath() {
    // The path is fixed when the tests are built, through the macro.
    return TAVRIN_MODULE_PATH;
}

std::vector<TReportMessage> ValidateFile(const std::string& path) {
    TReportCollector sink;
    std::vector<TReportMessage> all;
    {
        TVantorModule module;
        std::string error;
        EXPECT_TRUE(module.Load(ModulePath(), &sink, error)) << error;
        // If the loaded module has no control, the messages collected so far come back and nothing
        // is run.
        if (!module.Control()) return all;
        // Each call moves whatever the collector has gathered since the previous call into all.
        // Returning true lets the run go on.
        const auto drain = [&] {
            for (TReportMessage& m : sink.TakeNew()) all.push_back(std::move(m));
            return true;
        };
        EXPECT_EQ(module.Run(path, drain), TVantorModule::RunResult::Completed);
    }
    for (TReportMessage& m : sink.TakeNew()) all.push_back(std::move(m));
    return all;
}

std::string Offset16(int64_t offset) {
    char text[24];
    // The offset is printed as 16 upper-case hex digits after "0x". For example, 376 becomes
    // "0x0000000000000178".
    std::snprintf(text, sizeof text, "0x%.16llX", static_cast<unsigned long long>(offset));
    return text;
}

std::vector<uint8_t> Packet(uint16_t pid, std::vector<uint8_t> payload, bool start) {
    // Bytes the payload does not reach stay 0xFF. Payload beyond 184 bytes is dropped.
    std::vector<uint8_t> p(188, 0xFF);
    p[0] = 0x47;
    // 0x40 sets payload_unit_start_indicator, and the PID's top 5 bits share this byte with it.
    p[1] = static_cast<uint8_t>((start ? 0x40 : 0) | (pid >> 8 & 0x1F));
    p[2] = static_cast<uint8_t>(pid & 0xFF);
    // 0x10 marks the packet as payload only with continuity_counter 0. Tests that need real
    // counters overwrite the low nibble.
    p[3] = 0x10;
    for (size_t i = 0; i < payload.size() && i < 184; ++i) p[4 + i] = payload[i];
    return p;
}

namespace {

// Pointer field, then the section with its header bits and a dummy CRC.
std::vector<uint8_t> Section(uint8_t tableId, bool syntax, bool zeroBit, uint16_t extension,
                             const std::vector<uint8_t>& body) {
    // section_length counts everything after itself. That is 5 bytes (table_id_extension, version
    // byte, section_number, last_section_number), then the body, then the 4 CRC bytes. An empty
    // body gives 9.
    const size_t length = 5 + body.size() + 4;
    // The leading 0x00 is the pointer_field, so the section begins straight after it. 0xC1 encodes
    // version 0 with current_next_indicator set, and section 0 of last section 0.
    std::vector<uint8_t> s = {0x00,
                              tableId,
                              static_cast<uint8_t>((syntax ? 0x80 : 0) | (zeroBit ? 0x40 : 0) |
                                                   0x30 | (length >> 8 & 0x0F)),
                              static_cast<uint8_t>(length & 0xFF),
                              static_cast<uint8_t>(extension >> 8),
                              static_cast<uint8_t>(extension & 0xFF),
                              0xC1,
                              0x00,
                              0x00};
    s.insert(s.end(), body.begin(), body.end());
    s.insert(s.end(), {0x12, 0x34, 0x56, 0x78});
    return s;
}

}  // namespace

std::vector<uint8_t> PatPacket(const std::vector<std::pair<uint16_t, uint16_t>>& programs,
                               uint8_t tableId, bool syntax, bool zeroBit) {
    std::vector<uint8_t> body;
    for (const auto& [number, pid] : programs)
        body.insert(body.end(), {static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number),
                                 static_cast<uint8_t>(0xE0 | pid >> 8), static_cast<uint8_t>(pid)});
    // The table_id_extension, which is the transport_stream_id, is always 1.
    return Packet(0, Section(tableId, syntax, zeroBit, 1, body), true);
}

std::vector<uint8_t> PmtPacket(uint16_t pid, uint16_t program,
                               const std::vector<std::pair<uint8_t, uint16_t>>& streams,
                               bool syntax, bool zeroBit) {
    // The PCR PID is the first stream's PID, or 0x1FFF when no stream is listed. The body then
    // begins with program_info_length 0, given with its reserved bits.
    const uint16_t pcr = streams.empty() ? 0x1FFF : streams.front().second;
    std::vector<uint8_t> body = {static_cast<uint8_t>(0xE0 | pcr >> 8), static_cast<uint8_t>(pcr),
                                 0xF0, 0x00};
    for (const auto& [type, es] : streams)
        body.insert(body.end(), {type, static_cast<uint8_t>(0xE0 | es >> 8),
                                 static_cast<uint8_t>(es), 0xF0, 0x00});
    return Packet(pid, Section(2, syntax, zeroBit, program, body), true);
}

std::vector<uint8_t> PcrPacket(uint16_t pid, int64_t clock, bool discontinuity) {
    auto p = Packet(pid);
    // 0x20 marks the packet as adaptation field only. A length of 183 fills the rest of the
    // packet, and 0x10 is the PCR flag.
    p[3] = 0x20;
    p[4] = 183;
    p[5] = static_cast<uint8_t>(0x10 | (discontinuity ? 0x80 : 0));
    // The 27 MHz clock splits into a 33-bit base in 90 kHz units and a 9-bit extension. For
    // example, 27000300 ticks gives base 90001 and extension 0.
    const int64_t base = clock / 300, extension = clock % 300;
    p[6] = static_cast<uint8_t>(base >> 25);
    p[7] = static_cast<uint8_t>(base >> 17);
    p[8] = static_cast<uint8_t>(base >> 9);
    p[9] = static_cast<uint8_t>(base >> 1);
    // This byte holds the base's low bit, 6 reserved bits set to 1 (0x7E), and the extension's top
    // bit.
    p[10] = static_cast<uint8_t>((base & 1) << 7 | 0x7E | extension >> 8);
    p[11] = static_cast<uint8_t>(extension);
    return p;
}

void Append(std::vector<uint8_t>& stream, const std::vector<uint8_t>& packet, int times) {
    for (int i = 0; i < times; ++i) stream.insert(stream.end(), packet.begin(), packet.end());
}
