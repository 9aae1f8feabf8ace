/*
 * Validates an MPEG-2 transport stream fed in pieces: AddData appends to FBuffer, and ProcessData
 * finds the packet length and in-point, walks the packets and reports each corrupt stretch as a
 * 302 and 303 pair. Each packet goes to FMonitor and to the parser, whose fields drive the packet,
 * PAT and PMT checks; findings reach the host through the report function. Consumed bytes are
 * added to FBytesProcessed, so every reported offset is a file offset. Finish runs the last pass
 * and closes the monitor once.
 */
#include "plugin/MP2TSA.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/StreamDetection.h"
#include "platform/DebugOut.h"
#include "plugin/ValidationSettings.h"

namespace {

constexpr int64_t kBufferCapacity = 5242880;
// Bytes kept when no packet start was found: enough to test every position again.
constexpr int64_t kHeldBack = 256;
// One transport packet: the unit that enough() and the sync-byte test count in, whatever
// FTSPacketSize is.
constexpr int64_t kTransportBytes = 188;

// The usual 302/303 texts give the offset as 16 upper-case hexadecimal digits.
unsigned long long Hex(int64_t offset) {
    return static_cast<unsigned long long>(offset);
}

}  // namespace

// Looks for a sync byte (0x47) whose byte one candidate length further on is also 0x47; candidates
// are tried in the order of kPacketLengths and the first match wins, so 0x47 at 5 and at 5+L gives
// Offset 5 and PacketLength L.
bool FindMPEGTSInPoint(const uint8_t* Data, int64_t Size, uint32_t& PacketLength, int64_t& Offset) {
    PacketLength = 0;
    Offset = 0;
    if (Data == nullptr || Size <= kPacketLengths[0]) return false;
    // The hunt ends at the first position too close to the end for the longest length, once
    // the shorter lengths that fit were tried there.
    const int64_t last = std::max<int64_t>(0, Size - std::end(kPacketLengths)[-1]);
    for (int64_t p = 0; p <= last; ++p) {
        // p moves on by FindSyncByte's result over the positions still allowed; landing past last
        // ends the hunt.
        p += FindSyncByte(Data + p, last + 1 - p);
        if (p > last) return false;
        const int64_t remaining = Size - p;
        for (const int length : kPacketLengths) {
            // A length that would read past the data ends the whole hunt, not just this candidate.
            if (remaining <= length) return false;
            if (Data[p + length] == 0x47) {
                PacketLength = static_cast<uint32_t>(length);
                Offset = p;
                return true;
            }
        }
    }
    return false;
}

TMP2TSA::TMP2TSA() : FBuffer(kBufferCapacity, 0) {
    Reset();
}

// Restores a fresh file's state: an empty buffer, 188-byte packets until an in-point says
// otherwise, no open stretch, no table shown, and a restarted monitor whose summary is still due.
void TMP2TSA::Reset() {
    FBuffer.Empty();
    FTSPacketSize = 188;
    FBytesProcessed = 0;
    FFirstProcessing = true;
    FHoleStartOffset = -1;
    FHoleEndOffset = -1;
    std::memset(FPIDInfoShown, 0, sizeof FPIDInfoShown);
    FMonitor.Start(FMeasurement, this);
    FMonitorFinished = false;
}

void TMP2TSA::SetMeasurement(const TR101290Settings& Settings) {
    FMeasurement = Settings;
    FMonitor.Start(FMeasurement, this);
}

void TMP2TSA::Finding(int32_t check, int32_t type, const char* text) {
    Report(kTavrinModuleFlag, type, check, text);
}

void TMP2TSA::SetReportFunction(TReportFunction::Function Function, void* Object) {
    FReportFunction.function = Function;
    FReportFunction.object = Object;
}

// Exceptions become E_FAIL with a debug line; bytes that cannot be judged yet stay in the buffer
// for the next call.
HRESULT TMP2TSA::AddData(const uint8_t* Data, int64_t Size) {
    try {
        FBuffer.AddData(Data, Size);
        return ProcessData(false);
    } catch (...) {
        DebugOut("kvz: Error in TMP2TSA.AddData call...");
        return E_FAIL;
    }
}

