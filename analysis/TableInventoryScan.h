#pragma once
// The table inventory of a whole file in one pass, and the decoded content of one table
// version from the packets the inventory names.
#include <functional>
#include <string>

#include "analysis/TableInventory.h"
#include "core/FieldTree.h"
#include "core/TSFileStream.h"
#include "operations/OperationRun.h"

struct InventoryScanOptions {
    RunOptions run;  // progress and cancel
    // Called from the scanning thread now and then with the inventory so far, sorted.
    std::function<void(const TableInventory&)> partial;
    // Given to the builder: told of every section taken, on the scanning thread.
    TableInventoryBuilder::SectionSink sections;
};

// Scans the file at `path`. The inventory holds what was found even when the run was cancelled.
RunResult ScanTableInventory(const std::string& path, const InventoryScanOptions& options,
                             TableInventory& inventory);

// Under `parent`, every section of the version in section_number order, each under a node
// "section N (packet K)" and decoded by the parser of its table_id as the detail tree shows it.
void DrawTableVersion(const TSFileStream& stream, const SubTable& table,
                      const TableVersion& version, FieldTree& tree, FieldTree::Node parent);
