// Program map sections of streams without reference tables, against Debian's libdvbpsi as an
// independent decoder (the test is skipped when libdvbpsi was not found at configure time).
#include <gtest/gtest.h>

#include <map>

#include "psi/PAT.h"
#include "psi/PMT.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/StreamFile.h"

#if TESSALY_HAVE_DVBPSI
#include <dvbpsi/dvbpsi.h>
// The other headers need dvbpsi.h first.
#include <dvbpsi/descriptor.h>
#include <dvbpsi/dr_05.h>
#include <dvbpsi/dr_0a.h>
#include <dvbpsi/dr_52.h>
#include <dvbpsi/dr_59.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/psi.h>
#endif

namespace {

#if TESSALY_HAVE_DVBPSI

// Builds the 13-bit PID from the low five bits of byte 1 and all of byte 2. For example, bytes
// 0x41 and 0x00 give (0x01 << 8) | 0x00 = 0x100.
uint32_t PIDOf(const std::vector<uint8_t>& packet) {
    return static_cast<uint32_t>((packet[1] & 0x1F) << 8 | packet[2]);
}

// What is compared of one descriptor: its tag, its bytes, and some decoded fields by name.
struct OracleDescriptor {
    int tag = 0;
    std::vector<uint8_t> data;
    // Fields are kept in decoding order. A name repeats once per language entry, and Compare
    // matches repeats by their occurrence index.
    std::vector<std::pair<std::string, uint64_t>> fields;
};
// One elementary stream of the oracle's PMT: its stream_type, its PID and its descriptor loop.
struct OracleStream {
    uint32_t type = 0, pid = 0;
    std::vector<OracleDescriptor> descriptors;
};
struct OraclePMT {
    // Set by the first PMT callback; OnPMT ignores later tables, and OracleDecode stops feeding
    // packets once it is set.
    bool seen = false;
    uint32_t program = 0, pcr = 0;
    std::vector<OracleDescriptor> info;
    std::vector<OracleStream> streams;
};

// Walks libdvbpsi's linked descriptor list in loop order. It copies each payload without the tag
// and length bytes. Only tags 0x05, 0x0A, 0x52 and 0x59 also get decoded fields, and only when
// libdvbpsi's decoder returns non-null. Other tags keep their bytes with no fields.
std::vector<OracleDescriptor> Collect(dvbpsi_descriptor_t* d) {
    std::vector<OracleDescriptor> out;
    for (; d != nullptr; d = d->p_next) {
        OracleDescriptor o{d->i_tag, std::vector<uint8_t>(d->p_data, d->p_data + d->i_length), {}};
        // Packs three language bytes into 24 bits, first byte highest. For example, 0x65 0x6E 0x67
        // gives 0x656E67.
        auto lang = [](const uint8_t* c) { return uint64_t{c[0]} << 16 | c[1] << 8 | c[2]; };
        if (d->i_tag == 0x05) {
            if (auto* r = dvbpsi_DecodeRegistrationDr(d))
                o.fields.push_back({"format_identifier", r->i_format_identifier});
        } else if (d->i_tag == 0x0A) {
            if (auto* r = dvbpsi_DecodeISO639Dr(d)) {
                for (int i = 0; i < r->i_code_count; ++i) {
                    o.fields.push_back({"ISO_639_language_code", lang(r->code[i].iso_639_code)});
                    o.fields.push_back({"audio_type", r->code[i].i_audio_type});
                }
            }
        } else if (d->i_tag == 0x52) {
            if (auto* r = dvbpsi_DecodeStreamIdentifierDr(d))
                o.fields.push_back({"component_tag", r->i_component_tag});
        } else if (d->i_tag == 0x59) {
            if (auto* r = dvbpsi_DecodeSubtitlingDr(d)) {
                for (int i = 0; i < r->i_subtitles_number; ++i) {
                    o.fields.push_back(
                        {"ISO_639_language_code", lang(r->p_subtitle[i].i_iso6392_language_code)});
                    o.fields.push_back({"subtitling_type", r->p_subtitle[i].i_subtitling_type});
                    o.fields.push_back(
                        {"composition_page_id", r->p_subtitle[i].i_composition_page_id});
                    o.fields.push_back({"ancillary_page_id", r->p_subtitle[i].i_ancillary_page_id});
                }
            }
        }
        out.push_back(std::move(o));
    }
    return out;
}

// Called by libdvbpsi for each complete PMT of the attached program. Only the first table is
// copied into the OraclePMT passed as `data`, and every delivered table is freed here.
void OnPMT(void* data, dvbpsi_pmt_t* pmt) {
    auto* out = static_cast<OraclePMT*>(data);
    if (!out->seen) {
        out->seen = true;
        out->program = pmt->i_program_number;
        out->pcr = pmt->i_pcr_pid;
        out->info = Collect(pmt->p_first_descriptor);
        for (dvbpsi_pmt_es_t* es = pmt->p_first_es; es != nullptr; es = es->p_next)
            out->streams.push_back({es->i_type, es->i_pid, Collect(es->p_first_descriptor)});
    }
    dvbpsi_pmt_delete(pmt);
}

// Feeds only the packets on `pid` to libdvbpsi, attached for `program`, and stops after the first
// PMT arrives. If none arrives, `seen` stays false and the caller skips the program.
OraclePMT OracleDecode(const StreamFile& f, uint32_t program, uint32_t pid) {
    OraclePMT out;
    dvbpsi_t* handle = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
    dvbpsi_pmt_attach(handle, static_cast<uint16_t>(program), OnPMT, &out);
    for (int64_t i = 0; i < f.Count() && !out.seen; ++i) {
        auto packet = f.Packet(i);
        if (PIDOf(packet) == pid) dvbpsi_packet_push(handle, packet.data());
    }
    // Detaching before deleting the handle releases the PMT decoder attached above.
    dvbpsi_pmt_detach(handle);
    dvbpsi_delete(handle);
    return out;
}

// The descriptor counts must match exactly before any index is used. Each descriptor's bytes are
// then compared from offset 2, past the tag and length, because that is how Collect copied
// libdvbpsi's payload.
void Compare(const Tdescriptors& list, const std::vector<OracleDescriptor>& want) {
    // Every descriptor of the loop is kept, whatever its tag.
    ASSERT_EQ(list.DescriptorsCount(), static_cast<int32_t>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        const TDescriptorRecord& d = *list.GetDescriptor(static_cast<int32_t>(i));
        EXPECT_EQ(static_cast<int>(d.descriptor_tag), want[i].tag);
        // Must stop here on a mismatch, because the byte slice below is sized by this length.
        ASSERT_EQ(d.descriptor_length, want[i].data.size());
        EXPECT_EQ(std::vector<uint8_t>(d.bytes + 2, d.bytes + 2 + d.descriptor_length),
                  want[i].data);
        // Counts occurrences per field name. For example, an ISO 639 descriptor with two codes
        // asks DescriptorField for ISO_639_language_code indexes 0 and 1 in turn.
        std::map<std::string, int> seen;
        for (const auto& [name, value] : want[i].fields)
            EXPECT_EQ(DescriptorField(d, name, seen[name]++), value) << name;
    }
}

#endif

}  // namespace

