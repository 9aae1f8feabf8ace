/*
 * Filters a transport stream given in blocks of any size. AddData appends each block to a buffer,
 * and Process walks that buffer packet by packet, sending each packet whose PID the bitmap
 * selects. RemoveJunk and GetStreamType together find a sync byte that another sync byte confirms
 * at a packet length, and they fix that length both at the start and whenever the walk loses step.
 * Bytes not yet consumed stay buffered for the next block, and Finish passes the last packets,
 * whose following sync byte never comes.
 */
#include "operations/IncExcTransportStreamFilter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/TransportPacket.h"
#include "platform/DebugOut.h"

namespace {

constexpr uint8_t kSync = 0x47;
constexpr int64_t kBufferSize = 1048576;
// Bytes after a candidate sync byte that settle every packet length test.
constexpr int64_t kLongestTest = 213;
// RemoveJunk tries these lengths in this order and accepts a candidate at the first one that
// confirms it.
constexpr int kJunkTestLengths[] = {188, 192, 196, 204, 212};

void Fail(const char* method) {
    DebugOut(std::string("kvz: Error in TIncExcTransportStreamFilter.") + method + " call...");
}

}  // namespace

TIncExcTransportStreamFilter::TIncExcTransportStreamFilter() : FBuffer(kBufferSize, 0) {}

HRESULT TIncExcTransportStreamFilter::SetSendDataFunction(TSendData SendData) {
    FSendData = SendData;
    return S_OK;
}

HRESULT TIncExcTransportStreamFilter::SetSendDataObjFunction(TSendDataObj SendDataObj) {
    FSendDataObj = std::move(SendDataObj);
    return S_OK;
}

// The bitmap is marked stale even when the call fails, because the type then falls back to 0,
// which passes everything.
HRESULT TIncExcTransportStreamFilter::SetTSFilterType(int FilterType) {
    FSelectedDirty = true;
    if (FilterType == 1 || FilterType == 2) {
        FTSPFilterType = FilterType;
        return S_OK;
    }
    FTSPFilterType = 0;
    return E_FAIL;
}

void TIncExcTransportStreamFilter::SetIncludeCount(int32_t Count) {
    // The count is clamped to the table size, e.g. 300 becomes 256 and -1 becomes 0, so the
    // lookups stay inside the arrays.
    FIncludeCount = std::clamp(Count, 0, kFilterTableSize);
    FSelectedDirty = true;
}

void TIncExcTransportStreamFilter::SetExcludeCount(int32_t Count) {
    FExcludeCount = std::clamp(Count, 0, kFilterTableSize);
    FSelectedDirty = true;
}

void TIncExcTransportStreamFilter::SetIncludeArray(int Index, int32_t Value) {
    if (Index < 0 || Index >= kFilterTableSize) return;
    FIncludeArray[Index] = Value;
    FSelectedDirty = true;
}

void TIncExcTransportStreamFilter::SetExcludeArray(int Index, int32_t Value) {
    if (Index < 0 || Index >= kFilterTableSize) return;
    FExcludeArray[Index] = Value;
    FSelectedDirty = true;
}

int32_t TIncExcTransportStreamFilter::GetIncludeArray(int Index) const {
    return Index >= 0 && Index < kFilterTableSize ? FIncludeArray[Index] : 0;
}

int32_t TIncExcTransportStreamFilter::GetExcludeArray(int Index) const {
    return Index >= 0 && Index < kFilterTableSize ? FExcludeArray[Index] : 0;
}

bool TIncExcTransportStreamFilter::IsPIDIncluded(int32_t PID) const {
    return std::find(FIncludeArray, FIncludeArray + FIncludeCount, PID) !=
           FIncludeArray + FIncludeCount;
}

bool TIncExcTransportStreamFilter::IsPIDExcluded(int32_t PID) const {
    return std::find(FExcludeArray, FExcludeArray + FExcludeCount, PID) !=
           FExcludeArray + FExcludeCount;
}

