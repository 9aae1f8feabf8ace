#pragma once
#include <string>
#include <vector>

// The folder of the running program, from the kernel's link to it; empty when unknown.
std::string ProgramFolder();

// Where validator modules are looked for, in order: the program's own folder (the build tree, or
// a copy of the program beside its modules), then the folder they are installed to, relative to
// the program's prefix (<bindir>/../lib/tessaly/modules). Each ends in '/'.
std::vector<std::string> ValidationModuleFolders();

// The first folder of ValidationModuleFolders that holds `fileName`; the first folder when none
// does.
std::string ValidationModulesFolder(const std::string& fileName);
