#include "browse/HexEditSave.h"

ByteSaveResult SaveByteChanges(File& file, const std::vector<ByteChange>& changes) {
    size_t written = 0;
    for (; written < changes.size(); ++written) {
        const ByteChange& c = changes[written];
        if (!file.WriteAt(c.offset, &c.value, 1)) break;
    }
    if (written == changes.size() && file.Sync()) return {};
    ByteSaveResult result;
    result.error = file.LastError();
    if (result.error.empty()) result.error = "Unknown error.";
    // A capture changed in part is worse than one left alone: put the bytes back, the last
    // written first, so that a byte changed twice ends as it was read.
    bool restored = true;
    for (size_t i = written; i-- > 0;)
        restored = file.WriteAt(changes[i].offset, &changes[i].original, 1) && restored;
    restored = file.Sync() && restored;
    result.outcome = restored ? ByteSaveOutcome::LeftUnchanged : ByteSaveOutcome::PartlyChanged;
    return result;
}
