/*
 * Builds the ordered table of section parser rows and the lookups over it; each row has a name, a
 * test on a SectionChoice and a factory. CreateSectionParser makes a parser by row name.
 * ChoiceForTableId turns a bare table_id into a choice the rows can test. TSectionParsers makes
 * one parser per row once and hands out the parser of the first row whose test holds.
 */
#include "psi/SectionDispatch.h"

#include "psi/BAT.h"
#include "psi/CAT.h"
#include "psi/DIT.h"
#include "psi/EIT.h"
#include "psi/NIT.h"
#include "psi/PAT.h"
#include "psi/PMT.h"
#include "psi/RST.h"
#include "psi/SCTE35.h"
#include "psi/SDT.h"
#include "psi/SIT.h"
#include "psi/ST.h"
#include "psi/TDT.h"
#include "psi/TOT.h"

namespace {

// Inclusive at both ends: Between(0x4E, 0x4E, 0x6F) holds.
bool Between(int32_t code, int32_t low, int32_t high) {
    return code >= low && code <= high;
}

}  // namespace

// First match wins; the order matters (a PMT PID is tested before the table codes).
const std::array<SectionParserRow, kSectionParserRowCount> kSectionParserRows{{
    {"PAT", [](const SectionChoice& c) { return c.PID == 0x0000 && c.PUSI; },
     MakeSectionParser<TMPEGTSPATPacketParserEx>},
    {"CAT", [](const SectionChoice& c) { return c.PID == 0x0001 && c.PUSI; },
     MakeSectionParser<TMPEGTSCATPacketParserEx>},
    {"PMT", [](const SectionChoice& c) { return c.IsPMT && c.PUSI; },
     MakeSectionParser<TMPEGTSPMTPacketParserEx>},
    {"NIT",
     [](const SectionChoice& c) {
         // NIT table codes 0x40 and 0x41 match this row only on PID 0x0010; on any other PID this
         // row does not match.
         return Between(c.TableCode, 0x40, 0x41) && c.PID == 0x0010 && c.PUSI;
     },
     MakeSectionParser<TMPEGTSNITPacketParserEx>},
    {"BAT", [](const SectionChoice& c) { return c.TableCode == 0x4A && c.PID == 0x0011 && c.PUSI; },
     MakeSectionParser<TMPEGTSBATPacketParserEx>},
    {"SDT",
     [](const SectionChoice& c) { return (c.TableCode == 0x42 || c.TableCode == 0x46) && c.PUSI; },
     MakeSectionParser<TMPEGTSSDTPacketParserEx>},
    {"EIT", [](const SectionChoice& c) { return Between(c.TableCode, 0x4E, 0x6F) && c.PUSI; },
     MakeSectionParser<TMPEGTSEITPacketParserEx>},
    {"TDT", [](const SectionChoice& c) { return c.TableCode == 0x70 && c.PUSI; },
     MakeSectionParser<TMPEGTSTDTPacketParserEx>},
    {"TOT", [](const SectionChoice& c) { return c.TableCode == 0x73 && c.PUSI; },
     MakeSectionParser<TMPEGTSTOTPacketParserEx>},
    {"RST", [](const SectionChoice& c) { return c.TableCode == 0x71 && c.PUSI; },
     MakeSectionParser<TMPEGTSRSTPacketParserEx>},
    {"ST", [](const SectionChoice& c) { return c.TableCode == 0x72; },
     MakeSectionParser<TMPEGTSSTPacketParserEx>},
    {"DIT", [](const SectionChoice& c) { return c.TableCode == 0x7E && c.PUSI; },
     MakeSectionParser<TMPEGTSDITPacketParserEx>},
    {"SIT", [](const SectionChoice& c) { return c.TableCode == 0x7F && c.PUSI; },
     MakeSectionParser<TMPEGTSSITPacketParserEx>},
    {"SCTE35", [](const SectionChoice& c) { return c.TableCode == kSpliceInfoTableId && c.PUSI; },
     MakeSectionParser<TMPEGTSSCTE35PacketParserEx>},
}};

std::unique_ptr<TSectionParser> CreateSectionParser(std::string_view table) {
    for (const SectionParserRow& row : kSectionParserRows) {
        // Names are compared exactly and the first row of that name wins; a row without a factory
        // yields nullptr, just as an unknown name does.
        if (row.table == table && row.Create != nullptr) return row.Create();
    }
    return nullptr;
}

SectionChoice ChoiceForTableId(uint8_t tableId) {
    uint32_t PID = 0x1FFF;
    // Table ids 0x00 and 0x01 are told apart only by PID, so the choice carries PID 0 or 1 for
    // them. Ids with no fixed PID keep 0x1FFF, which none of the PID tests in the rows accepts.
    if (tableId <= 0x01) PID = tableId;
    if (tableId == 0x40 || tableId == 0x41) PID = 0x0010;
    if (tableId == 0x4A) PID = 0x0011;
    // PUSI is always set so that rows needing a payload start can match, and table_id 0x02 sets
    // IsPMT so it reaches the PMT row. For example, 0x42 fails PAT through BAT and lands on SDT.
    return {PID, true, tableId, tableId == 0x02};
}

TSectionParsers::TSectionParsers() {
    for (size_t i = 0; i < kSectionParserRowCount; ++i) {
        if (kSectionParserRows[i].Create != nullptr) FParsers[i] = kSectionParserRows[i].Create();
    }
}

int32_t TSectionParsers::ChooseRow(const SectionChoice& choice) {
    for (size_t i = 0; i < kSectionParserRowCount; ++i) {
        if (kSectionParserRows[i].Matches(choice)) return static_cast<int32_t>(i);
    }
    return -1;
}

TSectionParser* TSectionParsers::Choose(const SectionChoice& choice) const {
    const int32_t row = ChooseRow(choice);
    // Returns nullptr both when no row matches and when the matching row has no factory, because
    // the constructor left that slot empty.
    return row < 0 ? nullptr : FParsers[static_cast<size_t>(row)].get();
}
