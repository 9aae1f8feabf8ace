#pragma once
#include <cstdint>

// Growable byte queue: bytes are added at the tail and consumed from the head.
class TBuffer {
  public:
    TBuffer(int64_t Size, int64_t Increment);
    virtual ~TBuffer();
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;

    uint8_t* Buf() const { return FBuf; }
    int64_t Size() const { return FSize; }
    int64_t Last() const { return FLast; }
    int64_t First() const { return FFirst; }
    uint8_t* Head() const { return FBuf + FFirst; }
    uint8_t* Tail() const { return FBuf + FLast; }
    int64_t Len() const { return FLast - FFirst; }
    int64_t Left() const { return FSize - FLast; }
    int64_t TimeStart() const { return FTimeStart; }
    int64_t TimeEnd() const { return FTimeEnd; }
    void SetTimeStart(int64_t value) { FTimeStart = value; }
    void SetTimeEnd(int64_t value) { FTimeEnd = value; }

    // Reallocates to `Value` bytes (at least Len), moving the unconsumed bytes to the start.
    void SetSize(int64_t Value);
    // Consumes up to `Value`; consuming everything empties the buffer.
    void SetFirst(int64_t Value);
    void Compact();
    void AddData(const void* pData, int64_t DataSize);
    void Empty() { FFirst = FLast = 0; }
    // Counts `Count` bytes the caller wrote at Tail (at most Left) as filled.
    void Commit(int64_t Count) { FLast += Count < 0 ? 0 : Count > Left() ? Left() : Count; }

  private:
    uint8_t* FBuf = nullptr;
    int64_t FSize = 0;
    int64_t FLast = 0;
    int64_t FFirst = 0;
    int64_t FIncrement = 0;
    int64_t FTimeStart = 0;
    int64_t FTimeEnd = 0;
};
