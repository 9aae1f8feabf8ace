#pragma once
#include <cstdint>
#include <memory>

#include "operations/IncExcTransportStreamFilter.h"
#include "operations/TSUtils.h"

inline constexpr int kMaxESPIDs = 1024;

// Turns a multi-program stream into a single-program one: passes the PAT PID, one PMT PID and
// the elementary PIDs, replacing every PAT packet with a new PAT that announces only the program.
class TMPTS2SPTS {
  public:
    // Packet type codes 1..5; any other becomes 1. For 192-byte units (code 5) the rebuilt PAT
    // keeps the 4 bytes that follow the replaced packet, the timestamp of the next packet.
    explicit TMPTS2SPTS(int TSPacketType);
    TMPTS2SPTS(const TMPTS2SPTS&) = delete;
    TMPTS2SPTS& operator=(const TMPTS2SPTS&) = delete;

    bool SetPMTPID(int32_t PMTPID);
    bool SetProgramNum(int32_t ProgNum);
    bool AddESPID(int32_t ESPID);
    bool Prepare();
    void SetSendDataObjFunction(TSendDataObj SendDataObjFunction);
    bool AddData(const uint8_t* Data, int64_t Size);
    // End of data: passes the last packets (see TIncExcTransportStreamFilter::Finish).
    bool Finish();

    int32_t ESPIDCount() const { return FESPIDCount; }

  private:
    bool ExistingPID(int32_t PID) const;
    HRESULT SendDataObj(const uint8_t* Data, int32_t Size);

    uint16_t FPMTPID = 0;
    uint16_t FProgramNum = 1;
    int32_t FESPIDCount = 0;
    int32_t FESPID[kMaxESPIDs] = {};
    std::unique_ptr<Tprogram_association_section_class> Fprogram_association_section_class;
    std::unique_ptr<TIncExcTransportStreamFilter> FIncExcTransportStreamFilter;
    bool FPrepared = false;
    TSendDataObj FSendDataObjFunction;
    int FTSPacketType = 1;
    uint8_t FUnit[kMaxPacketLength] = {};  // a rebuilt PAT with the replaced unit's length
};
