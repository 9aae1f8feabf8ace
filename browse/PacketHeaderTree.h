#pragma once
#include "core/FieldTree.h"
#include "core/TransportPacket.h"

// Adds the root "Packet" with the eight header lines and, when the packet has one, the
// "adaptation_field" group; returns the "Packet" node.
FieldTree::Node AddPacketHeaderTree(FieldTree& tree, const TTransportStreamProgram& header);
