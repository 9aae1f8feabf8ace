#pragma once
#include <QString>
#include <array>
#include <cstdint>

// The window's layout and preferences as kept between runs.
struct FormSettings {
    int top = 164;
    int left = 430;
    int height = 604;
    int width = 1174;
    std::array<int, 11> columnWidths = {125, 60, 40, 80, 80, 80, 40, 40, 40, 60, 60};
    int panel2Width = 740;
    int windowState = 0;  // 0 normal, 1 minimised, 2 maximised
    uint32_t lastUsedModules = 0xFFFFFFFFu;
    bool checkForUpdates = true;
};

// Value names, in the order the settings are written; one per column width.
extern const std::array<const char*, 11> kColumnWidthKeys;

// Reads what is stored over `settings`; a value that is missing or not of its type is skipped.
void LoadFormSettings(FormSettings& settings);
void SaveFormSettings(const FormSettings& settings);