TEST(PMTOracle, AgreesWithLibdvbpsi) {
#if !TESSALY_HAVE_DVBPSI
    GTEST_SKIP() << "libdvbpsi not found when configuring";
#else
    DebugCapture quiet;  // loops with tags of other standards end early, with a message
    int compared = 0;
    for (const char* name :
         {"androidx-media/sample_ac3.ts", "androidx-media/sample_ac4.ts",
          "androidx-media/sample_ait.ts", "androidx-media/sample_dts_hd_across_pes.ts",
          "androidx-media/sample_h262_mpeg_audio.ts", "androidx-media/sample_h264.ts",
          "androidx-media/sample_latm.ts", "androidx-media/sample_scte35.ts",
          "androidx-media/sample_with_sdt.ts", "tsduck-test/input/test-018.ts"}) {
        const std::string path = FixturePath(std::string("external/") + name);
        // A fixture that is not present is skipped rather than failed.
        if (path.empty()) continue;
        SCOPED_TRACE(name);
        StreamFile f(path, 188);
        // The programs of the first PAT.
        TMPEGTSPATPacketParserEx pat;
        for (int64_t i = 0; i < f.Count(); ++i) {
            const auto packet = f.Packet(i);
            // The mask 0x5F keeps the payload_unit_start_indicator bit and the five high PID bits.
            // Together with byte 2 being zero, only PID 0 packets that start a section pass.
            if ((packet[1] & 0x5F) != 0x40 || packet[2] != 0) continue;
            pat.ParseData(packet.data(), 188, f.Stream(), f.Offset(i));
            // Only the first fully decoded PAT is used.
            if (pat.State() == TSectionParser::SectionState::Decoded) break;
        }
        const auto& programs = pat.FProgramAssociationTable;
        ASSERT_GT(programs.program_count, 0);
        for (int32_t p = 0; p < programs.program_count; ++p) {
            const uint32_t number = programs.program_number[p], pid = programs.PID[p];
            // Program number 0 points to the network PID, not to a PMT.
            if (number == 0) continue;
            const OraclePMT want = OracleDecode(f, number, pid);
            if (!want.seen) continue;  // the program's PMT is not in this excerpt
            SCOPED_TRACE(testing::Message() << "program " << number);
            TMPEGTSPMTPacketParserEx parser;
            for (int64_t i = 0; i < f.Count(); ++i) {
                const auto packet = f.Packet(i);
                // Only packets on the PMT PID that start a section are parsed.
                if (!(packet[1] & 0x40) || PIDOf(packet) != pid) continue;
                parser.ParseData(packet.data(), 188, f.Stream(), f.Offset(i));
                // Several programs' PMTs can share one PID, so parsing stops only at the section
                // of this program.
                if (parser.State() == TSectionParser::SectionState::Decoded &&
                    parser.FProgramMapTable.program_number == number)
                    break;
            }
            const TProgramMapTable& t = parser.FProgramMapTable;
            EXPECT_EQ(t.program_number, want.program);
            EXPECT_EQ(t.PCR_PID, want.pcr);
            Compare(t.Fdescriptors, want.info);
            // Asserted rather than expected, because the loop below indexes want.streams by the
            // parser's count.
            ASSERT_EQ(t.ProgramsCount(), static_cast<int32_t>(want.streams.size()));
            for (int32_t s = 0; s < t.ProgramsCount(); ++s) {
                const auto& w = want.streams[static_cast<size_t>(s)];
                EXPECT_EQ(t.GetProgram(s)->stream_type, w.type);
                EXPECT_EQ(t.GetProgram(s)->elementary_PID, w.pid);
                Compare(t.GetProgram(s)->Fdescriptors, w.descriptors);
            }
            ++compared;
        }
    }
    // At least ten programs must have been compared across all files, so skipped fixtures or
    // missing PMTs cannot let the test pass with nothing checked.
    EXPECT_GE(compared, 10);
#endif
}