bool TIncExcTransportStreamFilter::Selected(int32_t PID) {
    if (FSelectedDirty) {
        // The rebuild checks all 8192 PIDs against the tables, with up to 256 comparisons each. It
        // runs once after a settings change instead of once per packet.
        for (int32_t pid = 0; pid < 8192; ++pid)
            FSelected[static_cast<size_t>(pid)] = FTSPFilterType == 0 ||
                                                  (FTSPFilterType == 1 && IsPIDIncluded(pid)) ||
                                                  (FTSPFilterType == 2 && !IsPIDExcluded(pid));
        FSelectedDirty = false;
    }
    // The mask keeps any passed value inside the bitset.
    return FSelected[static_cast<size_t>(PID & 0x1FFF)];
}

void TIncExcTransportStreamFilter::Send(const uint8_t* Data, int32_t Size) {
    // The PID is the 13 bits after the sync byte: bytes 0x41 0x00 give (0x01 << 8) | 0x00 = 0x100.
    if (!Selected((Data[1] & 0x1F) << 8 | Data[2])) return;
    if (FSendData) FSendData(Data, Size);
    if (FSendDataObj) FSendDataObj(Data, Size);
}

HRESULT TIncExcTransportStreamFilter::AddData(const uint8_t* Data, int64_t Size) {
    if (Data == nullptr || Size <= 0) return E_FAIL;
    try {
        FBuffer.AddData(Data, Size);
        // A throw from buffer growth reaches the catch below, so the caller gets E_FAIL instead of
        // an exception.
        Process(false);
        return S_OK;
    } catch (...) {
        Fail("AddData");
        return E_FAIL;
    }
}

HRESULT TIncExcTransportStreamFilter::Finish() {
    try {
        Process(true);
        // After the end pass, any bytes that no packet accounts for are dropped.
        FBuffer.Empty();
        return S_OK;
    } catch (...) {
        Fail("Finish");
        return E_FAIL;
    }
}

// The receivers and the table entries stay; only the counts and the type go to 0, so the filter
// passes everything until it is configured again.
HRESULT TIncExcTransportStreamFilter::Reset() {
    FBuffer.Empty();
    FTSPFilterType = 0;
    FTransportStreamType = 0;
    FPacketLen = 0;
    FIncludeCount = 0;
    FExcludeCount = 0;
    FFirstTime = true;
    FInStep = false;
    FSelectedDirty = true;
    return S_OK;
}

