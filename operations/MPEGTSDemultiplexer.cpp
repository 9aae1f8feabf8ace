/*
 * Splits a transport stream into one output per PES PID. AddPacket parses each packet, and the
 * classifier decides from the PID's first payload start whether that PID carries PES. Each PID's
 * output is created on first use, either as a file named from the base name or as a callback.
 * Either the whole PES payload or only the data after each PES header is written, the latter with
 * the PTS of the starting packet. Helpers count payload starts and describe the PIDs that were
 * left out, and Flush and Close work across all outputs while keeping the first error.
 */
#include "operations/MPEGTSDemultiplexer.h"

#include <cstdio>

#include "pes/PES.h"
#include "platform/DebugOut.h"

namespace {

constexpr uint16_t kNullPID = 0x1FFF;

}  // namespace

// Returns the whole payload with any PES headers included, and false when the packet carries no
// payload.
bool PESPayloadSlice(const TMPEGTSBasePacketParser& Parser, const uint8_t*& Data, int32_t& Size) {
    Data = Parser.Payload();
    Size = Parser.PayloadSize();
    return Data != nullptr && Size > 0;
}

bool ESPayloadSlice(const TMPEGTSBasePacketParser& Parser, const uint8_t*& Data, int32_t& Size) {
    if (!PESPayloadSlice(Parser, Data, Size)) return false;
    if (!Parser.TransportStreamProgram().payload_unit_start_indicator) return true;
    // Every payload start is taken to begin with a PES header that has the optional fields.
    if (Size <= 8) return false;
    // Under the MPEG-2 PES layout, byte 8 holds the length of the optional header fields after the
    // 9 fixed bytes. So Data[8] = 5 gives a 14-byte header, and a 184-byte payload leaves 170
    // bytes.
    const int32_t header = 9 + Data[8];
    if (!IsInsideBlock(0, header, Size, Size - header)) return false;
    Data += header;
    Size -= header;
    return true;
}

void PayloadStartTally::Count(const TMPEGTSBasePacketParser& Parser) {
    const TTransportStreamProgram& t = Parser.TransportStreamProgram();
    const uint8_t* payload = Parser.Payload();
    const int32_t size = Parser.PayloadSize();
    // Only payload starts are counted, because only they should begin with a start code.
    if (!t.payload_unit_start_indicator || payload == nullptr || size <= 0) return;
    // A scrambled start is counted apart and never as lacking a start code, since its bytes cannot
    // be read in the clear.
    if (t.transport_scrambling_control != 0)
        ++scrambled;
    else if (size < 3 || payload[0] != 0 || payload[1] != 0 || payload[2] != 1)
        ++withoutStartCode;
}

void PayloadStartTally::CopyTo(RunResult& Result) const {
    Result.scrambledStarts = scrambled;
    Result.startsWithoutStartCode = withoutStartCode;
}

TPESPIDClassifier::Kind TPESPIDClassifier::Classify(const TMPEGTSBasePacketParser& Parser) {
    const TTransportStreamProgram& t = Parser.TransportStreamProgram();
    // The kind is held per PID by reference, so the decision below persists for that PID's later
    // packets.
    Kind& kind = FKinds[t.PID & 0x1FFF];
    // The null PID is NotPES at once; any other new PID waits for its first payload start.
    if (kind == Kind::Unseen) kind = t.PID == kNullPID ? Kind::NotPES : Kind::Undecided;
    const uint8_t* payload = Parser.Payload();
    const int32_t size = Parser.PayloadSize();
    // Once decided, a PID's kind never changes again, and packets without a payload start never
    // decide it.
    if (kind != Kind::Undecided || !t.payload_unit_start_indicator || payload == nullptr ||
        size <= 0)
        return kind;
    const bool scrambled = t.transport_scrambling_control != 0;
    if (!scrambled && size < 3) return kind;  // too short to tell: the next start decides
    const bool startCode = payload[0] == 0 && payload[1] == 0 && payload[2] == 1;
    // A scrambled start counts as PES without its bytes being read.
    kind = scrambled || startCode ? Kind::PES : Kind::NotPES;
    return kind;
}

std::string LeftOutPIDsNote(const TPESPIDClassifier& Classifier) {
    std::string sections, noStart;
    const auto add = [](std::string& list, int pid) {
        char text[16];
        // For PID 256 added to a list that already has an entry, this gives ", 0x0100"; the
        // longest entry, ", 0x1FFF", fits the 16 bytes.
        std::snprintf(text, sizeof text, "%s0x%04X", list.empty() ? "" : ", ", pid);
        list += text;
    };
    bool null = false;
    for (int pid = 0; pid < 8192; ++pid) {
        const auto kind = Classifier.Of(static_cast<uint16_t>(pid));
        // Once the null PID has been seen, it is reported on its own, whatever its kind.
        if (pid == kNullPID && kind != TPESPIDClassifier::Kind::Unseen) {
            null = true;
        } else if (kind == TPESPIDClassifier::Kind::NotPES) {
            add(sections, pid);
        } else if (kind == TPESPIDClassifier::Kind::Undecided) {
            add(noStart, pid);
        }
    }
    std::string note;
    const auto part = [&note](const std::string& text) {
        note += (note.empty() ? "" : "; ") + text;
    };
    if (!sections.empty()) part(sections + " (no PES start code: sections or other data)");
    if (!noStart.empty()) part(noStart + " (no payload unit start in the file)");
    if (null) part("0x1FFF (null packets)");
    // An example result is "PIDs left out: 0x0011 (no PES start code: sections or other data);
    // 0x1FFF (null packets)."; the result is empty when nothing was left out.
    return note.empty() ? note : "PIDs left out: " + note + ".";
}

