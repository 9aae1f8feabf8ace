#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A file with 64-bit offsets over POSIX descriptors. Linux has no share modes: other openers
// are never locked out, and "locked" means the file cannot be opened for writing.
class File {
  public:
    enum class Mode {
        Read,       // existing file, reading only
        ReadWrite,  // existing file, reading and writing
        CreateNew,  // new file for writing; fails when the path exists
        Truncate,   // file for writing, created or emptied
    };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    bool Open(const std::string& path, Mode mode);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Size in bytes, or -1 when unknown.
    int64_t Size() const;

    // Reads up to `count` bytes at `offset`; returns the bytes read (fewer at the end of the
    // file), or -1 on error.
    int64_t ReadAt(int64_t offset, void* buffer, size_t count) const;

    // Writes all `count` bytes at `offset`; false on any error (disk full, permission).
    bool WriteAt(int64_t offset, const void* data, size_t count);

    // A second descriptor of the same open file, with its own error text, for a reader on
    // another thread; not open when this one is not (or the system refuses).
    File Duplicate() const;
    // The first offset at or after `offset` that may hold data other than zeros: past the holes
    // of a sparse file (the file's size when only a hole follows; `offset` when unknown).
    int64_t NextData(int64_t offset) const;
    // Tells the system that the file is read forward from `offset` (a larger read-ahead).
    void AdviseSequential(int64_t offset) const;

    // Flushes the written data to the disk (fsync); false on error.
    bool Sync();
    // For tests: after `writes` more successful WriteAt calls (in any file), the next one fails
    // as on a full disk; -1 fails none.
    static void InjectWriteFailure(int writes);
    // For tests: every read that covers byte `offset` (in any file) fails as on a bad sector
    // (EIO); -1 fails none.
    static void InjectReadFailure(int64_t offset);
    // Error text of the last failed call (strerror of errno).
    const std::string& LastError() const { return last_error_; }

  private:
    void RememberError() const;

    int fd_ = -1;
    mutable std::string last_error_;
};

bool FileExists(const std::string& path);
