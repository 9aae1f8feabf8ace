/*
 * Keeps bytes in one heap block used as a queue: [FFirst, FLast) holds unconsumed bytes. Appends
 * grow the block by at least the increment, and resizing or compacting slides the unconsumed bytes
 * back to offset 0.
 */
#include "core/Buffer.h"

#include <algorithm>
#include <cstring>

TBuffer::TBuffer(int64_t Size, int64_t Increment) : FIncrement(std::max<int64_t>(Increment, 0)) {
    if (Size > 0) {
        FBuf = new uint8_t[static_cast<size_t>(Size)];
        FSize = Size;
    }
}

TBuffer::~TBuffer() {
    delete[] FBuf;
}

void TBuffer::SetSize(int64_t Value) {
    const int64_t len = Len();
    Value = std::max(Value, len);
    auto* storage = Value > 0 ? new uint8_t[static_cast<size_t>(Value)] : nullptr;
    if (len > 0) std::memcpy(storage, FBuf + FFirst, static_cast<size_t>(len));
    delete[] FBuf;
    FBuf = storage;
    FSize = Value;
    FFirst = 0;
    FLast = len;
}

void TBuffer::SetFirst(int64_t Value) {
    if (Value < FLast)
        FFirst = std::max<int64_t>(Value, 0);
    else
        FFirst = FLast = 0;
}

void TBuffer::Compact() {
    if (FFirst <= 0) return;
    const int64_t len = Len();
    if (len > 0) std::memmove(FBuf, FBuf + FFirst, static_cast<size_t>(len));
    FFirst = 0;
    FLast = len;
}

void TBuffer::AddData(const void* pData, int64_t DataSize) {
    if (DataSize <= 0) return;
    // Example: FLast 90 of 100, increment 64, adding 20 gives a size of 154, and SetSize then
    // moves the data to the front.
    if (FLast + DataSize > FSize) SetSize(FLast + std::max(FIncrement, DataSize));
    std::memcpy(FBuf + FLast, pData, static_cast<size_t>(DataSize));
    FLast += DataSize;
}
