#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/TransportPacket.h"
#include "operations/OperationRun.h"
#include "operations/Output.h"
#include "pes/PES.h"

inline constexpr int kMaxDemuxOutputs = 1024;

// The elementary-stream bytes of a parsed packet: after the PES header (9 + PES_header_data_length
// bytes) in a payload-start packet, the whole payload otherwise. False when the slice would be
// empty or would not lie inside the payload.
bool ESPayloadSlice(const TMPEGTSBasePacketParser& Parser, const uint8_t*& Data, int32_t& Size);

// Outputs of a parsed packet's PES payload (all of it) or ES payload (see ESPayloadSlice).
bool PESPayloadSlice(const TMPEGTSBasePacketParser& Parser, const uint8_t*& Data, int32_t& Size);

// Payload-start packets of elementary-stream output that do not begin a clear PES packet. Their
// bytes are still taken for a PES header; the counts let the user know it happened.
struct PayloadStartTally {
    int64_t scrambled = 0;
    int64_t withoutStartCode = 0;
    // Counts the parsed packet when it starts a payload unit.
    void Count(const TMPEGTSBasePacketParser& Parser);
    void CopyTo(RunResult& Result) const;
};

// Which PIDs carry PES packets, decided at each PID's first payload unit start: a PES start code
// (00 00 01), or a scrambled payload (only elementary streams are scrambled at transport level;
// their headers cannot be read). Sections and the null PID never qualify.
class TPESPIDClassifier {
  public:
    enum class Kind : uint8_t { Unseen, Undecided, PES, NotPES };
    // The kind of the parsed packet's PID after this packet.
    Kind Classify(const TMPEGTSBasePacketParser& Parser);
    Kind Of(uint16_t PID) const { return FKinds[PID & 0x1FFF]; }

  private:
    std::vector<Kind> FKinds = std::vector<Kind>(8192, Kind::Unseen);
};

// The PIDs a demultiplexing left out and why, as one line for the end message; empty when none.
std::string LeftOutPIDsNote(const TPESPIDClassifier& Classifier);

// Splits a stream by PID: one output per PID that carries PES (see TPESPIDClassifier), created at
// its first PES start, in order of appearance. What a PID carries before that start belongs to a
// PES packet begun before the capture and is not delivered.
class TMPEGTSDemultiplexer {
  public:
    TMPEGTSDemultiplexer();
    ~TMPEGTSDemultiplexer();
    TMPEGTSDemultiplexer(const TMPEGTSDemultiplexer&) = delete;
    TMPEGTSDemultiplexer& operator=(const TMPEGTSDemultiplexer&) = delete;

    // File delivery: each PID's output is the base name with its extension replaced by ".$XXXX".
    bool SetSettings(const std::string& OutputFileName, bool PESDemux,
                     const OutputPolicy& Policy = {});
    bool SetCallbacks(TTSDemuxCallback Callback, TTSDemuxCallbackObj CallbackObj, bool PESDemux);
    // False when an output could not be created or written (see Error).
    bool AddPacket(const uint8_t* Data, int32_t Size);
    bool Flush();
    // Flushes and closes every output; false when any write failed.
    bool Close();

    int32_t OutputsCount() const { return static_cast<int32_t>(FOutputs.size()); }
    const TOutput& Output(int32_t Index) const { return *FOutputs[static_cast<size_t>(Index)]; }
    const std::string& Error() const { return FError; }
    // ES output: the payload starts taken for PES headers without being ones.
    const PayloadStartTally& Tally() const { return FTally; }
    // What each PID seen carries.
    const TPESPIDClassifier& Classifier() const { return FClassifier; }

  private:
    TOutput* OutputOf(uint16_t PID);

    TMPEGTSBasePacketParser FMPEGTSBasePacketParser;
    std::string FFileName;
    bool FPESDemux = true;
    OutputPolicy FPolicy;
    std::vector<std::unique_ptr<TOutput>> FOutputs;
    // Index into FOutputs by PID, -1 while a PID has no output yet.
    std::vector<int16_t> FOutputIndex;
    TTSDemuxCallback FTSDemuxCallback = nullptr;
    TTSDemuxCallbackObj FTSDemuxCallbackObj;
    TPES_packet FPES_packet{};  // scratch for the PTS of ES output
    PayloadStartTally FTally;
    TPESPIDClassifier FClassifier;
    std::string FError;
};

// The output file of one PID: the base name with its extension replaced by ".$" and the PID as
// four upper-case hexadecimal digits.
std::string DemuxOutputFileName(const std::string& BaseName, uint16_t PID);
