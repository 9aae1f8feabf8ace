/*
 * Returns the version text fixed at build time by TESSALY_VERSION.
 */
#include "platform/Version.h"

#include "TessalyVersionDefine.h"

const char* TessalyVersion() {
    return TESSALY_VERSION;
}
