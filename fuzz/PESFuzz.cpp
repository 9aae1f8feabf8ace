// The PES header parser and its tree, the pack and system headers, and the time stamps.
#include "pes/PES.h"
#include "pes/PESTreeView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const int32_t length = static_cast<int32_t>(size);
    static TPES_packet pes;
    if (ParsePES(data, length, pes)) {
        FieldTree tree;
        UpdatePESTreeView(tree, FieldTree::kTop, pes);
        tree.ToText("  ");
        double seconds = 0;
        int64_t ticks = 0;
        GetPTSSeconds(pes, seconds);
        GetDTSSeconds(pes, seconds);
        GetPTSTicks(pes, ticks);
    }
    static Tpack_header pack;
    ParsePackHeader(data, length, pack);
    static Tsystem_header system;
    ParseSystemHeader(data, length, system);
    return 0;
}
