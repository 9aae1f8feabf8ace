/*
 * Implements the bit walk over a splice_info_section. Field, Ticks and Bytes read at pos_ inside
 * limit_, and each either adds a line to the tree or, when tree_ is null, only advances. Section
 * drives the walk: it reads the header into the cue, then either shows the encrypted rest as bytes
 * or dispatches to Command and the per-command readers, which read their fields in order and store
 * what they learn in cue_. Once a read would cross limit_, cut_ is set and every later Field and
 * Bytes call does nothing and yields 0, so readers keep calling without checks. Within narrows
 * limit_ for a sub-structure and restores it afterwards, and CRC_32 is read last outside the body
 * bound.
 */
#include "psi/SpliceWalk.h"

#include <ctime>

#include "core/TextFormat.h"
#include "psi/SpliceNames.h"

namespace {

// Seconds from 1970 to the start of the GPS clock that utc_splice_time counts from.
constexpr int64_t kGPSEpoch = 315964800;

// Divides the tick count by the ticks per second and formats the seconds; a 33-bit count converts
// to double exactly.
std::string TimeText(uint64_t ticks) {
    return SecondsToTimeStr(static_cast<double>(ticks) / kPTSTicksPerSecond);
}

// Adds the GPS epoch offset to get Unix seconds and formats them with gmtime_r on the UTC
// calendar. No leap seconds are applied, so the text is the raw GPS count laid on that calendar
// and is labelled GPS.
std::string GPSTimeText(uint64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(kGPSEpoch + static_cast<int64_t>(seconds));
    std::tm parts{};
    // Starts empty so that a gmtime_r failure returns an empty string; 40 bytes hold the 23
    // characters the format produces for a four-digit year.
    char text[40] = "";
    if (gmtime_r(&t, &parts) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S GPS", &parts);
    return text;
}

}  // namespace

// Builds the value most significant bit first, one bit per step, from byte bit/8, where offset 0
// in a byte is its top bit. Example: at pos_ 4 with 8 bits over bytes 0xAB 0xCD, it takes the low
// nibble B and then the high nibble C, giving 0xBC. It never moves pos_ and ignores limit_, so
// callers peek a value to name it before Field reads and draws it.
uint64_t SpliceWalk::Peek(int bits) const {
    uint64_t value = 0;
    for (int64_t bit = pos_; bit < pos_ + bits; ++bit)
        value = value << 1 | (s_.U8(static_cast<int32_t>(bit / 8)) >> (7 - bit % 8) & 1);
    return value;
}

uint64_t SpliceWalk::Field(Node parent, const char* name, int bits, Show show,
                           const std::string& meaning) {
    // The whole field must fit or none of it is read, and once cut_ is set every later read is
    // refused, so the walk never resumes in the middle of a structure.
    if (cut_ || pos_ + bits > limit_) {
        cut_ = true;
        return 0;
    }
    const uint64_t value = Peek(bits);
    if (tree_ != nullptr) {
        // The hex digit count is the width rounded up: 33 bits take 9 digits and 12 bits take 3.
        std::string text = show == Show::Hex   ? HexStr(value, (bits + 3) / 4)
                           : show == Show::Bin ? IntToBinStr(static_cast<uint32_t>(value), bits)
                                               : std::to_string(value);
        if (!meaning.empty()) text += " (" + meaning + ")";
        // Setting the cursor first ties the line to this field's bit offset, and `bits` gives its
        // width.
        tree_->SetCursor(pos_);
        tree_->AddField(parent, FieldLine(name, text, BitsSuffix(bits)), bits);
    }
    // pos_ moves even without a tree, so a walk that only fills the cue reads the same bits.
    pos_ += bits;
    return value;
}

uint64_t SpliceWalk::Ticks(Node parent, const char* name, int bits) {
    // Peeks the same bits that Field is about to read to build the time text; if Field refuses the
    // read, the text is dropped along with the line.
    return Field(parent, name, bits, Show::Dec, TimeText(Peek(bits)));
}

void SpliceWalk::Bytes(Node parent, const char* name, int64_t count, bool text) {
    // A count of zero or less draws nothing and leaves pos_ unchanged; a count that overruns the
    // bound cuts the walk without reading any byte.
    if (count <= 0 || cut_) return;
    if (pos_ + count * 8 > limit_) {
        cut_ = true;
        return;
    }
    if (tree_ != nullptr) {
        // Binary data shows at most 32 bytes and text at most 256 characters; longer runs end with
        // " ...", while the suffix still gives the full count and the line covers all count*8
        // bits.
        constexpr int64_t kShown = 32;
        const int32_t first = static_cast<int32_t>(pos_ / 8);
        std::string value = text ? "\"" : "";
        for (int64_t i = 0; i < std::min(count, text ? 256 : kShown); ++i) {
            const uint8_t byte = static_cast<uint8_t>(s_.U8(first + static_cast<int32_t>(i)));
            if (text) {
                value += PrintableChar(byte);
            } else {
                value += (i == 0 ? "" : " ") + ByteToHexStr(byte);
            }
        }
        if (text) value += "\"";
        if (count > (text ? 256 : kShown)) value += " ...";
        tree_->SetCursor(pos_);
        tree_->AddField(parent, FieldLine(name, value, " (" + std::to_string(count) + " bytes)"),
                        count * 8);
    }
    pos_ += count * 8;
}

// Without a tree there is no node, so -1 is returned and passed on as the parent to calls that
// then draw nothing.
SpliceWalk::Node SpliceWalk::Group(Node parent, const std::string& text) {
    return tree_ != nullptr ? tree_->Add(parent, text) : -1;
}

void SpliceWalk::Note(Node parent, const std::string& text) {
    if (tree_ != nullptr) tree_->Add(parent, text);
}

// The body bound leaves out the last 4 bytes, which hold the CRC, so no structure can spill into
// them. For a 20-byte section, limit_ is (20-4)*8 = 128 bits. A section under 4 bytes gets a bound
// of 0, so the first Field cuts.
void SpliceWalk::Section(Node table) {
    // Starts from an empty cue for each section, so flags such as has_pts_time from an earlier
    // section cannot carry over.
    cue_ = {};
    const int64_t bodyEnd = std::max<int64_t>(0, (int64_t{s_.size} - 4) * 8);
    limit_ = bodyEnd;
    Field(table, "table_id", 8, Show::Hex);
    Field(table, "section_syntax_indicator", 1);
    Field(table, "private_indicator", 1);
    // Peeks the 2 bits first so that their name goes on the line Field draws.
    Field(table, "sap_type", 2, Show::Dec, SpliceSAPTypeName(static_cast<uint32_t>(Peek(2))));
    Field(table, "section_length", 12);
    cue_.protocol_version = static_cast<uint32_t>(Field(table, "protocol_version", 8));
    cue_.encrypted = Field(table, "encrypted_packet", 1) != 0;
    const uint32_t algorithm = static_cast<uint32_t>(Peek(6));
    Field(table, "encryption_algorithm", 6, Show::Dec, SpliceEncryptionName(algorithm));
    cue_.pts_adjustment = Ticks(table, "pts_adjustment", 33);
    const uint32_t cwIndex = static_cast<uint32_t>(Field(table, "cw_index", 8, Show::Hex));
    cue_.tier = static_cast<uint32_t>(Field(table, "tier", 12, Show::Hex));
    // A value of 0xFFF means no length is given; it is peeked before Field consumes it.
    const bool lengthGiven = Peek(12) != 0xFFF;
    cue_.splice_command_length = static_cast<uint32_t>(
        Field(table, "splice_command_length", 12, Show::Dec,
              lengthGiven ? std::string() : "not given: the command's syntax ends it"));
    // On this path nothing past the header reaches the cue, so the command and descriptor fields
    // keep their cleared values.
    if (!cut_ && cue_.encrypted) {
        // From splice_command_type on, up to and with E_CRC_32, the bytes are ciphertext.
        Bytes(table, "encrypted bytes", BytesLeft());
        Note(table, "(encrypted with " + SpliceEncryptionName(algorithm) + ", cw_index " +
                        std::to_string(cwIndex) +
                        ": the command, its descriptors and E_CRC_32 cannot be read)");
    } else if (!cut_) {
        const uint32_t type = static_cast<uint32_t>(Peek(8));
        Field(table, "splice_command_type", 8, Show::Hex, SpliceCommandName(type));
        // The type is stored only after a complete read, so a cut leaves the cleared value.
        if (!cut_) cue_.splice_command_type = static_cast<int32_t>(type);
        const Node command = Group(table, SpliceCommandName(type) + "()");
        // With a length, the command is walked inside a bound of exactly that many bytes. Bytes
        // the command leaves unread are shown, and a cut or an overlong length adds a note; either
        // way the walk goes on at the declared end. Example: length 5 at bit 112 puts the end at
        // 152.
        if (lengthGiven) {
            Within(command, pos_ + int64_t{cue_.splice_command_length} * 8,
                   "(splice_command_length ends inside the command's fields)",
                   [&] { Command(command, type, true); });
        } else if (!cut_) {
            // Without a length, only the command's own fields decide where it ends, still under
            // the body bound.
            Command(command, type, false);
        }
        // Within leaves the position at the command's declared end and restores the earlier cut
        // state, so a broken command still lets the descriptor loop be read.
        const uint64_t loopLength = Field(table, "descriptor_loop_length", 16);
        if (!cut_ && loopLength > 0) {
            const Node loop = Group(table, "splice descriptors");
            Within(loop, pos_ + static_cast<int64_t>(loopLength) * 8,
                   "(descriptor_loop_length runs past the section)", [&] { Descriptors(loop); });
        }
        // Whatever remains before the CRC is shown as stuffing; when nothing remains, BytesLeft is
        // 0 and Bytes draws nothing.
        Bytes(table, "alignment_stuffing", BytesLeft());
    }
    if (cut_) {
        Note(table, "(the section ends inside its fields)");
        cue_.complete = false;
    }
    // A section under 7 bytes gets no CRC line.
    if (s_.size < 7) return;
    // Clearing cut_ and jumping to bodyEnd lets the CRC be read no matter what happened in the
    // body.
    cut_ = false;
    pos_ = bodyEnd;
    limit_ = int64_t{s_.size} * 8;
    Field(table, "CRC_32", 32, Show::Hex);
}

// Command types with known syntax return after their reader, and splice_null and
// bandwidth_reservation have no fields at all. Any other type is opaque: private_command (0xFF)
// first shows its 32-bit identifier, and the rest is shown as private bytes when a length bounds
// it.
void SpliceWalk::Command(Node parent, uint32_t type, bool lengthGiven) {
    switch (type) {
        case 0x00:  // splice_null
        case 0x07:  // bandwidth_reservation
            return;
        case 0x04:
            SpliceSchedule(parent);
            return;
        case 0x05:
            SpliceInsert(parent);
            return;
        case 0x06:
            SpliceTime(parent);
            return;
        default:
            break;
    }
    if (type == 0xFF) {
        Field(parent, "identifier", 32, Show::Hex);
    }
    // Within has bounded the command, so BytesLeft is exactly the number of bytes the command has
    // left.
    if (lengthGiven) {
        Bytes(parent, "private_byte", BytesLeft());
    } else {
        Note(parent,
             "(without splice_command_length this command's bytes cannot be told from "
             "what follows)");
        // Cutting ends the walk, since nothing after an opaque command of unknown length can be
        // placed.
        cut_ = true;
    }
}

// Reads 1 flag bit and 7 reserved bits when no time is given, and otherwise 1 + 6 + 33 bits. Only
// the first pts_time read in a section goes into the cue, so in a per-component splice_insert the
// first component's time is the one kept.
void SpliceWalk::SpliceTime(Node parent) {
    const Node time = Group(parent, "splice_time()");
    if (Field(time, "time_specified_flag", 1) == 0) {
        Field(time, "reserved", 7, Show::Bin);
        return;
    }
    Field(time, "reserved", 6, Show::Bin);
    const uint64_t pts = Ticks(time, "pts_time", 33);
    if (cut_) return;
    // The adjusted time wraps at kPTSModulus, so a pts near the top plus an adjustment rolls over
    // past zero.
    if (tree_ != nullptr && tree_->Notes())
        tree_->Add(time, "(splice time with pts_adjustment: " +
                             TimeText((pts + cue_.pts_adjustment) % kPTSModulus) + ")");
    if (!cue_.has_pts_time) {
        cue_.has_pts_time = true;
        cue_.pts_time = pts;
    }
}

// The cue changes only when all 40 bits were read, so a cut leaves has_duration false.
void SpliceWalk::BreakDuration(Node parent) {
    const Node duration = Group(parent, "break_duration()");
    const bool autoReturn = Field(duration, "auto_return", 1) != 0;
    Field(duration, "reserved", 6, Show::Bin);
    const uint64_t ticks = Ticks(duration, "duration", 33);
    if (cut_) return;
    cue_.has_duration = true;
    cue_.auto_return = autoReturn;
    cue_.duration = ticks;
}

// The event id and cancel flag reach the cue once their 40 bits are read, and a cancel ends the
// command with no further fields. Otherwise the flags decide what follows: a program splice has
// one splice_time unless it is immediate, a component splice has one per component, and a
// break_duration follows when duration_flag is set.
void SpliceWalk::SpliceInsert(Node n) {
    const uint32_t id = static_cast<uint32_t>(Field(n, "splice_event_id", 32));
    const bool cancel = Field(n, "splice_event_cancel_indicator", 1) != 0;
    Field(n, "reserved", 7, Show::Bin);
    if (cut_) return;
    cue_.has_event = true;
    cue_.splice_event_id = id;
    cue_.cancel = cancel;
    if (cancel) return;
    cue_.out_of_network = Field(n, "out_of_network_indicator", 1) != 0;
    const bool program = Field(n, "program_splice_flag", 1) != 0;
    const bool duration = Field(n, "duration_flag", 1) != 0;
    cue_.immediate = Field(n, "splice_immediate_flag", 1) != 0;
    Field(n, "reserved", 4, Show::Bin);
    if (program && !cue_.immediate) SpliceTime(n);
    if (!program) {
        const uint64_t count = Field(n, "component_count", 8);
        // Stops at the first cut instead of running up to 255 empty passes.
        for (uint64_t i = 0; i < count && !cut_; ++i) {
            const Node c = Group(n, "component #" + std::to_string(i));
            Field(c, "component_tag", 8);
            if (!cue_.immediate) SpliceTime(c);
        }
    }
    if (duration) BreakDuration(n);
    Field(n, "unique_program_id", 16);
    Field(n, "avail_num", 8);
    Field(n, "avails_expected", 8);
}

// Reads up to 255 events, each timed by a 32-bit utc_splice_time in GPS seconds instead of a
// splice_time(). Only the first event that is not cancelled and was read in full sets the cue's
// event fields; later events are drawn but not stored.
void SpliceWalk::SpliceSchedule(Node n) {
    const uint64_t count = Field(n, "splice_count", 8);
    for (uint64_t i = 0; i < count && !cut_; ++i) {
        const Node e = Group(n, "splice #" + std::to_string(i));
        const uint32_t id = static_cast<uint32_t>(Field(e, "splice_event_id", 32));
        const bool cancel = Field(e, "splice_event_cancel_indicator", 1) != 0;
        Field(e, "reserved", 7, Show::Bin);
        // A cancelled event has no more fields, so the loop goes straight on to the next event.
        if (cancel || cut_) continue;
        const bool out = Field(e, "out_of_network_indicator", 1) != 0;
        const bool program = Field(e, "program_splice_flag", 1) != 0;
        const bool duration = Field(e, "duration_flag", 1) != 0;
        Field(e, "reserved", 5, Show::Bin);
        if (!cut_ && !cue_.has_event) {
            cue_.has_event = true;
            cue_.splice_event_id = id;
            cue_.out_of_network = out;
        }
        // Peeks the 32 bits so that the GPS time text goes on the same line.
        auto utc = [&](Node parent) {
            Field(parent, "utc_splice_time", 32, Show::Dec, GPSTimeText(Peek(32)));
        };
        if (program) {
            utc(e);
        } else {
            const uint64_t components = Field(e, "component_count", 8);
            for (uint64_t k = 0; k < components && !cut_; ++k) {
                const Node c = Group(e, "component #" + std::to_string(k));
                Field(c, "component_tag", 8);
                utc(c);
            }
        }
        if (duration) BreakDuration(e);
        Field(e, "unique_program_id", 16);
        Field(e, "avail_num", 8);
        Field(e, "avails_expected", 8);
    }
}