HRESULT TMP2TSA::Finish() {
    // The last pass runs first, so the tail's packets are counted in the monitor's summary; its
    // result is returned unless Finish itself fails.
    const HRESULT result = ProcessData(true);
    try {
        // The summary belongs to the file's one end, not to a play that finds nothing more.
        if (!FMonitorFinished) FMonitor.Finish();
        FMonitorFinished = true;
    } catch (...) {
        DebugOut("kvz: Error in TMP2TSA.Finish call...");
        return E_FAIL;
    }
    return result;
}

HRESULT TMP2TSA::Report(int32_t Module, int32_t ReportType, int32_t ValidationID,
                        const char* Text) {
    // Without a report function every finding is dropped.
    if (FReportFunction.function == nullptr) return E_FAIL;
    try {
        // Each byte is widened to one UTF-16 unit, which leaves the ASCII texts of this file
        // unchanged.
        const std::u16string text(Text, Text + std::strlen(Text));
        return FReportFunction.function(FReportFunction.object, Module, ReportType, text.c_str(),
                                        ValidationID, -1);
    } catch (...) {
        DebugOut("kvz: Error in TMP2TSA.Report call...");
        return E_FAIL;
    }
}

void TMP2TSA::Reportf(int32_t ValidationID, int32_t ReportType, const char* Format, ...) {
    if (FReportFunction.function == nullptr) return;
    char text[512];
    va_list args;
    va_start(args, Format);
    std::vsnprintf(text, sizeof text, Format, args);
    va_end(args);
    Report(kTavrinModuleFlag, ReportType, ValidationID, text);
}

// Adding Count to FBytesProcessed keeps FBytesProcessed + position equal to the file offset of
// each byte still held.
void TMP2TSA::Consume(int64_t Count) {
    // The monitor's packets of this block are about to move.
    FMonitor.EndBlock();
    FBytesProcessed += Count;
    FBuffer.SetFirst(FBuffer.First() + Count);
    FBuffer.Compact();
}

void TMP2TSA::KeepTail() {
    // With 1000 bytes held, 744 are consumed; 256 or fewer stay as they are.
    if (FBuffer.Len() > kHeldBack) Consume(FBuffer.Len() - kHeldBack);
}