void TIncExcTransportStreamFilter::Process(bool AtEnd) {
    try {
        // Detection runs on the first block and again while the length is still unknown, so a
        // stream whose first blocks are too short is still measured once enough bytes arrive.
        if (FFirstTime || FPacketLen == 0) {
            FFirstTime = false;
            RemoveJunk();
            GetStreamType();
        }
        if (FPacketLen == 0) return;  // a first block too short to tell the packet length

        uint8_t* p = FBuffer.Head();
        int64_t left = FBuffer.Len();
        // Fewer than 188 bytes can never form a packet, so that tail waits in the buffer.
        while (left >= kTransportPacketSize) {
            const int64_t L = FPacketLen;
            // A packet passes when its own sync byte and the next packet's sync byte are both
            // present. For example, with L = 204 at least 205 bytes are needed, and p[204]
            // confirms the packet.
            if (p[0] == kSync && left > L && p[L] == kSync) {
                Send(p, static_cast<int32_t>(L));
                p += L;
                left -= L;
                FInStep = true;
                continue;
            }
            // At the end of the data no following sync byte will come: a last packet confirmed
            // by the one before it, or one that the data ends inside, is whole enough to pass.
            // Cut inside its trailer it passes as its 188 transport bytes: part of a trailer
            // (the next packet's arrival stamp in a 192-byte file) is no trailer.
            if (AtEnd && p[0] == kSync &&
                (left <= L || (FInStep && left < L + kTransportPacketSize))) {
                // Worked case: L = 192 with 190 bytes left; since 190 < 192 only 188 bytes are
                // sent, the loop ends with 2 bytes left, and Finish then drops them.
                const int64_t unit = left >= L ? L : kTransportPacketSize;
                Send(p, static_cast<int32_t>(unit));
                p += unit;
                left -= unit;
                continue;
            }
            // Not enough bytes yet to judge this packet or the ones that could replace it.
            if (!AtEnd && (left <= L || left < L + kLongestTest)) break;

            // Out of step: find the next packet start.
            FBuffer.SetFirst(p - FBuffer.Buf());
            // The head is first moved to the failing packet so that RemoveJunk searches from
            // there. The old head and length are then compared to see whether the resync changed
            // anything.
            const uint8_t* before = FBuffer.Head();
            const int lengthBefore = FPacketLen;
            RemoveJunk();
            GetStreamType();
            FInStep = false;
            // If nothing changed, the same candidate would be tried forever. Mid-stream the loop
            // waits for more bytes; at the end one byte is skipped so the search moves on.
            if (FBuffer.Head() == before && FPacketLen == lengthBefore) {
                if (!AtEnd) break;
                // Nothing after it can settle this candidate: it cannot begin a packet.
                FBuffer.SetFirst(FBuffer.First() + 1);
            }
            p = FBuffer.Head();
            left = FBuffer.Len();
        }
        // Consumed bytes are dropped so the buffer holds only what the next block must complete.
        FBuffer.SetFirst(p - FBuffer.Buf());
        FBuffer.Compact();
    } catch (...) {
        Fail("Process");
    }
}

void TIncExcTransportStreamFilter::RemoveJunk() {
    try {
        const uint8_t* base = FBuffer.Head();
        const int64_t len = FBuffer.Len();
        int64_t i = 0;
        while (i < len) {
            const auto* hit = static_cast<const uint8_t*>(
                std::memchr(base + i, kSync, static_cast<size_t>(len - i)));
            if (hit == nullptr) break;
            i = hit - base;
            const int64_t after = len - i;
            for (int test : kJunkTestLengths) {
                // A candidate is also kept when too few bytes follow it to run a test. For
                // example, with 100 bytes after it the 188 test cannot run, so later data settles
                // it.
                if (after < test + 1 || base[i + test] == kSync) {
                    FBuffer.SetFirst(FBuffer.First() + i);
                    return;
                }
            }
            ++i;  // a sync byte no packet length confirms
        }
        // No byte left can begin a packet.
        FBuffer.Empty();
    } catch (...) {
        Fail("RemoveJunk");
    }
}

void TIncExcTransportStreamFilter::GetStreamType() {
    try {
        const uint8_t* h = FBuffer.Head();
        const int64_t len = FBuffer.Len();
        // Only a buffer that starts with a sync byte can be measured; RemoveJunk leaves one there
        // unless it emptied the buffer.
        if (len == 0 || h[0] != kSync) return;
        auto found = [&](int code, int length) {
            FTransportStreamType = code;
            FPacketLen = length;
        };
        // Each length needs its byte present before it can be tested. With 190 bytes and no sync
        // at 188, the call returns because 192 cannot yet be tested, and the previous length
        // stays.
        if (len <= 188) return;
        if (h[188] == kSync) return found(1, 188);
        if (len <= 192) return;
        if (h[192] == kSync) return found(5, 192);
        if (len <= 196) return;
        if (h[196] == kSync) return found(3, 196);
        if (len <= 204) return;
        // The 204 and 212 checks do not return, so when both match the later one wins: sync bytes
        // at 204 and 212 give code 4 and length 212.
        if (h[204] == kSync) found(2, 204);
        if (len <= 212) return;
        if (h[212] == kSync) found(4, 212);
    } catch (...) {
        Fail("GetStreamType");
    }
}
