/*
 * Builds the programme guide from whole PSI sections. Section sends EIT tables to Eit and SDT
 * tables to Sdt. Both find or create their service through Service, keyed by original_network_id,
 * transport_stream_id and service_id. events_ maps each event's full key to its index in that
 * service's events, so a repeated event is merged into the entry already held. Take sorts each
 * service's events, moves the services out in key order and empties both maps; ScanEpg drives the
 * whole pass.
 */
#include "analysis/Epg.h"

#include <algorithm>

#include "analysis/TableInventoryScan.h"
#include "core/CodedValueNames.h"
#include "core/DVBText.h"
#include "core/TextFormat.h"

namespace {

// Big-endian 16-bit field.
uint32_t U16(const uint8_t* b) {
    return uint32_t{b[0]} << 8 | b[1];
}

// Two BCD digits: 0x45 gives 45.
int32_t Bcd(uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

// A zero or negative length gives an empty string without calling the decoder.
std::string Text(const uint8_t* data, int32_t size) {
    return size > 0 ? DecodeDVBText(data, size).utf8 : std::string();
}

// Keeps only the letters of the 3-byte code, lowercased: "ENG" gives "eng", and any other byte is
// dropped.
std::string Language(const uint8_t* code) {
    std::string text;
    for (int i = 0; i < 3; ++i)
        if (code[i] >= 'a' && code[i] <= 'z')
            text += char(code[i]);
        else if (code[i] >= 'A' && code[i] <= 'Z')
            text += char(code[i] - 'A' + 'a');
    return text;
}

// Walks the descriptors of [at, end): `each(tag, body, length)` for each one wholly inside.
template <class Each>
void Descriptors(const uint8_t* s, int32_t at, int32_t end, Each each) {
    while (at + 2 <= end) {
        const int32_t length = s[at + 1];
        // A descriptor overrunning the end stops the walk, so it and all later ones are skipped.
        if (at + 2 + length > end) return;
        each(s[at], s + at + 2, length);
        at += 2 + length;
    }
}

void Merge(std::string& into, const std::string& from) {
    // Keeps whichever text is longer; on equal length the held one stays.
    if (into.size() < from.size()) into = from;
}

}  // namespace

int64_t Epg::EventCount() const {
    int64_t n = 0;
    for (const EpgService& s : services) n += int64_t(s.events.size());
    return n;
}

std::string RunningStatusName(uint8_t status) {
    const std::string_view name = CodedValueName("running_status", status);
    return name.empty() ? "reserved" : std::string(name);
}

std::string GenreName(uint8_t nibbles) {
    return std::string(CodedValueName("content_nibble", nibbles));
}

EpgService& EpgBuilder::Service(const Key& key) {
    // operator[] creates an empty service the first time a key is met; its ids are then filled
    // from the key.
    EpgService& service = services_[key];
    std::tie(service.original_network_id, service.transport_stream_id, service.service_id) = key;
    return service;
}

void EpgBuilder::Section(const uint8_t* s, int32_t size) {
    // Only sections with section_syntax_indicator set and room for the 12-byte header plus CRC;
    // table ids 0x4E–0x6F are EIT, 0x42/0x46 SDT actual/other.
    if (size < 3 + 12 || (s[1] & 0x80) == 0) return;
    if (s[0] >= 0x4E && s[0] <= 0x6F) Eit(s, size);
    if (s[0] == 0x42 || s[0] == 0x46) Sdt(s, size);
}

void EpgBuilder::Sdt(const uint8_t* s, int32_t size) {
    const uint16_t tsid = uint16_t(U16(s + 3)), onid = uint16_t(U16(s + 8));
    // end leaves out the trailing CRC_32.
    const int32_t end = size - 4;
    for (int32_t at = 11; at + 5 <= end;) {
        const uint16_t sid = uint16_t(U16(s + at));
        const int32_t loop = int32_t(U16(s + at + 3) & 0x0FFF);
        EpgService& service = Service({onid, tsid, sid});
        // The descriptor loop is clamped to the section end; a service with no service descriptor
        // still gets an entry, left unnamed.
        Descriptors(s, at + 5, std::min(end, at + 5 + loop),
                    [&](uint8_t tag, const uint8_t* d, int32_t length) {
                        if (tag != 0x48 || length < 3) return;
                        // Service descriptor: type, provider length, provider, name length, name.
                        // Each length is clamped to the descriptor: with length 10 and a provider
                        // length of 20, the provider takes 8 bytes and no name is read.
                        const int32_t provider = std::min<int32_t>(d[1], length - 2);
                        service.provider = Text(d + 2, provider);
                        if (2 + provider < length) {
                            const int32_t name =
                                std::min<int32_t>(d[2 + provider], length - 3 - provider);
                            service.name = Text(d + 3 + provider, name);
                        }
                    });
        at += 5 + loop;
    }
}

void EpgBuilder::Eit(const uint8_t* s, int32_t size) {
    if (size < 14 + 4) return;
    const uint16_t sid = uint16_t(U16(s + 3)), tsid = uint16_t(U16(s + 8)),
                   onid = uint16_t(U16(s + 10));
    const bool presentFollowing = s[0] == 0x4E || s[0] == 0x4F;
    const int32_t end = size - 4;
    // Each event has a 12-byte fixed part before its descriptor loop.
    for (int32_t at = 14; at + 12 <= end;) {
        const uint8_t* e = s + at;
        const int32_t loop = int32_t(U16(e + 10) & 0x0FFF);
        EpgEvent event;
        event.event_id = uint16_t(U16(e));
        // A start_time of five 0xFF bytes means the start is undefined; start_utc then stays 0.
        const bool undefined = std::all_of(e + 2, e + 7, [](uint8_t b) { return b == 0xFF; });
        if (!undefined) {
            event.has_start = true;
            // 40587 is the MJD of 1970-01-01. A time of 0x12 0x45 0x00 adds 45900 s to the day's
            // seconds.
            event.start_utc = (MJDFromField(uint16_t(U16(e + 2))) - 40587) * 86400 +
                              Bcd(e[4]) * 3600 + Bcd(e[5]) * 60 + Bcd(e[6]);
        }
        // 0x01 0x30 0x00 gives 5400 s.
        event.duration_s = Bcd(e[7]) * 3600 + Bcd(e[8]) * 60 + Bcd(e[9]);
        event.running_status = e[10] >> 5;
        event.free_ca_mode = (e[10] & 0x10) != 0;
        event.present_following = presentFollowing;
        event.schedule = !presentFollowing;
        Descriptors(
            s, at + 12, std::min(end, at + 12 + loop),
            [&](uint8_t tag, const uint8_t* d, int32_t length) {
                // Short event descriptor: 3-byte language, name length, name, text length, text;
                // both lengths are clamped as in the SDT.
                if (tag == 0x4D && length >= 5) {
                    event.language = Language(d);
                    const int32_t name = std::min<int32_t>(d[3], length - 4);
                    event.name = Text(d + 4, name);
                    if (4 + name < length) {
                        const int32_t text = std::min<int32_t>(d[4 + name], length - 5 - name);
                        event.text = Text(d + 5 + name, text);
                    }
                } else if (tag == 0x4E && length >= 5) {
                    // The items, then the text; the descriptors follow one another.
                    const int32_t items = std::min<int32_t>(d[4], length - 5);
                    // The 4 bytes before the items length (descriptor numbers and language) are
                    // skipped.
                    const int32_t textAt = 5 + items;
                    if (textAt < length) {
                        const int32_t text = std::min<int32_t>(d[textAt], length - textAt - 1);
                        event.extended_text += Text(d + textAt + 1, text);
                    }
                } else if (tag == 0x54) {
                    // Two bytes per content entry: the nibble byte is kept, the user byte skipped,
                    // and an odd last byte is ignored.
                    for (int32_t k = 0; k + 2 <= length; k += 2) event.genres.push_back(d[k]);
                } else if (tag == 0x50 && length >= 6) {
                    // Component descriptor: the text is whatever follows the 6 fixed bytes.
                    EpgComponent c;
                    c.stream_content = d[0] & 0x0F;
                    c.component_type = d[1];
                    c.component_tag = d[2];
                    c.language = Language(d + 3);
                    c.text = Text(d + 6, length - 6);
                    event.components.push_back(std::move(c));
                }
            });
        EpgService& service = Service({onid, tsid, sid});
        const auto key = std::make_tuple(onid, tsid, sid, event.event_id);
        const auto found = events_.find(key);
        if (found == events_.end()) {
            // The index holds until Take sorts the events, which is why Take also clears events_.
            events_.emplace(key, service.events.size());
            service.events.push_back(std::move(event));
        } else {
            // The same event again (repeated, or in the other table): keep the fullest texts.
            EpgEvent& kept = service.events[found->second];
            kept.present_following = kept.present_following || event.present_following;
            kept.schedule = kept.schedule || event.schedule;
            // Only a present/following copy updates the running status; a schedule copy never
            // overwrites it.
            if (presentFollowing) kept.running_status = event.running_status;
            // The first copy with a defined start supplies both start and duration.
            if (!kept.has_start && event.has_start) {
                kept.has_start = true;
                kept.start_utc = event.start_utc;
                kept.duration_s = event.duration_s;
            }
            Merge(kept.name, event.name);
            Merge(kept.text, event.text);
            Merge(kept.extended_text, event.extended_text);
            // Language, genres and components come from the first copy that has them.
            if (kept.language.empty()) kept.language = event.language;
            if (kept.genres.empty()) kept.genres = event.genres;
            if (kept.components.empty()) kept.components = std::move(event.components);
        }
        at += 12 + loop;
    }
}

Epg EpgBuilder::Take() {
    Epg epg;
    for (auto& [key, service] : services_) {
        std::stable_sort(
            service.events.begin(), service.events.end(), [](const EpgEvent& a, const EpgEvent& b) {
                // Events with no defined start sort first; stable, so equal starts keep the order
                // they were met in.
                return std::tie(a.has_start, a.start_utc) < std::tie(b.has_start, b.start_utc);
            });
        epg.services.push_back(std::move(service));
    }
    // Emptying both maps lets the builder start afresh.
    services_.clear();
    events_.clear();
    return epg;
}

RunResult ScanEpg(const std::string& path, const RunOptions& options, Epg& epg) {
    EpgBuilder builder;
    InventoryScanOptions scan;
    scan.run = options;
    scan.sections = [&](uint16_t, const uint8_t* s, int32_t size, int64_t) {
        builder.Section(s, size);
    };
    TableInventory inventory;
    const RunResult result = ScanTableInventory(path, scan, inventory);
    // The guide is filled even when the scan fails or is cancelled, with whatever sections were
    // read before that.
    epg = builder.Take();
    return result;
}
