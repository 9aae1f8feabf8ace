/*
 * Wraps one POSIX descriptor per File: Open picks flags by mode and refuses directories, ReadAt
 * and WriteAt loop over pread and pwrite, and each failure stores strerror text for LastError. A
 * move hands the descriptor over and leaves the source closed. Two process-wide atomics let tests
 * make reads or writes of any File fail.
 */
#include "platform/File.h"

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

File::~File() {
    Close();
}

// The source is left at -1, so its destructor closes nothing.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), last_error_(std::move(other.last_error_)) {}

File& File::operator=(File&& other) noexcept {
    // Without this check a self-move would close the descriptor it keeps.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        last_error_ = std::move(other.last_error_);
    }
    return *this;
}

bool File::Open(const std::string& path, Mode mode) {
    Close();
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::Read:
            flags |= O_RDONLY;
            break;
        case Mode::ReadWrite:
            flags |= O_RDWR;
            break;
        case Mode::CreateNew:
            flags |= O_WRONLY | O_CREAT | O_EXCL;
            break;
        case Mode::Truncate:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
    }
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) {
        RememberError();
        return false;
    }
    struct stat st {};
    // open succeeds on a directory opened for reading, so fstat catches it; errno is set first so
    // that the stored text names the cause.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        RememberError();
        Close();
        return false;
    }
    return true;
}

void File::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int64_t File::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        RememberError();
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

namespace {
std::atomic<int> writesBeforeFailure{-1};
std::atomic<int64_t> failingReadOffset{-1};
}  // namespace

void File::InjectWriteFailure(int writes) {
    writesBeforeFailure = writes;
}

void File::InjectReadFailure(int64_t offset) {
    failingReadOffset = offset;
}

int64_t File::ReadAt(int64_t offset, void* buffer, size_t count) const {
    if (fd_ < 0 || offset < 0) return -1;
    // Fails when byte `bad` lies in [offset, offset+count): with bad 1000, offset 900 and count
    // 188, 100 < 188, so EIO. At -1 it never matches.
    if (const int64_t bad = failingReadOffset; bad >= offset && bad - offset < int64_t(count)) {
        errno = EIO;
        RememberError();
        return -1;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(fd_, out + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            RememberError();
            return -1;
        }
        // End of file: the short count is returned, not an error.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

File File::Duplicate() const {
    File copy;
    if (fd_ < 0) return copy;
    copy.fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy.fd_ < 0) copy.RememberError();
    return copy;
}

int64_t File::NextData(int64_t offset) const {
    if (fd_ < 0) return offset;
    const off_t data = ::lseek(fd_, offset, SEEK_DATA);
    if (data >= 0) return std::max<int64_t>(data, offset);
    // ENXIO means only a hole follows, so the size is returned; any other error gives `offset`,
    // and the caller reads normally.
    return errno == ENXIO ? std::max<int64_t>(Size(), offset) : offset;
}

void File::AdviseSequential(int64_t offset) const {
    if (fd_ >= 0) ::posix_fadvise(fd_, offset, 0, POSIX_FADV_SEQUENTIAL);
}

bool File::Sync() {
    if (fd_ < 0) return false;
    if (::fsync(fd_) != 0) {
        RememberError();
        return false;
    }
    return true;
}

bool File::WriteAt(int64_t offset, const void* data, size_t count) {
    if (fd_ < 0 || offset < 0) return false;
    // The counter is compared before its decrement: with writes 2, two writes pass (2 to 1, 1 to
    // 0), the third fails and leaves -1, so only one write fails.
    if (writesBeforeFailure >= 0 && writesBeforeFailure-- == 0) {
        errno = ENOSPC;
        RememberError();
        return false;
    }
    const auto* in = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pwrite(fd_, in + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            RememberError();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void File::RememberError() const {
    // Uses errno as it is now, so it must run before another call can change it.
    last_error_ = std::strerror(errno);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // Only regular files count: a directory or a missing path gives false.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
