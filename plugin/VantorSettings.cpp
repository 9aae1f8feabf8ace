/*
 * Opens the plug-in's per-user native settings and gives two integer helpers: one reads a value or
 * stores a default, and one stores only on change.
 */
#include "plugin/VantorSettings.h"

std::unique_ptr<QSettings> OpenVantorSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Corvane Media Solutions"),
                                       QStringLiteral("Vantor"));
}

void ReadOrStoreInt(QSettings& settings, const QString& key, int32_t& value) {
    bool ok = false;
    const QVariant stored = settings.value(key);
    const int read = stored.isValid() ? stored.toInt(&ok) : 0;
    if (ok)
        value = read;
    else
        settings.setValue(key, value);
}

void StoreIntIfChanged(QSettings& settings, const QString& key, int32_t value) {
    bool ok = false;
    const QVariant stored = settings.value(key);
    // ok is needed as well, because toInt yields 0 for non-integer text, which would otherwise
    // match a value of 0 and skip the write.
    if (stored.isValid() && stored.toInt(&ok) == value && ok) return;
    settings.setValue(key, value);
}
