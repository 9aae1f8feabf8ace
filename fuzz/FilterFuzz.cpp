// The packet filter and the program extraction over a stream fed in blocks of any size. Every
// packet they pass must be one of the input's (a run of the input's bytes from a sync byte, of
// a packet length) and of a selected PID, or, for the extraction,
// the rebuilt PAT announcing only the chosen program; anything else aborts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/TransportPacket.h"
#include "fuzz/FuzzStream.h"
#include "operations/MPEG_CRC.h"
#include "operations/TSManipulation.h"

namespace {

// Taken from the start of the input: mode, block size and three PIDs (two bytes each); the
// stream follows.
constexpr size_t kParameterBytes = 8;

struct Parameters {
    bool extraction, exclude;
    int64_t block;
    uint16_t pid[3];
};

Parameters ReadParameters(const uint8_t* p) {
    Parameters made{};
    made.extraction = p[0] & 1;
    made.exclude = p[0] & 2;
    made.block = 1 + p[1] * 7;
    for (int i = 0; i < 3; ++i)
        made.pid[i] = static_cast<uint16_t>(p[2 + 2 * i] << 8 | p[3 + 2 * i]);
    return made;
}

// Names the broken rule before stopping, so that a finding says what went wrong.
#define CHECK(rule)                                                        \
    do {                                                                   \
        if (!(rule)) {                                                     \
            std::fprintf(stderr, "fuzz_filter: broken rule: %s\n", #rule); \
            std::abort();                                                  \
        }                                                                  \
    } while (false)

bool IsInputPacket(const std::vector<uint8_t>& image, const uint8_t* data, int32_t size) {
    if (size <= 0 || data[0] != 0x47) return false;
    return std::search(image.begin(), image.end(), data, data + size) != image.end();
}

// A PAT in one packet on PID 0 with a correct CRC, announcing only `program` on `pmtPID`.
bool IsRebuiltPAT(const uint8_t* p, int32_t size, uint16_t program, uint16_t pmtPID) {
    if (size < kTransportPacketSize || p[0] != 0x47 || TSPacketPID(p, size) != 0) return false;
    const uint8_t* s = p + 5;
    const int32_t length = (s[1] & 0x0F) << 8 | s[2];
    if (p[4] != 0 || s[0] != 0 || length != 13 || MPEGCRC32(s, 3 + length) != 0) return false;
    return (s[8] << 8 | s[9]) == program && ((s[10] & 0x1F) << 8 | s[11]) == (pmtPID & 0x1FFF);
}

template <class Stage>
void Feed(Stage& stage, const std::vector<uint8_t>& image, int64_t block) {
    const auto size = static_cast<int64_t>(image.size());
    for (int64_t at = 0; at < size; at += block)
        stage.AddData(image.data() + at, std::min(block, size - at));
    stage.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kParameterBytes) return 0;
    const Parameters with = ReadParameters(data);
    static FuzzStream stream;
    if (!stream.Lay(data + kParameterBytes, size - kParameterBytes)) return 0;
    const std::vector<uint8_t>& image = stream.Image();
    const int32_t length = stream.PacketLength();
    // The filter finds the packet length itself; a last unit may be short.
    auto unitLengthFits = [](int32_t got) { return PacketTypeOfLength(got) != 0; };

    if (with.extraction) {
        TMPTS2SPTS program(PacketTypeOfLength(length));
        const uint16_t pmtPID = with.pid[0] & 0x1FFF;
        const uint16_t esPID = with.pid[2] & 0x1FFF;
        // A refused choice would stop the extraction before it starts.
        if (!program.SetPMTPID(pmtPID) || !program.SetProgramNum(with.pid[1])) return 0;
        const bool esTaken = program.AddESPID(esPID);
        if (!program.Prepare()) return 0;
        program.SetSendDataObjFunction([&](const uint8_t* out, int32_t got) {
            CHECK(unitLengthFits(got));
            const int32_t pid = TSPacketPID(out, got);
            if (pid == 0) {
                CHECK(IsRebuiltPAT(out, got, with.pid[1], pmtPID));
            } else {
                CHECK(IsInputPacket(image, out, got));
                CHECK(pid == pmtPID || (esTaken && pid == esPID));
            }
            return S_OK;
        });
        Feed(program, image, with.block);
        return 0;
    }

    TIncExcTransportStreamFilter filter;
    filter.SetTSFilterType(with.exclude ? 2 : 1);
    if (with.exclude)
        filter.SetExcludeCount(3);
    else
        filter.SetIncludeCount(3);
    for (int i = 0; i < 3; ++i) {
        if (with.exclude)
            filter.SetExcludeArray(i, with.pid[i] & 0x1FFF);
        else
            filter.SetIncludeArray(i, with.pid[i] & 0x1FFF);
    }
    filter.SetSendDataObjFunction([&](const uint8_t* out, int32_t got) {
        CHECK(unitLengthFits(got) && IsInputPacket(image, out, got));
        const int32_t pid = TSPacketPID(out, got);
        const bool listed = std::any_of(std::begin(with.pid), std::end(with.pid),
                                        [&](uint16_t p) { return (p & 0x1FFF) == pid; });
        CHECK(listed != with.exclude);
        return S_OK;
    });
    Feed(filter, image, with.block);
    return 0;
}
