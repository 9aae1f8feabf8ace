#pragma once
// The "Elementary stream" node of a packet whose PES payload starts an access unit: the headers
// that begin in that packet, read on into the next packets of its PID where they continue.
#include <array>
#include <cstdint>

#include "core/FieldTree.h"
#include "core/TSFileStream.h"
#include "es/EsParser.h"

class TEsPacketTree {
  public:
    // Packets of the PID read after the first at most, and packet lengths looked through.
    static constexpr int32_t kMaxBytes = 4096;
    static constexpr int32_t kLookAhead = 256;

    // `payload` (`size` bytes) is the PES payload after its header in the packet at `offset`,
    // at byte `payloadAt` of the packet; `streamId` the PES stream_id. Adds the node under
    // `parent` when the payload holds a header the parsers know.
    void Add(const TSFileStream& file, int64_t offset, uint32_t pid, uint32_t streamId,
             const uint8_t* payload, int32_t size, int32_t payloadAt, FieldTree& tree,
             FieldTree::Node parent);

  private:
    // Appends the payload of the PID's next packets (until the next unit start), recording where
    // the bytes lie; returns the bytes held in all.
    int32_t ReadOn(const TSFileStream& file, int64_t offset, uint32_t pid, int32_t held,
                   FieldSource& source);

    std::array<uint8_t, kMaxBytes> bytes_{};
    EsParser parser_;
};
