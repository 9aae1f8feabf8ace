/*
 * Configures the shared transport-stream loop parser for the BAT on PID 0x0011.
 */
#include "psi/BAT.h"

TMPEGTSBATPacketParserEx::TMPEGTSBATPacketParserEx()
    : TTransportStreamLoopParser({"TMPEGTSBATPacketParserEx", "BAT", 0x0011, "bouquet_id",
                                  "bouquet_descriptors_length"}) {}
