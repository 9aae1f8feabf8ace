// The hex edit's save over a file in memory: changes at any bytes, a write that fails as on a
// full disk after any number of writes. The file must end wholly changed when the save says so,
// and exactly as it was when the save says it was left unchanged; anything else aborts.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "browse/HexEditSave.h"

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

// Input: a byte giving the writes before the failure (0xFF: none), a byte giving the number of
// changes, three bytes per change (offset high and low, new value), then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t count = data[1] % 33;
    const size_t head = 2 + 3 * count;
    if (size <= head) return 0;
    const std::vector<uint8_t> before(data + head, data + size);
    static const int fd = ::memfd_create("tessaly-fuzz-hex", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, before.data(), before.size(), 0) != static_cast<ssize_t>(before.size()))
        return 0;
    File file;
    if (!file.Open("/proc/self/fd/" + std::to_string(fd), File::Mode::ReadWrite)) return 0;

    std::vector<ByteChange> changes;
    std::vector<uint8_t> after = before;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* c = data + 2 + 3 * i;
        const size_t at = static_cast<size_t>(c[0] << 8 | c[1]) % before.size();
        changes.push_back({static_cast<int64_t>(at), c[2], before[at]});
        after[at] = c[2];
    }
    File::InjectWriteFailure(data[0] == 0xFF ? -1 : data[0] % 40);
    const ByteSaveResult saved = SaveByteChanges(file, changes);
    File::InjectWriteFailure(-1);

    std::vector<uint8_t> now(before.size());
    Check(::pread(fd, now.data(), now.size(), 0) == static_cast<ssize_t>(now.size()));
    Check(saved.outcome != ByteSaveOutcome::PartlyChanged);
    Check(now == (saved.outcome == ByteSaveOutcome::Saved ? after : before));
    Check((saved.outcome == ByteSaveOutcome::Saved) == saved.error.empty());
    return 0;
}
