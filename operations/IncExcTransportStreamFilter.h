#pragma once
#include <bitset>
#include <cstdint>
#include <functional>

#include "core/Buffer.h"
#include "platform/Result.h"

// Receivers of the packets a filter passes: a pointer into the filter's buffer, valid only during
// the call, and the packet length. Their result is ignored.
using TSendData = HRESULT (*)(const uint8_t* Data, int32_t Size);
using TSendDataObj = std::function<HRESULT(const uint8_t* Data, int32_t Size)>;

inline constexpr int kFilterTableSize = 256;

// A streaming packet filter: takes the bytes of a transport stream in blocks of any size, finds
// the packet boundaries itself and passes each whole packet whose PID is (or is not) in a table.
// A "packet" is the packet length's run of bytes from a sync byte; for 192-byte files that is the
// transport packet followed by the 4 bytes that precede the next one.
class TIncExcTransportStreamFilter {
  public:
    TIncExcTransportStreamFilter();
    TIncExcTransportStreamFilter(const TIncExcTransportStreamFilter&) = delete;
    TIncExcTransportStreamFilter& operator=(const TIncExcTransportStreamFilter&) = delete;

    HRESULT SetSendDataFunction(TSendData SendData);
    HRESULT SetSendDataObjFunction(TSendDataObj SendDataObj);
    // 1 = include, 2 = exclude; any other value stores 0 (pass everything) and fails.
    HRESULT SetTSFilterType(int FilterType);

    int32_t IncludeCount() const { return FIncludeCount; }
    int32_t ExcludeCount() const { return FExcludeCount; }
    void SetIncludeCount(int32_t Count);
    void SetExcludeCount(int32_t Count);
    void SetIncludeArray(int Index, int32_t Value);
    void SetExcludeArray(int Index, int32_t Value);
    int32_t GetIncludeArray(int Index) const;
    int32_t GetExcludeArray(int Index) const;

    HRESULT AddData(const uint8_t* Data, int64_t Size);
    // End of data: the last packets, whose following sync byte will never come, are passed too
    // (a last 192-byte packet holds only its 188 transport bytes).
    HRESULT Finish();
    HRESULT Reset();

    int TransportStreamType() const { return FTransportStreamType; }
    int PacketLen() const { return FPacketLen; }
    // Bytes held back for the next block (flat: never more than a block and a few packets).
    int64_t BufferedBytes() const { return FBuffer.Len(); }

  private:
    void Process(bool AtEnd);
    void RemoveJunk();
    void GetStreamType();
    bool IsPIDIncluded(int32_t PID) const;
    bool IsPIDExcluded(int32_t PID) const;
    bool Selected(int32_t PID);
    void Send(const uint8_t* Data, int32_t Size);

    TBuffer FBuffer;
    int FTransportStreamType = 0;
    int FPacketLen = 0;
    TSendData FSendData = nullptr;
    TSendDataObj FSendDataObj;
    int FTSPFilterType = 0;
    int32_t FIncludeArray[kFilterTableSize] = {};
    int32_t FIncludeCount = 0;
    int32_t FExcludeArray[kFilterTableSize] = {};
    int32_t FExcludeCount = 0;
    bool FFirstTime = true;

    // Whether the packet at the buffer's head was confirmed by the sync check of the one before.
    bool FInStep = false;
    // The tables as a PID bitmap, rebuilt when they change, so a packet costs one lookup.
    std::bitset<8192> FSelected;
    bool FSelectedDirty = true;
};
