// The stream text dump over any bytes laid out as a stream, written to /dev/null.
#include "fuzz/FuzzStream.h"
#include "operations/StreamTextDump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzStream stream;
    if (!stream.Write(data, size)) return 0;
    RunOptions options;
    options.overwrite = true;
    RunStreamTextDump(stream.Path(), "/dev/null", options);
    return 0;
}
