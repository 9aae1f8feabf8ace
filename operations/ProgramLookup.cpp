#include "operations/ProgramLookup.h"

#include <algorithm>

#include "browse/PacketSearch.h"
#include "core/TSFileStream.h"
#include "psi/PAT.h"
#include "psi/PMT.h"

namespace {

// Reads the packet at `Offset` and hands it to a section parser; true when a whole section was
// decoded.
bool ParseSectionAt(TSectionParser& Parser, const TSFileStream& Stream, int64_t Offset,
                    std::vector<uint8_t>& Packet) {
    Packet.resize(static_cast<size_t>(Stream.PacketLength));
    if (!Stream.ReadPacket(Offset, Packet.data())) return false;
    return Parser.ParseData(Packet.data(), Stream.PacketLength, Stream, Offset) == S_OK &&
           Parser.State() == TSectionParser::SectionState::Decoded;
}

// Adds the PMT PIDs of a decoded PAT section; a PAT of several sections names the PMT PIDs of all
// of them, so only its first section starts the set afresh.
void CollectPMTPIDs(const TMPEGTSPATPacketParserEx& Parser, std::bitset<8192>& PIDs) {
    const TProgramAssociationTable& t = Parser.FProgramAssociationTable;
    if (t.section_number == 0) PIDs.reset();
    for (int32_t i = 0; i < std::max(t.program_count, 0); ++i)
        if (t.program_number[i] != 0) PIDs.set(t.PID[i] & 0x1FFF);
}

}  // namespace

std::vector<uint16_t> FirstPATPMTPIDs(RunInput& Input) {
    const TSFileStream stream = MakeTSFileStream(Input.file, Input.packetLength, Input.junkLength);
    TMPEGTSPATPacketParserEx pat;
    std::vector<uint8_t> packet;
    std::bitset<8192> pids;
    std::bitset<256> sections;  // of the first PAT, until each has come or one comes again
    PacketQuery query;
    query.pid = 0;
    query.payloadStart = true;
    query.match = [&](const TTransportStreamProgram&, int64_t offset) {
        if (!ParseSectionAt(pat, stream, offset, packet)) return false;
        const TProgramAssociationTable& t = pat.FProgramAssociationTable;
        const uint32_t number = t.section_number & 0xFF;
        if (sections[number]) return true;
        sections.set(number);
        const std::bitset<8192> before = pids;  // section 0 may come after others
        CollectPMTPIDs(pat, pids);
        pids |= before;
        return sections.count() > (t.last_section_number & 0xFF);
    };
    FindPacketForward(Input.file, Input.packetLength, Input.junkLength, query);
    std::vector<uint16_t> result;
    for (int pid = 0; pid < 8192; ++pid)
        if (pids[static_cast<size_t>(pid)]) result.push_back(static_cast<uint16_t>(pid));
    return result;
}

RunResult FindProgramStreams(RunInput& Input, uint16_t ProgramNumber, ProgramStreams& Streams,
                             const std::atomic<bool>* Cancel) {
    const TSFileStream stream = MakeTSFileStream(Input.file, Input.packetLength, Input.junkLength);
    TMPEGTSPATPacketParserEx pat;
    TMPEGTSPMTPacketParserEx pmt;
    std::vector<uint8_t> packet;
    std::bitset<8192> pmtPIDs;
    // Before the first PAT of the file that PAT is in force, so that a PMT sent ahead of it is
    // found too.
    for (uint16_t pid : FirstPATPMTPIDs(Input)) pmtPIDs.set(pid);
    // After it, the PAT read last names the PMT PIDs; a PMT packet of another program is passed
    // over.
    PacketQuery query;
    query.payloadStart = true;
    query.match = [&](const TTransportStreamProgram& p, int64_t offset) {
        if (p.PID == 0) {
            if (ParseSectionAt(pat, stream, offset, packet)) CollectPMTPIDs(pat, pmtPIDs);
            return false;
        }
        return pmtPIDs[p.PID & 0x1FFF] && ParseSectionAt(pmt, stream, offset, packet) &&
               pmt.FProgramMapTable.program_number == ProgramNumber;
    };
    SearchControl control;
    control.cancel = Cancel;
    const auto found =
        FindPacketForward(Input.file, Input.packetLength, Input.junkLength, query, control);
    const bool cancelled = Cancel && Cancel->load(std::memory_order_relaxed);
    if (cancelled) return RunFailure(RunStatus::Cancelled, "cancelled");
    if (!found) return RunFailure(RunStatus::BadInput, "PMT not found.");
    const TProgramMapTable& table = pmt.FProgramMapTable;
    Streams.pmtPID = static_cast<uint16_t>(TSPacketPID(packet.data(), kTransportPacketSize));
    Streams.pcrPID = static_cast<uint16_t>(table.PCR_PID & 0x1FFF);
    Streams.elementaryPIDs.clear();
    for (int32_t i = 0; i < table.ProgramsCount(); ++i)
        Streams.elementaryPIDs.push_back(
            static_cast<uint16_t>(table.program_list[i]->elementary_PID));
    return {};
}

std::vector<uint16_t> ProgramPIDsToKeep(const ProgramStreams& Streams) {
    std::vector<uint16_t> pids = Streams.elementaryPIDs;
    const uint16_t pcr = Streams.pcrPID;
    const bool carried =
        pcr == Streams.pmtPID || std::find(pids.begin(), pids.end(), pcr) != pids.end();
    if (pcr != 0 && pcr != 0x1FFF && !carried) pids.push_back(pcr);
    return pids;
}
