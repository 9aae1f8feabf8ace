/*
 * Reads a file forward in blocks into a fixed pool of slot buffers, which a worker thread fills
 * and Next hands out in file order through the ready_ queue. Each slot keeps maxCarry spare bytes
 * ahead of its data, so Next can copy the end of the previous block there and give one contiguous
 * view across the boundary. Blocks start at firstBlockSize and double up to blockSize. A failing
 * read is probed in 4096-byte pieces so the good bytes before the fault are still delivered.
 * Without a thread, Next reads on the caller's thread.
 */
#include "platform/BlockReader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

// A failed block is read again in pieces of this size to find where the bad bytes begin.
constexpr int64_t kErrorProbe = 4096;

}  // namespace

BlockReader::BlockReader(const File& file, const Options& options)
    : file_(file.Duplicate()), options_(options) {
    // Normalises the options: block size at least 1, and carry and start not negative.
    options_.blockSize = std::max<int64_t>(options_.blockSize, 1);
    options_.maxCarry = std::max<int64_t>(options_.maxCarry, 0);
    next_ = std::max<int64_t>(options_.start, 0);
    nextSize_ = options_.firstBlockSize > 0 ? std::min(options_.firstBlockSize, options_.blockSize)
                                            : options_.blockSize;
    if (!file_.IsOpen()) {
        // If the duplicate failed where the original was open, the duplicate's error is kept;
        // finished_ makes every Next return false at once, and no slots or thread exist.
        NoteError(next_, file.IsOpen() ? file_.LastError() : "the file is not open");
        finished_ = true;
        return;
    }
    file_.AdviseSequential(next_);
    slots_.resize(kSlots);
    for (int i = 0; i < kSlots; ++i) {
        // Each slot holds maxCarry bytes of carry room plus one full block; all slots start on the
        // free list.
        slots_[size_t(i)].bytes.resize(size_t(options_.maxCarry + options_.blockSize));
        free_.push_back(i);
    }
    try {
        // Started only after the slots and the free list exist, because Run takes from free_ at
        // once.
        thread_ = std::thread([this] { Run(); });
        threaded_ = true;
    } catch (const std::system_error&) {
        // No thread to spare: Next() reads itself.
    }
}

// Joins after waking Run with stop_; a read Run already has in progress finishes first.
BlockReader::~BlockReader() {
    if (!threaded_) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BlockReader::Run() {
    for (;;) {
        int slot = -1;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
            if (stop_) return;
            slot = free_.front();
            free_.pop_front();
        }
        // Filled outside the lock; once threaded, only this thread calls ReadInto, so it alone
        // touches next_, nextSize_ and inHole_. A failed read posts -1, which Next turns into the
        // end of input, and the thread ends.
        const bool read = ReadInto(slots_[size_t(slot)]);
        {
            std::lock_guard lock(mutex_);
            ready_.push_back({read ? slot : -1});
        }
        changed_.notify_all();
        if (!read) return;
    }
}

bool BlockReader::ReadInto(Slot& slot) {
    if (failed_) return false;  // the bytes before a bad stretch were delivered last time
    int64_t size = nextSize_;
    if (options_.end >= 0) size = std::min(size, options_.end - next_);
    if (size <= 0) return false;
    if (options_.skipHoles) {
        // Read into the hole only as far as a packet begun before it reaches.
        const int64_t data = file_.NextData(next_);
        // Example: with maxCarry 188, next_ 1000 and data at 50000, this call reads 188 bytes from
        // 1000, and the next call jumps to 50000.
        if (data > next_ + options_.maxCarry) {
            if (!inHole_) {
                size = std::max<int64_t>(options_.maxCarry, 1);
                inHole_ = true;
            } else {
                next_ = data;
                inHole_ = false;
                if (options_.end >= 0) size = std::min(size, options_.end - next_);
                if (size <= 0) return false;
            }
        } else {
            inHole_ = false;
        }
    }
    uint8_t* target = slot.bytes.data() + options_.maxCarry;
    int64_t got = file_.ReadAt(next_, target, size_t(size));
    if (got < 0) {
        // Deliver what reads before the bad bytes; the next call reports them.
        got = 0;
        while (got < size) {
            const int64_t at = next_ + got;
            // Pieces end on 4096-byte boundaries: from next_ 5000 with size 10000, the first piece
            // is 3192 bytes, up to 8192, then 4096 bytes each.
            const int64_t piece = std::min(kErrorProbe - at % kErrorProbe, size - got);
            const int64_t n = file_.ReadAt(at, target + got, size_t(piece));
            if (n < 0) {
                NoteError(at, file_.LastError());
                break;
            }
            got += n;
            if (n < piece) break;
        }
    }
    if (got <= 0) return false;
    slot.offset = next_;
    slot.size = got;
    next_ += got;
    // Example: a first size of 4096 with blockSize 65536 gives 4096, 8192, 16384, 32768, then
    // 65536 from then on.
    nextSize_ = std::min(nextSize_ * 2, options_.blockSize);
    return true;
}

void BlockReader::NoteError(int64_t offset, const std::string& reason) {
    failed_ = true;
    errorOffset_ = offset;
    reason_ = reason;
    char where[64];
    std::snprintf(where, sizeof where, "%" PRId64 " (0x%" PRIX64 ")", offset, uint64_t(offset));
    // For example: "cannot read the input at offset 4096 (0x1000): " followed by the reason.
    error_ = "cannot read the input at offset " + std::string(where) + ": " + reason;
}

BlockReader::Filled BlockReader::Take() {
    // Without a thread the read happens here, and the slot of a failed read goes back on the free
    // list.
    if (!threaded_) {
        const int slot = free_.front();
        free_.pop_front();
        if (ReadInto(slots_[size_t(slot)])) return {slot};
        free_.push_back(slot);
        return {};
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty(); });
    const Filled filled = ready_.front();
    ready_.pop_front();
    return filled;
}

bool BlockReader::Next(Block& block, int64_t carry) {
    if (finished_) return false;
    const Filled filled = Take();
    if (filled.slot < 0) {
        finished_ = true;
        return false;
    }
    Slot& slot = slots_[size_t(filled.slot)];
    uint8_t* start = slot.bytes.data() + options_.maxCarry;
    if (current_ >= 0) {
        const Slot& previous = slots_[size_t(current_)];
        const uint8_t* previousEnd = previous.bytes.data() + options_.maxCarry + previous.size;
        // Carry can be no more than the spare room and no more than the previous call delivered,
        // which itself includes its own carry. Example: a previous block at 0 of 4096 bytes and a
        // carry of 100 give a block at file offset 3996 of 100 + size bytes.
        carry = std::clamp<int64_t>(carry, 0, std::min(options_.maxCarry, delivered_));
        if (previous.offset + previous.size != slot.offset) carry = 0;  // a hole was passed over
        start -= carry;
        // Copied before the previous slot is freed; once it is back on free_ the worker may refill
        // it, so a Block from an earlier call stays valid only until the next call to Next.
        std::memcpy(start, previousEnd - carry, size_t(carry));
        if (threaded_) {
            {
                std::lock_guard lock(mutex_);
                free_.push_back(current_);
            }
            changed_.notify_all();
        } else {
            free_.push_back(current_);
        }
    } else {
        carry = 0;
    }
    current_ = filled.slot;
    delivered_ = carry + slot.size;
    block = {start, delivered_, slot.offset - carry};
    return true;
}
