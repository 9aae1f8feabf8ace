#pragma once
// The guide as an XMLTV document: one channel per service with events ("sid.tsid.onid.dvb"),
// one programme per event with a start, in the element order the XMLTV DTD asks for.
#include <string>

#include "analysis/Epg.h"

std::string EpgXmltv(const Epg& epg);
// "YYYYMMDDhhmmss +0000" of a UTC time in seconds since 1970.
std::string XmltvTime(int64_t utc);
