#pragma once
// The stream analyser: finds packet boundaries in the bytes it is fed, tracks stretches that are
// no transport packets, decodes every packet and reports what its checks find.
#include <cstdint>

#include "core/Buffer.h"
#include "platform/Result.h"
#include "plugin/MPEGTSParser.h"
#include "plugin/TR101290Monitor.h"

// Callback for one finding: object and function.
struct TReportFunction {
    using Function = HRESULT (*)(void* Object, int32_t Module, int32_t ReportType,
                                 const char16_t* ReportMessage, int32_t ValidationID,
                                 int32_t StreamID);
    Function function = nullptr;
    void* object = nullptr;
};

// Finds where regular packets begin: the first position whose sync byte is followed by another
// one packet length later.
bool FindMPEGTSInPoint(const uint8_t* Data, int64_t Size, uint32_t& PacketLength, int64_t& Offset);

class TMP2TSA : private TR101290Monitor::Sink {
  public:
    TMP2TSA();
    void Reset();
    // The limits and indicators of the measurement, given before the first data.
    void SetMeasurement(const TR101290Settings& Settings);
    void SetReportFunction(TReportFunction::Function Function, void* Object);
    HRESULT AddData(const uint8_t* Data, int64_t Size);
    // End of the file: examines every packet still held whose 188 transport bytes are present.
    HRESULT Finish();
    HRESULT Report(int32_t Module, int32_t ReportType, int32_t ValidationID, const char* Text);

  private:
    HRESULT ProcessData(bool EndOfData);
    void ExaminePacket(const uint8_t* Packet, int64_t Offset, int64_t Remaining);
    // A corrupt stretch opens at Data: the sync bytes missing at the expected positions before
    // Data + Until, where packets begin again.
    void ReportSyncLoss(const uint8_t* Data, int64_t Until, int64_t Offset);
    void Finding(int32_t check, int32_t type, const char* text) override;
    void RunPacketChecks(const Ttransport_packet& p, bool SpliceRead, int64_t Offset);
    void RunTableChecks(uint32_t PID, int64_t Offset);
    // The syntax indicator (check `SyntaxCheck`) and zero bit (the next check) of a section.
    void CheckSectionBits(const char* Table, int32_t SyntaxCheck, uint32_t SyntaxIndicator,
                          uint32_t ZeroBit, unsigned PID, int64_t Offset);
    void ReportPAT(int64_t Offset);
    void ReportPMT(uint32_t PID, int64_t Offset);
    // printf-style message for check `ValidationID`.
    void Reportf(int32_t ValidationID, int32_t ReportType, const char* Format, ...)
        __attribute__((format(printf, 4, 5)));
    void Consume(int64_t Count);
    void KeepTail();

    TBuffer FBuffer;
    uint32_t FTSPacketSize = 188;
    int64_t FBytesProcessed = 0;
    int64_t FHoleStartOffset = -1;
    int64_t FHoleEndOffset = -1;
    bool FFirstProcessing = true;
    TMPEGTSParser FMPEGTSParser;
    TReportFunction FReportFunction;
    bool FPIDInfoShown[8192];
    TR101290Settings FMeasurement;
    TR101290Monitor FMonitor;
    bool FMonitorFinished = false;
};