HRESULT TMP2TSA::ProcessData(bool EndOfData) {
    try {
        // Taken once: the buffer moves only in Consume or KeepTail, and each of them is followed
        // by a return.
        const uint8_t* base = FBuffer.Head();
        const int64_t len = FBuffer.Len();
        // Closed by Consume before the buffer moves, or here on the way out of a failure.
        struct Block {
            TR101290Monitor& monitor;
            ~Block() { monitor.EndBlock(); }
        } block{FMonitor};
        FMonitor.BeginBlock();
        int64_t pos = 0;
        // No packet is judged before the first in-point; failing to find one opens a stretch at
        // offset 0, once, and keeps the tail to try again.
        if (FFirstProcessing) {
            uint32_t length = 0;
            int64_t offset = 0;
            if (!FindMPEGTSInPoint(base, len, length, offset)) {
                if (FHoleStartOffset < 0) {
                    FHoleStartOffset = 0;
                    Reportf(302, kReportError,
                            "Stream data corruption found. Start at offset 0x%.16llX .", Hex(0));
                }
                KeepTail();
                return S_OK;
            }
            FFirstProcessing = false;
            Reportf(201, kReportInfo, "MPEG-2 Transport Stream packet size = %u bytes.", length);
            if (offset > 0)
                Reportf(301, kReportWarning, "The stream starts with junk. Size = %lld.",
                        static_cast<long long>(offset));
            // The walk starts at the in-point with its length, so leading junk is reported but not
            // examined.
            FTSPacketSize = length;
            FMonitor.SetPacketLength(length);
            pos = offset;
        }
        // Before the end a packet is judged only once a whole packet after it could be seen:
        // whether it is followed by one or by the file's tail is known only then. At the end of
        // the file a packet needs its own 188 bytes, and a sync byte after it only where a
        // whole further packet follows.
        const auto enough = [&](int64_t remaining) {
            // Before the end, with 204-byte packets a pass stops when fewer than 392 bytes remain;
            // with 188-byte packets, when fewer than 376 remain.
            return EndOfData
                       ? remaining >= kTransportBytes
                       : remaining >= std::max<int64_t>(kHeldBack, FTSPacketSize + kTransportBytes);
        };
        while (enough(len - pos)) {
            const uint8_t* data = base + pos;
            const int64_t remaining = len - pos;
            const int64_t offset = FBytesProcessed + pos;
            const int64_t L = FTSPacketSize;
            // Before the end enough() leaves at least L+188 bytes, so data[L] is always tested;
            // only at the end may a last packet pass on its own sync byte, as when 300 bytes
            // remain and L is 188.
            const bool isPacket =
                data[0] == 0x47 && (remaining - L < kTransportBytes || data[L] == 0x47);
            if (isPacket) {
                // A packet closes any stretch still open, including one opened at offset 0 or by
                // an earlier call, at this packet's offset.
                if (FHoleStartOffset >= 0) {
                    FHoleEndOffset = offset;
                    Reportf(303, kReportError, "Stream data corruption end at offset 0x%.16llX .",
                            Hex(offset));
                    FHoleStartOffset = FHoleEndOffset = -1;
                }
                ExaminePacket(data, offset, remaining);
                pos += L;
                continue;
            }
            if (FHoleStartOffset < 0) {
                FHoleStartOffset = offset;
                Reportf(302, kReportError,
                        "Stream data corruption found. Start at offset 0x%.16llX .", Hex(offset));
            }
            // True only when the stretch begins at this position; a stretch carried over from an
            // earlier call is not counted again.
            const bool opened = FHoleStartOffset == offset;
            uint32_t length = 0;
            int64_t skip = 0;
            // The hunt starts at the failed position itself, so a new packet length found there
            // resumes with skip 0.
            if (!FindMPEGTSInPoint(data, remaining, length, skip)) {
                if (opened) ReportSyncLoss(data, remaining, offset);
                // With no in-point left, the stretch stays open for the next call.
                KeepTail();
                return S_OK;
            }
            if (opened) ReportSyncLoss(data, skip, offset);
            // The stretch ends where the new in-point starts; the size is reported again because
            // it may differ.
            FHoleEndOffset = offset + skip;
            Reportf(303, kReportError, "Stream data corruption end at offset 0x%.16llX .",
                    Hex(FHoleEndOffset));
            Reportf(201, kReportInfo, "MPEG-2 Transport Stream packet size = %u bytes.", length);
            FHoleStartOffset = FHoleEndOffset = -1;
            FTSPacketSize = length;
            FMonitor.SetPacketLength(length);
            pos += skip;
        }
        // Only bytes up to pos leave the buffer; what enough() refused waits for more data.
        Consume(pos);
        return S_OK;
    } catch (...) {
        DebugOut("kvz: Error in TMP2TSA.ProcessData call...");
        return E_FAIL;
    }
}

// Counts expected sync positions, L apart, that lack 0x47, stopping at the first one that has it
// or at Until: with L 188, Until 500 and no sync byte at 0, 188 or 376, it reports 3.
void TMP2TSA::ReportSyncLoss(const uint8_t* Data, int64_t Until, int64_t Offset) {
    // The stretch opens either at a missing sync byte or at a packet whose successor lacks one;
    // the expected positions count up to where packets were found again.
    const int64_t L = FTSPacketSize;
    int64_t at = Data[0] == 0x47 ? L : 0;
    // No loss is reported when the first expected position lies beyond the stretch or already
    // holds a sync byte.
    if (at >= Until || Data[at] == 0x47) return;
    int32_t bad = 0;
    for (int64_t k = at; k < Until && Data[k] != 0x47; k += L) ++bad;
    FMonitor.SyncLost(Offset + at, bad);
}

