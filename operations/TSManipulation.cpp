/*
 * Implements the multi-program to single-program converter as a configure, prepare, then feed
 * sequence. SetPMTPID, SetProgramNum and AddESPID record the program and its PIDs, and each
 * refuses once Prepare has run. Prepare builds one PAT packet and a PID include filter, after
 * which AddData and Finish stream data through that filter. The filter hands each kept unit to
 * SendDataObj, which passes non-PAT units to the caller's callback unchanged and swaps each PAT
 * unit for the prebuilt PAT with an advanced continuity counter. Every refusal is reported through
 * DebugOut and a false return.
 */
#include "operations/TSManipulation.h"

#include <algorithm>
#include <cstring>

#include "core/TransportPacket.h"
#include "platform/DebugOut.h"

namespace {

// The type code of 192-byte units in kTypeLengths of TSUtils.cpp, and the only code whose trailer
// SendDataObj copies from the replaced unit.
constexpr int kTSPacketType192 = 5;

bool Refuse(const char* message) {
    DebugOut(message);
    return false;
}

}  // namespace

// An unknown code falls back to 1, so FTSPacketType always maps to a packet length.
TMPTS2SPTS::TMPTS2SPTS(int TSPacketType)
    : FTSPacketType(PacketLengthOfType(TSPacketType) ? TSPacketType : 1) {}

// FPMTPID starts at 0, which no accepted PID can equal, so before SetPMTPID only the ES PIDs
// count.
bool TMPTS2SPTS::ExistingPID(int32_t PID) const {
    return PID == FPMTPID || std::find(FESPID, FESPID + FESPIDCount, PID) != FESPID + FESPIDCount;
}

// A PID equal to an ES PID or to the current PMT PID is refused, while a different valid PID
// replaces the previous PMT PID.
bool TMPTS2SPTS::SetPMTPID(int32_t PMTPID) {
    if (PMTPID < 1 || PMTPID > 8190)
        return Refuse("kvz: Error in TMPTS2SPTS.SetPMTPID - invalid PID.");
    if (FPrepared) return Refuse("kvz: Error in TMPTS2SPTS.SetPMTPID - prapared.");
    if (ExistingPID(PMTPID))
        return Refuse("kvz: Error in TMPTS2SPTS.SetPMTPID - trying to add existing PID.");
    FPMTPID = static_cast<uint16_t>(PMTPID);
    return true;
}

// The value becomes the single program_number of the built PAT; it stays 1 when this is never
// called.
bool TMPTS2SPTS::SetProgramNum(int32_t ProgNum) {
    if (ProgNum < 1 || ProgNum > 65535)
        return Refuse("kvz: Error in TMPTS2SPTS.SetProgramNum - invalid Program Number.");
    if (FPrepared) return Refuse("kvz: Error in TMPTS2SPTS.SetProgramNum - prapared.");
    FProgramNum = static_cast<uint16_t>(ProgNum);
    return true;
}

bool TMPTS2SPTS::AddESPID(int32_t ESPID) {
    if (ESPID < 1 || ESPID > 8190)
        return Refuse("kvz: Error in TMPTS2SPTS.AddESPID  - invalid PID.");
    if (FPrepared) return Refuse("kvz: Error in TMPTS2SPTS.AddESPID - prapared.");
    if (ExistingPID(ESPID))
        return Refuse("kvz: Error in TMPTS2SPTS.AddESPID - trying to add existing PID.");
    // The filter's table holds the PAT PID, the PMT PID and 254 more.
    if (FESPIDCount >= kFilterTableSize - 2)
        return Refuse("kvz: Error in TMPTS2SPTS.AddESPID - too many PIDs.");
    FESPID[FESPIDCount++] = ESPID;
    return true;
}

