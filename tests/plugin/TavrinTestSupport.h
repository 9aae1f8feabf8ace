#pragma once
#include <QSettings>
#include <QVariant>
#include <cstdint>
#include <string>
#include <vector>

#include "validation/ReportCollector.h"
#include "validation/VantorModule.h"

// A delivered message split into its check number and the text after "[NNN] ".
struct Delivered {
    int32_t check = -1;
    int32_t type = 0;
    std::string text;
};
std::vector<Delivered> Parse(const std::vector<TReportMessage>& messages);
std::vector<Delivered> OfCheck(const std::vector<Delivered>& all, int32_t check);
bool HasCheck(const std::vector<Delivered>& all, int32_t check);

// The "Vantor" settings the plug-in reads at construction and writes at destruction.
QSettings& VantorSettings();
void ClearVantorSettings();
void StoreSetting(const char* group, const QString& key, const QVariant& value);

// The built module, loaded by path as the host does.
std::string ModulePath();

// Runs one file through a freshly loaded module and returns every message it delivered.
std::vector<TReportMessage> ValidateFile(const std::string& path);

// The packet at `offset` as text for messages ("0x" and 16 upper-case digits).
std::string Offset16(int64_t offset);

// Synthetic packets: PID, payload start, adaptation field and section contents.
std::vector<uint8_t> Packet(uint16_t pid, std::vector<uint8_t> payload = {}, bool start = false);
// A PAT listing (program number, PMT PID) pairs, one section in one packet.
std::vector<uint8_t> PatPacket(const std::vector<std::pair<uint16_t, uint16_t>>& programs,
                               uint8_t tableId = 0, bool syntax = true, bool zeroBit = false);
// A PMT on `pid` with (stream_type, PID) entries.
std::vector<uint8_t> PmtPacket(uint16_t pid, uint16_t program,
                               const std::vector<std::pair<uint8_t, uint16_t>>& streams,
                               bool syntax = true, bool zeroBit = false);
// An adaptation-only packet carrying a PCR (system clock ticks).
std::vector<uint8_t> PcrPacket(uint16_t pid, int64_t clock, bool discontinuity = false);
void Append(std::vector<uint8_t>& stream, const std::vector<uint8_t>& packet, int times = 1);