void TMP2TSA::ExaminePacket(const uint8_t* Packet, int64_t Offset, int64_t Remaining) {
    FMonitor.Packet(Packet, Offset,
                    FTSPacketSize == 192 && Remaining >= 192 ? Packet + kTransportBytes : nullptr);
    FMPEGTSParser.ParseData(Packet, kValidationPacketSize);
    const Ttransport_packet& p = FMPEGTSParser.transport_packet_class().transport_packet();
    RunPacketChecks(p, FMPEGTSParser.transport_packet_class().SeamlessSpliceDecoded(), Offset);
    RunTableChecks(p.PID, Offset);
}

void TMP2TSA::RunPacketChecks(const Ttransport_packet& p, bool SpliceRead, int64_t Offset) {
    const unsigned pid = p.PID;
    if (p.sync_byte != 0x47)
        Reportf(304, kReportWarning,
                "Packet Offset: 0x%.16llX PID: 0x%.4X. Invalid packet sync byte.", Hex(Offset),
                pid);
    if (p.transport_error_indicator == 1)
        Reportf(305, kReportWarning,
                "Packet Offset: 0x%.16llX PID: 0x%.4X. Transport error indicator is set.",
                Hex(Offset), pid);
    if (pid >= 3 && pid <= 15)
        Reportf(306, kReportWarning, "Packet Offset: 0x%.16llX Invalid packet PID - 0x%.4X.",
                Hex(Offset), pid);
    const Tadaptation_field& a = p.adaptation_field;
    // Marker bits the packet did not hold are not judged.
    if ((p.adaptation_field_control & 2) && a.adaptation_field_length != 0 &&
        a.adaptation_field_extension_flag == 1 && a.seamless_splice_flag == 1 && SpliceRead) {
        const uint32_t markers[] = {a.marker_bit0, a.marker_bit1, a.marker_bit2};
        for (int i = 0; i < 3; ++i)
            if (markers[i] != 1)
                Reportf(307, kReportWarning,
                        "Packet Offset: 0x%.16llX PID: 0x%.4X. Invalid marker bit %d in adaptation "
                        "field.",
                        Hex(Offset), pid, i + 1);
    }
}

void TMP2TSA::RunTableChecks(uint32_t PID, int64_t Offset) {
    const unsigned pid = PID;
    // Table details are shown once per file: the PAT under flag 0, the CAT under flag 1, and each
    // PMT under its own PID; Reset clears the flags.
    switch (FMPEGTSParser.LastPacketType()) {
        case kPacketPAT: {
            const Tprogram_association_section& s =
                FMPEGTSParser.program_association_section_class().program_association_section();
            if (s.table_id != 0)
                Reportf(308, kReportWarning,
                        "Packet Offset: 0x%.16llX PID: 0x%.4X. Invalid PAT-TableID (Value = "
                        "0x%.2X).",
                        Hex(Offset), pid, s.table_id);
            CheckSectionBits("PAT", 309, s.section_syntax_indicator, s.ZeroBit, pid, Offset);
            if (!FPIDInfoShown[0]) {
                FPIDInfoShown[0] = true;
                ReportPAT(Offset);
            }
            break;
        }
        case kPacketCAT:
            if (!FPIDInfoShown[1]) {
                FPIDInfoShown[1] = true;
                Reportf(207, kReportInfo, "Packet Offset: 0x%.16llX PID: 0x%.4X. CAT Table",
                        Hex(Offset), pid);
            }
            break;
        case kPacketPMT: {
            const TTS_program_map_section_class* pmt =
                FMPEGTSParser.GetTS_program_map_section_class(FMPEGTSParser.LastPMTIndex());
            // A PMT with no decoded section is neither checked nor shown.
            if (pmt == nullptr) break;
            const TTS_program_map_section& s = pmt->TS_program_map_section();
            CheckSectionBits("PMT", 311, s.section_syntax_indicator, s.zero_bit, pid, Offset);
            if (!FPIDInfoShown[PID & 0x1FFF]) {
                FPIDInfoShown[PID & 0x1FFF] = true;
                ReportPMT(PID, Offset);
            }
            break;
        }
        default:
            break;
    }
}

