/*
 * Builds an XMLTV guide as one string from an Epg: the header, then a channel element for every
 * service that has at least one event with a start, then a programme element for each such event,
 * then the closing tag. Escaped cleans every text that goes into the XML. Blank uses that cleaning
 * to decide when a name or text counts as empty. ChannelId gives a channel and its programmes the
 * same id, which is how the two are linked. XmltvTime formats the start and stop attributes.
 */
#include "cli/EpgXmltv.h"

#include <ctime>

namespace {

// Text for XML: the five special characters escaped, control characters and the replacement
// character (what an undecodable byte became) left out.
std::string Escaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The replacement character is the three bytes EF BF BD; i moves two further here and the
        // loop adds the third. compare clamps at the end of the text, so a lone trailing 0xEF does
        // not match and falls through to the default case.
        if (c == 0xEF && text.compare(i, 3, "\xEF\xBF\xBD") == 0) {
            i += 2;
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // Every byte of a multi-byte UTF-8 sequence is 0x20 or more, so those bytes pass;
                // other control bytes, carriage return among them, are dropped.
                if (c >= 0x20 || c == '\n' || c == '\t') out += char(c);
        }
    }
    return out;
}

bool Blank(const std::string& text) {
    // Cleaning first means text made only of control bytes or replacement characters also counts
    // as blank, for example "\x01\xEF\xBF\xBD" becomes "".
    return Escaped(text).find_first_not_of(" \n\t") == std::string::npos;
}

// Service 1 in transport stream 2 of network 3 gives "1.2.3.dvb".
std::string ChannelId(const EpgService& s) {
    return std::to_string(s.service_id) + "." + std::to_string(s.transport_stream_id) + "." +
           std::to_string(s.original_network_id) + ".dvb";
}

std::string Lang(const std::string& language) {
    // An empty language adds no attribute at all, rather than lang="".
    return language.empty() ? std::string() : " lang=\"" + Escaped(language) + "\"";
}

}  // namespace

std::string XmltvTime(int64_t utc) {
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm parts{};
    // Starting empty makes a failed gmtime_r return "". The 20-character result for a four-digit
    // year fits the buffer.
    char text[32] = "";
    if (gmtime_r(&t, &parts) != nullptr)
        std::strftime(text, sizeof text, "%Y%m%d%H%M%S +0000", &parts);
    return text;
}

std::string EpgXmltv(const Epg& epg) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
        "<tv generator-info-name=\"tessaly\">\n";
    // This is the same test the programme loop applies per event, so a channel is written only
    // when some programme refers to it.
    auto timed = [](const EpgService& s) {
        for (const EpgEvent& e : s.events)
            if (e.has_start) return true;
        return false;
    };
    for (const EpgService& s : epg.services) {
        if (!timed(s)) continue;
        // A blank name falls back to the service id, so service 5 is shown as "Service 5".
        const std::string name = Blank(s.name) ? "Service " + std::to_string(s.service_id) : s.name;
        out += "  <channel id=\"" + ChannelId(s) + "\">\n    <display-name>" + Escaped(name) +
               "</display-name>\n  </channel>\n";
    }
    for (const EpgService& s : epg.services) {
        for (const EpgEvent& e : s.events) {
            if (!e.has_start) continue;
            const std::string lang = Lang(e.language);
            out += "  <programme start=\"" + XmltvTime(e.start_utc) + "\" stop=\"" +
                   XmltvTime(e.start_utc + e.duration_s) + "\" channel=\"" + ChannelId(s) + "\">\n";
            const std::string title =
                Blank(e.name) ? "Event " + std::to_string(e.event_id) : e.name;
            out += "    <title" + lang + ">" + Escaped(title) + "</title>\n";
            // The short text, then the extended one.
            std::string desc = Blank(e.text) ? std::string() : e.text;
            // A short text "A" and an extended text "B" give "A\nB"; with only the extended text
            // the result is just "B".
            if (!Blank(e.extended_text)) desc += (desc.empty() ? "" : "\n") + e.extended_text;
            if (!desc.empty()) out += "    <desc" + lang + ">" + Escaped(desc) + "</desc>\n";
            for (uint8_t genre : e.genres) {
                const std::string name = GenreName(genre);
                // Genres that GenreName leaves unnamed are skipped instead of giving an empty
                // category.
                if (!name.empty())
                    out += "    <category lang=\"en\">" + Escaped(name) + "</category>\n";
            }
            out += "  </programme>\n";
        }
    }
    return out + "</tv>\n";
}
