/*
 * Declares the BAT parser. Its section record is the shared loop parser's FSection, shown
 * read-only under the table's own name.
 */
#pragma once
#include "psi/TransportStreamLoop.h"

using Tbouquet_association_section_class = TTransportStreamLoopSection;

// Bouquet association section, PID 17 (table_id 0x4A).
class TMPEGTSBATPacketParserEx : public TTransportStreamLoopParser {
  public:
    TMPEGTSBATPacketParserEx();

    const Tbouquet_association_section_class& Fbouquet_association_section_class = FSection;
};