void TMP2TSA::CheckSectionBits(const char* Table, int32_t SyntaxCheck, uint32_t SyntaxIndicator,
                               uint32_t ZeroBit, unsigned PID, int64_t Offset) {
    // The indicator is reported as SyntaxCheck and the zero bit as SyntaxCheck + 1: 309 and 310
    // for the PAT, 311 and 312 for the PMT.
    if (SyntaxIndicator != 1)
        Reportf(SyntaxCheck, kReportWarning,
                "Packet Offset: 0x%.16llX PID: 0x%.4X. Invalid %s-section_syntax_indicator (Value "
                "= 0x00).",
                Hex(Offset), PID, Table);
    if (ZeroBit != 0)
        Reportf(SyntaxCheck + 1, kReportWarning,
                "Packet Offset: 0x%.16llX PID: 0x%.4X. Invalid zero bit in %s table.", Hex(Offset),
                PID, Table);
}

// Each line carries the offset of the packet where the PAT was first seen; every program gets a
// number line and a PMT PID line.
void TMP2TSA::ReportPAT(int64_t Offset) {
    const Tprogram_association_section& s =
        FMPEGTSParser.program_association_section_class().program_association_section();
    const auto o = Hex(Offset);
    Reportf(202, kReportInfo, "Packet Offset: 0x%.16llX PID: 0x0000. PAT Table - Table ID = %u", o,
            s.table_id);
    Reportf(203, kReportInfo,
            "Packet Offset: 0x%.16llX PID: 0x0000. PAT Table - Transport Stream ID = %u", o,
            s.transport_stream_id);
    Reportf(204, kReportInfo,
            "Packet Offset: 0x%.16llX PID: 0x0000. PAT Table - Programs Count = %d", o,
            s.programs_count);
    for (int i = 0; i < s.programs_count; ++i) {
        Reportf(205, kReportInfo,
                "Packet Offset: 0x%.16llX PID: 0x0000. PAT Table - Program(%d) Number = %u", o, i,
                s.program_number[i]);
        Reportf(206, kReportInfo,
                "Packet Offset: 0x%.16llX PID: 0x0000. PAT Table - Program(%d) PMT PID = 0x%.4X", o,
                i, s.PID[i]);
    }
}

// Dumps the PMT decoded last, with a type line and a PID line for each stream; RunTableChecks
// calls it only once it has a section.
void TMP2TSA::ReportPMT(uint32_t PID, int64_t Offset) {
    const TTS_program_map_section& s =
        FMPEGTSParser.GetTS_program_map_section_class(FMPEGTSParser.LastPMTIndex())
            ->TS_program_map_section();
    const auto o = Hex(Offset);
    const unsigned pid = PID;
    Reportf(208, kReportInfo, "Packet Offset: 0x%.16llX PID: 0x%.4X. PMT Table - Table ID = %u", o,
            pid, s.table_id);
    Reportf(209, kReportInfo,
            "Packet Offset: 0x%.16llX PID: 0x%.4X. PMT Table - Program Number = %u", o, pid,
            s.program_number);
    Reportf(210, kReportInfo, "Packet Offset: 0x%.16llX PID: 0x%.4X. PMT Table - PCR PID = 0x%.4X",
            o, pid, s.PCR_PID);
    Reportf(211, kReportInfo,
            "Packet Offset: 0x%.16llX PID: 0x%.4X. PMT Table - Streams Count = %d", o, pid,
            s.streams_count);
    for (int i = 0; i < s.streams_count; ++i) {
        Reportf(212, kReportInfo,
                "Packet Offset: 0x%.16llX PID: 0x%.4X. PMT Table - Stream #%d - Stream Type = "
                "(%u)(%s)",
                o, pid, i, s.stream_type[i], StreamTypeText(s.stream_type[i]));
        Reportf(213, kReportInfo,
                "Packet Offset: 0x%.16llX PID: 0x%.4X. PMT Table - Stream #%d - Elementary Stream "
                "PID = 0x%.4X",
                o, pid, i, s.elementary_PID[i]);
    }
}