// Must run after the PIDs are set, because the PAT and the include list are built from the values
// held at this point. When BuildPacket fails, FPrepared stays false, so Prepare may be called
// again.
bool TMPTS2SPTS::Prepare() {
    if (FPrepared) return Refuse("kvz: Error in TMPTS2SPTS.Prepare - already prepared.");
    try {
        Fprogram_association_section_class =
            std::make_unique<Tprogram_association_section_class>(FTSPacketType);
        Ttransport_packet& t = *Fprogram_association_section_class->transport_packet();
        t.sync_byte = 0x47;
        t.payload_unit_start_indicator = 1;
        t.PID = 0;
        t.adaptation_field_control = 1;
        // SendDataObj increments the counter before each replacement is sent, so the first PAT
        // sent carries 2, the next 3, and so on, wrapping from 15 to 0.
        t.continuity_counter = 1;
        Fprogram_association_section_class->set_pointer_field(0);
        Tprogram_association_section& s =
            *Fprogram_association_section_class->program_association_section();
        s.table_id = 0;
        s.section_syntax_indicator = 1;
        s.ZeroBit = 0;
        s.reserved0 = 3;
        s.transport_stream_id = 1;
        s.reserved1 = 3;
        s.version_number = 0;
        s.current_next_indicator = 1;
        s.section_number = 0;
        s.last_section_number = 0;
        // A single entry maps FProgramNum to FPMTPID, giving a section_length of 13.
        s.programs_count = 1;
        s.program_number[0] = FProgramNum;
        s.reserved2[0] = 3;
        s.PID[0] = FPMTPID;
        if (!Fprogram_association_section_class->BuildPacket()) return false;

        FIncExcTransportStreamFilter = std::make_unique<TIncExcTransportStreamFilter>();
        TIncExcTransportStreamFilter& f = *FIncExcTransportStreamFilter;
        // In the include list, slot 0 is the PAT PID, slot 1 the PMT PID, and slots 2 onward hold
        // the ES PIDs in the order added; for example, three ES PIDs give an include count of 5.
        f.SetTSFilterType(1);
        f.SetIncludeCount(FESPIDCount + 2);
        f.SetIncludeArray(0, 0);
        f.SetIncludeArray(1, FPMTPID);
        for (int32_t i = 0; i < FESPIDCount; ++i) f.SetIncludeArray(i + 2, FESPID[i]);
        // Kept units pass through SendDataObj first, so the PAT is swapped before the caller sees
        // it.
        f.SetSendDataObjFunction(
            [this](const uint8_t* Data, int32_t Size) { return SendDataObj(Data, Size); });
        FPrepared = true;
        return true;
    } catch (...) {
        return Refuse("kvz: Error in TMPTS2SPTS.Prepare call...");
    }
}

// This is not checked against FPrepared, so it may be set before or after Prepare; without it,
// kept units are filtered but dropped.
void TMPTS2SPTS::SetSendDataObjFunction(TSendDataObj SendDataObjFunction) {
    FSendDataObjFunction = std::move(SendDataObjFunction);
}

bool TMPTS2SPTS::AddData(const uint8_t* Data, int64_t Size) {
    if (!FPrepared) return Refuse("kvz: Error in TMPTS2SPTS.AddData - not prepared.");
    return FIncExcTransportStreamFilter->AddData(Data, Size) == S_OK;
}

bool TMPTS2SPTS::Finish() {
    if (!FPrepared) return Refuse("kvz: Error in TMPTS2SPTS.AddData - not prepared.");
    return FIncExcTransportStreamFilter->Finish() == S_OK;
}

HRESULT TMPTS2SPTS::SendDataObj(const uint8_t* Data, int32_t Size) {
    try {
        // Every kept unit whose PID is not 0 goes out exactly as it came in.
        if (TSPacketPID(Data, Size) != 0) {
            if (FSendDataObjFunction) FSendDataObjFunction(Data, Size);
            return S_OK;
        }
        Tprogram_association_section_class& pat = *Fprogram_association_section_class;
        pat.Increment_continuity_counter();
        const uint8_t* built = nullptr;
        int32_t builtSize = 0;
        pat.GetData(built, builtSize);
        // The replacement has the replaced unit's length (a last unit may be short).
        const int32_t size = std::min(Size, builtSize);
        // FUnit is reused for every replacement, so the pointer handed to the callback holds this
        // PAT only until the next PAT unit arrives.
        std::memcpy(FUnit, built, static_cast<size_t>(size));
        // For 192-byte units, the built packet's bytes past 188 are 0xFF, so they are taken from
        // the incoming unit instead; the other long types keep the 0xFF trailer.
        if (FTSPacketType == kTSPacketType192 && size > kTransportPacketSize)
            std::memcpy(FUnit + kTransportPacketSize, Data + kTransportPacketSize,
                        static_cast<size_t>(size - kTransportPacketSize));
        // The callback's result is ignored; only an exception turns into E_FAIL.
        if (FSendDataObjFunction) FSendDataObjFunction(FUnit, size);
        return S_OK;
    } catch (...) {
        DebugOut("kvz: Error in TMPTS2SPTS.SendDataObj call...");
        return E_FAIL;
    }
}
