#pragma once
// Where the plug-in keeps its per-user state: the "Vantor" settings of the publisher.
#include <QSettings>
#include <QString>
#include <cstdint>
#include <memory>

inline constexpr const char* kTavrinSettingsGroup = "Modules/Tavrin";
inline constexpr const char* kValidationSettingsGroup = "Modules/Tavrin/ValidationSettings";

std::unique_ptr<QSettings> OpenVantorSettings();

// Reads an integer value into `value`; when it is missing or no integer, stores the current
// value instead, so that a first run writes the defaults.
void ReadOrStoreInt(QSettings& settings, const QString& key, int32_t& value);
// Writes `value` under `key` only when the stored value differs: settings left as they were
// then cost no write (QSettings rewrites and flushes its file for every key set).
void StoreIntIfChanged(QSettings& settings, const QString& key, int32_t value);
