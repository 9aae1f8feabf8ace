/*
 * Loads and saves the main window's FormSettings through QSettings under one fixed organisation
 * and application name. Loading reads each value over the defaults the struct already holds, so an
 * absent or unreadable value keeps its default; saving writes every field and then syncs.
 */
#include "browser/FormSettings.h"

#include <QSettings>
#include <QVariant>

const std::array<const char*, 11> kColumnWidthKeys = {
    "OffsetColWidth",     "PIDColWidth", "ESColWidth",      "PCRColWidth",
    "PTSColWidth",        "DTSColWidth", "payloadColWidth", "adaptationColWidth",
    "continuityColWidth", "PSIColWidth", "InfoColWidth"};

namespace {

QSettings Store() {
    return QSettings(QStringLiteral("Corvane Media Solutions"), QStringLiteral("Tessaly"));
}

// Assigns only when the stored value exists and converts to a whole number, so a stored "abc"
// leaves the target as it was.
template <typename T>
void ReadInt(const QSettings& store, const char* key, T& target) {
    const QVariant value = store.value(QLatin1String(key));
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (value.isValid() && ok) target = static_cast<T>(number);
}

// Compares case-insensitively; a missing value reads as an empty string and matches neither pair,
// so the default stays, as it does for "yes".
void ReadBool(const QSettings& store, const char* key, bool& target) {
    const QVariant value = store.value(QLatin1String(key));
    const QString text = value.toString().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) target = true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) target = false;
}

}  // namespace

void LoadFormSettings(FormSettings& s) {
    const QSettings store = Store();
    ReadInt(store, "FormTop", s.top);
    ReadInt(store, "FormLeft", s.left);
    ReadInt(store, "FormHeight", s.height);
    ReadInt(store, "FormWidth", s.width);
    // Widths pair with keys by index, so columnWidths[0] is stored under OffsetColWidth.
    for (size_t i = 0; i < kColumnWidthKeys.size(); ++i)
        ReadInt(store, kColumnWidthKeys[i], s.columnWidths[i]);
    ReadInt(store, "Panel2Width", s.panel2Width);
    ReadInt(store, "WindowState", s.windowState);
    ReadInt(store, "LastUsedModules", s.lastUsedModules);
    ReadBool(store, "CheckForUpdates", s.checkForUpdates);
}

void SaveFormSettings(const FormSettings& s) {
    QSettings store = Store();
    store.setValue(QStringLiteral("FormTop"), s.top);
    store.setValue(QStringLiteral("FormLeft"), s.left);
    store.setValue(QStringLiteral("FormHeight"), s.height);
    store.setValue(QStringLiteral("FormWidth"), s.width);
    for (size_t i = 0; i < kColumnWidthKeys.size(); ++i)
        store.setValue(QLatin1String(kColumnWidthKeys[i]), s.columnWidths[i]);
    store.setValue(QStringLiteral("Panel2Width"), s.panel2Width);
    store.setValue(QStringLiteral("WindowState"), s.windowState);
    // Stored unsigned so the default 0xFFFFFFFF keeps its value: it reads back through toLongLong
    // as 4294967295 and casts to the same uint32_t.
    store.setValue(QStringLiteral("LastUsedModules"), static_cast<qulonglong>(s.lastUsedModules));
    store.setValue(QStringLiteral("CheckForUpdates"), s.checkForUpdates);
    store.sync();
}
