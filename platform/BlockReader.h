#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/File.h"

// Reads a file forward in large blocks for the passes that go through a whole file: the next
// block is read on a thread of its own while the caller works on the current one, so that
// reading and decoding use both cores. At most `kSlots` blocks are held, whatever the file's
// size. A read error ends the blocks; Error() then names the offset and the system's reason.
class BlockReader {
  public:
    static constexpr int64_t kDefaultBlockSize = 4 * 1024 * 1024;
    static constexpr int kSlots = 3;

    struct Options {
        int64_t start = 0;                      // first byte read
        int64_t end = -1;                       // read no further than this offset (-1: the end)
        int64_t blockSize = kDefaultBlockSize;  // bytes per read
        // The first read is this size and each next one doubles, up to blockSize: a pass that
        // usually stops early (a search) then reads little. 0: every read is blockSize.
        int64_t firstBlockSize = 0;
        // The most bytes Next() may carry over from one block to the next.
        int64_t maxCarry = 0;
        // Pass over the holes of a sparse file (runs of zeros the file system does not store):
        // after maxCarry bytes of a hole the next block starts where data begins again. Only
        // for passes that look for sync bytes, which zeros never hold.
        bool skipHoles = false;
    };

    struct Block {
        const uint8_t* data = nullptr;
        int64_t size = 0;
        int64_t offset = 0;  // file offset of data[0]
    };

    // Reads through its own descriptor of `file`'s open file: the caller may go on using `file`.
    BlockReader(const File& file, const Options& options);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // The next block; false at the end of the data or after a read error. `carry` (at most
    // maxCarry and the last block's size) bytes from the end of the previous block are placed
    // just before the new one, so that a packet cut by the block edge is seen whole; the
    // returned block then starts `carry` bytes earlier in the file (nothing is carried over a
    // skipped hole).
    bool Next(Block& block, int64_t carry = 0);

    // After Next() has returned false: whether a read error ended the blocks.
    bool Failed() const { return failed_; }
    // For the user: "cannot read the input at offset N (0xHEX): <reason>".
    const std::string& Error() const { return error_; }
    // File offset where reading failed (-1 when it did not) and the system's reason.
    int64_t ErrorOffset() const { return errorOffset_; }
    const std::string& Reason() const { return reason_; }

  private:
    struct Slot {
        std::vector<uint8_t> bytes;  // maxCarry bytes of room, then the block
        int64_t offset = 0;
        int64_t size = 0;
    };
    struct Filled {
        int slot = -1;  // -1: no more blocks (end or error)
    };

    void Run();
    // Reads the next block into `slot`; false at the end or on an error (then noted).
    bool ReadInto(Slot& slot);
    void NoteError(int64_t offset, const std::string& reason);
    Filled Take();

    File file_;
    Options options_;
    int64_t next_ = 0;      // offset of the next read
    int64_t nextSize_ = 0;  // size of the next read
    bool inHole_ = false;   // the last read was the start of a hole
    std::vector<Slot> slots_;
    int current_ = -1;       // the slot the caller holds
    int64_t delivered_ = 0;  // size of the block last returned, carry included

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> free_;      // slots the reader may fill
    std::deque<Filled> ready_;  // filled slots, in file order
    bool stop_ = false;
    bool threaded_ = false;
    std::thread thread_;

    bool failed_ = false;
    bool finished_ = false;
    std::string error_;
    std::string reason_;
    int64_t errorOffset_ = -1;
};
