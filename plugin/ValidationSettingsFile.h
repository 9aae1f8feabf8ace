#pragma once
// The checks' settings outside the stored ones: a JSON file that the dialog exports and imports
// and the command line reads, single NAME=VALUE settings, and the catalogue listed as text.
#include <string>

#include "plugin/ValidationSettings.h"

// Every check's state, the profile and every limit, as a JSON document.
std::string SettingsToJson(TValidationSettingList& List);

// Takes over what a settings document holds (a part of it is enough: the profile first, with
// its limits, then the checks and limits it names). On a fault nothing changes and `Error` says
// where it lies.
bool SettingsFromJson(TValidationSettingList& List, const std::string& Text, std::string& Error);

// One setting by the name the catalogue lists: "profile" (dvb or atsc: the profile's limits
// with it), a check by number or name (on or off), its severity as NAME.severity (info, warning
// or error), or a limit by its key (a number in its range).
bool ApplySetting(TValidationSettingList& List, const std::string& Name, const std::string& Value,
                  std::string& Error);

// The catalogue: per check its number, name, default severity and its state in `List`; per
// limit its key, value, unit, profile defaults and range.
std::string SettingsCatalogueText(TValidationSettingList& List);
