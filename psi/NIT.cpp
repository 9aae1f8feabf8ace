/*
 * Configures the shared transport-stream loop parser for the NIT on PID 0x0010.
 */
#include "psi/NIT.h"

TMPEGTSNITPacketParserEx::TMPEGTSNITPacketParserEx()
    : TTransportStreamLoopParser({"TMPEGTSNITPacketParserEx", "NIT", 0x0010, "network_id",
                                  "network_descriptors_length"}) {}
