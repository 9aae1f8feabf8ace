// The validator's analyser over any bytes, fed in the blocks a validation run uses, once as
// they come and once laid out as a stream with sync bytes, so that the checks past detection
// are reached.
#include <algorithm>
#include <cstdint>

#include "fuzz/FuzzStream.h"
#include "plugin/MP2TSA.h"
#include "plugin/MPEG2TSValidationThread.h"

namespace {

void Analyse(const uint8_t* data, size_t size, int64_t block) {
    TMP2TSA analyser;
    for (size_t at = 0; at < size; at += static_cast<size_t>(block))
        analyser.AddData(data + at, std::min<int64_t>(block, static_cast<int64_t>(size - at)));
    analyser.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small blocks as well as the run's own, so findings across block edges are reached.
    Analyse(data, size, size > 0 ? 1 + data[0] % 251 : 1);
    static FuzzStream stream;
    if (stream.Write(data, size))
        Analyse(stream.Image().data(), stream.Image().size(), kValidationBlockSize);
    return 0;
}
