#pragma once
// The programme guide of a stream: the events of its EIT present/following and schedule
// sections, each placed once per service (an event met in several sections or tables is merged),
// with the services' names from the SDT.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "operations/OperationRun.h"

struct EpgComponent {
    uint8_t stream_content = 0;
    uint8_t component_type = 0;
    uint8_t component_tag = 0;
    std::string language;
    std::string text;
};

struct EpgEvent {
    uint16_t event_id = 0;
    bool has_start = false;  // false when the start_time is all ones (not defined)
    int64_t start_utc = 0;   // seconds since 1970
    int32_t duration_s = 0;
    uint8_t running_status = 0;
    bool free_ca_mode = false;
    bool present_following = false;  // met in a present/following table
    bool schedule = false;           // met in a schedule table
    std::string language;            // of the short event descriptor
    std::string name, text, extended_text;
    std::vector<uint8_t> genres;  // content_nibble_level_1 << 4 | level_2
    std::vector<EpgComponent> components;
};

struct EpgService {
    uint16_t original_network_id = 0, transport_stream_id = 0, service_id = 0;
    std::string name, provider;    // from the SDT, empty when none named it
    std::vector<EpgEvent> events;  // by start time
};

struct Epg {
    std::vector<EpgService> services;  // by original_network_id, transport_stream_id, service_id
    int64_t EventCount() const;
};

// Gathers the events and names from whole sections (their CRC_32 checked by the caller).
class EpgBuilder {
  public:
    void Section(const uint8_t* section, int32_t size);
    Epg Take();

  private:
    using Key = std::tuple<uint16_t, uint16_t, uint16_t>;
    void Eit(const uint8_t* s, int32_t size);
    void Sdt(const uint8_t* s, int32_t size);
    EpgService& Service(const Key& key);

    std::map<Key, EpgService> services_;
    std::map<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t>, size_t> events_;
};

// Scans the file at `path` once (the table inventory's pass) and builds its guide.
RunResult ScanEpg(const std::string& path, const RunOptions& options, Epg& epg);

// The running_status as the guide names it: "running", "not running", ...
std::string RunningStatusName(uint8_t status);
// The genre of a content nibble byte: "Movie/Drama", "News/Current affairs", ...
std::string GenreName(uint8_t nibbles);
