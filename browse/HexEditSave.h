#pragma once
// The hex edit's "Save Changes" without its window: writes the changed bytes into the file in
// place, and when a write or the flush fails puts back the bytes already written, so that a
// capture is either wholly changed or left as it was (unless putting back fails as well).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/File.h"

struct ByteChange {
    int64_t offset;
    uint8_t value;     // the new byte
    uint8_t original;  // the byte the file held when it was read
};

enum class ByteSaveOutcome {
    Saved,          // every change written and flushed to the disk
    LeftUnchanged,  // a write failed and every byte written was put back
    PartlyChanged,  // a write failed and putting the bytes back failed too
};

struct ByteSaveResult {
    ByteSaveOutcome outcome = ByteSaveOutcome::Saved;
    std::string error;  // the file's error text of the first failure; empty when saved
};

ByteSaveResult SaveByteChanges(File& file, const std::vector<ByteChange>& changes);
