/*
 * Tells the video picture a PES begins. It checks the starting packet and its PES start code,
 * gathers payload bytes from it and from the following packets of the same PID into a buffer of at
 * most kMaxBytes, and hands them to the elementary-stream parser. IsRandomAccess first asks the
 * adaptation field, then the picture.
 */
#include "browse/PacketPicture.h"

#include <algorithm>

#include "core/TransportPacket.h"
#include "es/EsRecognition.h"

namespace {

// The payload's first byte in the packet, or 0 when it carries none.
int32_t PayloadStart(const uint8_t* p) {
    const uint32_t afc = (p[3] >> 4) & 3;
    if (!(afc & 1)) return 0;
    // With an adaptation field, the payload follows its length byte: a length of 7 puts it at 5 +
    // 7 = 12. A start at or past 188 counts as no payload.
    const int32_t at = (afc & 2) ? 5 + p[4] : 4;
    return at < kTransportPacketSize ? at : 0;
}

uint32_t Pid(const uint8_t* p) {
    return (uint32_t(p[1] & 0x1F) << 8) | p[2];
}

}  // namespace

bool HasRandomAccessIndicator(const uint8_t* p) {
    // The flags byte of the adaptation field: random_access_indicator is its second bit.
    return ((p[3] >> 4) & 2) && p[4] > 0 && (p[5] & 0x40);
}

bool TPesPictureReader::Read(const uint8_t* p, const uint8_t* end, int32_t packetLength,
                             EsPicture& picture, EsCodec& codec) {
    // The packet must have the sync byte, start a unit and have zero scrambling bits.
    if (p[0] != 0x47 || !(p[1] & 0x40) || (p[3] & 0xC0)) return false;
    const int32_t at = PayloadStart(p);
    if (at == 0 || at + 9 > kTransportPacketSize) return false;
    const uint8_t* pes = p + at;
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || pes[3] < 0xE0 || pes[3] > 0xEF) return false;
    // The PES header data length at pes[8] skips the optional fields: at 4 with pes[8] = 5, the
    // body starts at 18 and holds 170 bytes.
    const int32_t body = at + 9 + pes[8];
    if (body >= kTransportPacketSize) return false;
    int32_t held = kTransportPacketSize - body;
    codec = EsCodecFromPayload(pes[3], p + body, held);
    if (!EsIsVideo(codec)) return false;
    std::copy_n(p + body, held, bytes_.begin());
    const uint32_t pid = Pid(p);
    // Gathering stops at a lost sync byte, the next unit start, a scrambled packet, a full buffer,
    // or fewer than 188 bytes left. Other PIDs and packets without payload are skipped.
    for (const uint8_t* q = p + packetLength;
         packetLength > 0 && end - q >= kTransportPacketSize && held < kMaxBytes;
         q += packetLength) {
        if (q[0] != 0x47) break;
        if (Pid(q) != pid) continue;
        if ((q[1] & 0x40) || (q[3] & 0xC0)) break;  // the next unit, or scrambled
        const int32_t from = PayloadStart(q);
        if (from == 0) continue;
        const int32_t take = std::min(kTransportPacketSize - from, kMaxBytes - held);
        std::copy_n(q + from, take, bytes_.begin() + held);
        held += take;
    }
    parser_.Reset(codec);
    parser_.Parse(bytes_.data(), held, held);
    picture = parser_.Picture();
    return picture.type != EsPictureType::None || picture.nalType >= 0;
}

bool TPesPictureReader::IsRandomAccess(const uint8_t* p, const uint8_t* end, int32_t packetLength) {
    if (p[0] != 0x47) return false;
    if (HasRandomAccessIndicator(p)) return true;
    EsPicture picture;
    EsCodec codec = EsCodec::Unknown;
    return Read(p, end, packetLength, picture, codec) && picture.RandomAccess();
}
