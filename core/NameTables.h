#pragma once
#include <cstdint>
#include <string>

std::string StreamTypeName(uint32_t streamType);
std::string PIDRoleName(uint32_t programNumber);

// Table codes of listed packets: 0..3 are the browser's own, from 0x40 on a DVB table_id.
inline constexpr int kTableNone = -1;
inline constexpr int kTablePAT = 0;
inline constexpr int kTableCAT = 1;
inline constexpr int kTablePMT = 2;
inline constexpr int kTableTSDT = 3;

// The name shown in the list's "PSI" column; empty for codes without a name.
std::string TableKindName(int tableCode);
