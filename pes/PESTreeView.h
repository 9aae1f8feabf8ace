#pragma once
#include "core/FieldTree.h"
#include "pes/PES.h"

// Adds one field line per PES header field under `TreeViewNode` (the "PES" node).
bool UpdatePESTreeView(FieldTree& TreeView, FieldTree::Node TreeViewNode, const TPES_packet& PES);