std::string DemuxOutputFileName(const std::string& BaseName, uint16_t PID) {
    const size_t slash = BaseName.find_last_of('/');
    const size_t dot = BaseName.find_last_of('.');
    // A dot counts as an extension only after the last slash. So for PID 0x100, "out.ts" becomes
    // "out.$0100", while "dir.v/out" becomes "dir.v/out.$0100".
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    char suffix[8];
    // ".$" plus four hex digits plus the terminator takes 7 of the 8 bytes.
    std::snprintf(suffix, sizeof suffix, ".$%04X", PID & 0x1FFF);
    return (hasExtension ? BaseName.substr(0, dot) : BaseName) + suffix;
}

// Every one of the 8192 PIDs maps to -1 until it gets an output.
TMPEGTSDemultiplexer::TMPEGTSDemultiplexer() : FOutputIndex(8192, -1) {}

TMPEGTSDemultiplexer::~TMPEGTSDemultiplexer() {
    if (!Close()) DebugOut("kvz: Error in TMPEGTSDemultiplexer.Create call...");
}

bool TMPEGTSDemultiplexer::SetSettings(const std::string& OutputFileName, bool PESDemux,
                                       const OutputPolicy& Policy) {
    FFileName = OutputFileName;
    FPESDemux = PESDemux;
    FPolicy = Policy;
    return true;
}

bool TMPEGTSDemultiplexer::SetCallbacks(TTSDemuxCallback Callback, TTSDemuxCallbackObj CallbackObj,
                                        bool PESDemux) {
    // Clearing the file name makes OutputOf build callback outputs instead of files.
    FFileName.clear();
    FTSDemuxCallback = Callback;
    FTSDemuxCallbackObj = std::move(CallbackObj);
    FPESDemux = PESDemux;
    return true;
}

TOutput* TMPEGTSDemultiplexer::OutputOf(uint16_t PID) {
    const int16_t index = FOutputIndex[PID];
    if (index >= 0) return FOutputs[static_cast<size_t>(index)].get();
    // Past the limit the error is stored, so every later AddPacket fails at once.
    if (FOutputs.size() >= kMaxDemuxOutputs) {
        FError = "more than 1024 PIDs in the stream";
        return nullptr;
    }
    if (FFileName.empty())
        FOutputs.push_back(std::make_unique<TOutput>(PID, FTSDemuxCallback, FTSDemuxCallbackObj));
    else
        FOutputs.push_back(std::make_unique<TOutput>(DemuxOutputFileName(FFileName, PID), FPolicy));
    // The index is recorded before the Ok check, so a failed output stays listed and Close still
    // reaches it.
    FOutputIndex[PID] = static_cast<int16_t>(FOutputs.size() - 1);
    TOutput* output = FOutputs.back().get();
    if (!output->Ok()) {
        FError = output->Error();
        return nullptr;
    }
    return output;
}

bool TMPEGTSDemultiplexer::AddPacket(const uint8_t* Data, int32_t Size) {
    try {
        if (!FError.empty()) return false;
        // Data that is short or does not parse is skipped, not treated as a failure.
        if (Data == nullptr || Size < 188 || FMPEGTSBasePacketParser.ParseData(Data, Size) != S_OK)
            return true;  // not a packet: nothing to deliver
        const auto PID =
            static_cast<uint16_t>(FMPEGTSBasePacketParser.TransportStreamProgram().PID);
        // Non-PES and still undecided PIDs are skipped before OutputOf, so they never get an
        // output.
        if (FClassifier.Classify(FMPEGTSBasePacketParser) != TPESPIDClassifier::Kind::PES)
            return true;
        TOutput* output = OutputOf(PID);
        if (output == nullptr) return false;

        const uint8_t* slice = nullptr;
        int32_t size = 0;
        int64_t PTS = -1;
        const TMPEGTSBasePacketParser& parser = FMPEGTSBasePacketParser;
        // Only elementary-stream mode counts payload starts and reads the PTS; PES mode writes the
        // headers as they are.
        if (!FPESDemux) FTally.Count(parser);
        // The PTS comes only from a payload-start packet whose header parses and holds one. Every
        // other packet is written with -1.
        if (!FPESDemux && parser.TransportStreamProgram().payload_unit_start_indicator &&
            ParsePES(parser.Payload(), parser.PayloadSize(), FPES_packet) &&
            !GetPTSTicks(FPES_packet, PTS))
            PTS = -1;
        const bool has =
            FPESDemux ? PESPayloadSlice(parser, slice, size) : ESPayloadSlice(parser, slice, size);
        // A packet with no slice, such as one whose payload is all PES header, is skipped without
        // error.
        if (has && !output->AddData(slice, size, PTS)) {
            FError = output->Error();
            return false;
        }
        return true;
    } catch (...) {
        DebugOut("kvz: Error in TMPEGTSDemultiplexer.AddPacket call...");
        return false;
    }
}

bool TMPEGTSDemultiplexer::Flush() {
    bool ok = true;
    for (auto& output : FOutputs) {
        if (!output->Flush()) {
            // Every output is flushed even after one fails, and only the first error is kept.
            if (FError.empty()) FError = output->Error();
            ok = false;
        }
    }
    if (!ok) DebugOut("kvz: Error in TMPEGTSDemultiplexer.Flush call...");
    return ok;
}

bool TMPEGTSDemultiplexer::Close() {
    // Close starts from any stored error, so it reports failure after an earlier AddPacket failure
    // while still closing every output.
    bool ok = FError.empty();
    for (auto& output : FOutputs) {
        if (!output->Close()) {
            if (FError.empty()) FError = output->Error();
            ok = false;
        }
    }
    return ok;
}
