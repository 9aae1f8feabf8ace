#pragma once
// What a PES packet's stream_id says about its header; shared with the validator module, which
// compiles none of the PES decoder.
#include <cstdint>

// stream_ids whose PES packets carry no optional header.
inline bool PESHasNoOptionalHeader(uint32_t stream_id) {
    switch (stream_id) {
        case 0xBC:  // program_stream_map
        case 0xBE:  // padding_stream
        case 0xBF:  // private_stream_2
        case 0xF0:  // ECM
        case 0xF1:  // EMM
        case 0xF2:  // DSMCC_stream
        case 0xF8:  // ITU-T H.222.1 type E
        case 0xFF:  // program_stream_directory
            return true;
        default:
            return false;
    }
}
