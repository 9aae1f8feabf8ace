/*
 * Walks the raw packets of an input in blocks of 1024 packet lengths, regaining step on sync bytes
 * after junk. That walk is used to find the PMT PIDs of the first PAT section that decodes.
 * CollectPMTPIDs starts its set empty on each call.
 */
#include "operations/PacketWalk.h"

#include <algorithm>

#include "core/TSFileStream.h"
#include "psi/PAT.h"

namespace {

constexpr int64_t kPacketsPerBlock = 1024;

}  // namespace

void CollectPMTPIDs(const TMPEGTSPATPacketParserEx& parser, std::bitset<8192>& pids) {
    pids.reset();
    const TProgramAssociationTable& t = parser.FProgramAssociationTable;
    // Entries with program_number 0 name the network PID rather than a PMT and are skipped; each
    // PID is masked to 13 bits.
    for (int32_t i = 0; i < std::max(t.program_count, 0); ++i)
        if (t.program_number[i] != 0) pids.set(t.PID[i] & 0x1FFF);
}

bool ForEachPacketFrom(RunInput& Input, int64_t Start,
                       const std::function<bool(const uint8_t*, int64_t)>& Visit) {
    const int64_t L = Input.packetLength;
    // A packet length of zero or less could never advance the walk, so the walk is refused.
    if (L <= 0) return false;
    std::vector<uint8_t> block(static_cast<size_t>(kPacketsPerBlock * L));
    int64_t base = Start;
    for (;;) {
        const int64_t n = Input.file.ReadAt(base, block.data(), block.size());
        if (n < 0) return false;
        // A read shorter than one packet means the end of input.
        if (n < kTransportPacketSize) return true;
        int64_t p = 0;
        // Find a sync byte confirmed by the one a packet length further, where there is one.
        while (p + kTransportPacketSize <= n &&
               !(block[size_t(p)] == 0x47 && (p + L >= n || block[size_t(p + L)] == 0x47)))
            ++p;
        // From the first confirmed sync byte, packets are visited one packet length apart, and
        // only while a whole transport packet fits in the block.
        for (; p + kTransportPacketSize <= n; p += L) {
            if (block[size_t(p)] != 0x47) break;  // lost step: resynchronise from the next block
            if (!Visit(block.data() + p, base + p)) return true;
        }
        // A read shorter than the block means the end of the file, so there is no next block.
        if (n < static_cast<int64_t>(block.size())) return true;
        // With a full block, p stops at the first packet that does not fit, and the next read
        // starts there; if the step was lost, p sits on the bad byte and the sync search starts
        // over from it.
        base += p;  // the next block starts with the first packet not visited
    }
}

std::vector<uint16_t> FirstPATPMTPIDs(RunInput& Input) {
    const TSFileStream stream = MakeTSFileStream(Input.file, Input.packetLength, Input.junkLength);
    TMPEGTSPATPacketParserEx pat;
    std::vector<uint16_t> result;
    ForEachPacketFrom(Input, Input.junkLength, [&](const uint8_t* packet, int64_t offset) {
        // Only PID 0 packets with payload_unit_start_indicator set are tried.
        if (TSPacketPID(packet, kTransportPacketSize) != 0 || !(packet[1] & 0x40)) return true;
        if (pat.ParseData(packet, Input.packetLength, stream, offset) != S_OK ||
            pat.State() != TSectionParser::SectionState::Decoded)
            return true;
        std::bitset<8192> pids;
        CollectPMTPIDs(pat, pids);
        for (int pid = 0; pid < 8192; ++pid)
            if (pids[size_t(pid)]) result.push_back(uint16_t(pid));
        // Returning false stops the walk at the first decoded section, so later sections of a
        // multi-section PAT are not read.
        return false;
    });
    return result;
}
