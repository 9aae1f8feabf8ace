#pragma once
#include "core/FieldTree.h"
#include "core/TransportPacket.h"

// Adds the root "Packet" with the eight header lines and, when the packet has one, the
// "adaptation_field" group; returns the "Packet" node. With `prefix` (the 4 bytes before a
// packet of a 192-byte stream) the "TP_extra_header" group comes first. The lines cover the
// bits at the tree's cursor, the prefix's first.
FieldTree::Node AddPacketHeaderTree(FieldTree& tree, const TTransportStreamProgram& header,
                                    const uint8_t* prefix = nullptr);
