#pragma once
#include "psi/TransportStreamLoop.h"

using Tnetwork_information_section_class = TTransportStreamLoopSection;

// Network information section, PID 16 (table_id 0x40 actual, 0x41 other network).
class TMPEGTSNITPacketParserEx : public TTransportStreamLoopParser {
  public:
    TMPEGTSNITPacketParserEx();

    const Tnetwork_information_section_class& Fnetwork_information_section_class = FSection;
};
