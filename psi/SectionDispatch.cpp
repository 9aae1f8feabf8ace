#include "psi/SectionDispatch.h"

#include "psi/CAT.h"
#include "psi/PAT.h"
#include "psi/PMT.h"

namespace {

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
         return Between(c.TableCode, 0x40, 0x41) && c.PID == 0x0010 && c.PUSI;
     },
     nullptr},
    {"BAT", [](const SectionChoice& c) { return c.TableCode == 0x4A && c.PID == 0x0011 && c.PUSI; },
     nullptr},
    {"SDT",
     [](const SectionChoice& c) { return (c.TableCode == 0x42 || c.TableCode == 0x46) && c.PUSI; },
     nullptr},
    {"EIT", [](const SectionChoice& c) { return Between(c.TableCode, 0x4E, 0x6F) && c.PUSI; },
     nullptr},
    {"TDT", [](const SectionChoice& c) { return c.TableCode == 0x70 && c.PUSI; }, nullptr},
    {"TOT", [](const SectionChoice& c) { return c.TableCode == 0x73 && c.PUSI; }, nullptr},
    {"RST", [](const SectionChoice& c) { return c.TableCode == 0x71 && c.PUSI; }, nullptr},
    {"ST", [](const SectionChoice& c) { return c.TableCode == 0x72; }, nullptr},
    {"DIT", [](const SectionChoice& c) { return c.TableCode == 0x7E && c.PUSI; }, nullptr},
    {"SIT", [](const SectionChoice& c) { return c.TableCode == 0x7F && c.PUSI; }, nullptr},
}};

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
    return row < 0 ? nullptr : FParsers[static_cast<size_t>(row)].get();
}
