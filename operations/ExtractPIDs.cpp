/*
 * Extracts the chosen PIDs in one pass. The PID list is checked first. Then, inside the
 * single-output frame, an include filter is configured whose passed packets go straight to the
 * output file. The filter finds packet boundaries itself, so the input can be fed in plain blocks.
 */
#include "operations/ExtractPIDs.h"

#include "operations/FilterRun.h"

RunResult RunExtractPIDs(const std::string& Input, const std::vector<uint16_t>& PIDs,
                         const std::string& Output, const RunOptions& Options) {
    if (PIDs.empty()) return RunFailure(RunStatus::BadInput, "You must select at least one PID.");
    // SetIncludeCount would clamp a longer list to the table size and SetIncludeArray would ignore
    // the extra indexes, so these PIDs would be dropped without notice.
    if (PIDs.size() > kFilterTableSize)
        return RunFailure(RunStatus::BadInput, "at most 256 PIDs can be extracted at once");
    return RunWithOutputFile(Input, Output, Options, [&](RunInput& input, TOutput& output) {
        TIncExcTransportStreamFilter filter;
        filter.SetTSFilterType(1);
        filter.SetIncludeCount(static_cast<int32_t>(PIDs.size()));
        for (size_t i = 0; i < PIDs.size(); ++i)
            filter.SetIncludeArray(static_cast<int>(i), PIDs[i]);
        filter.SetSendDataObjFunction([&output](const uint8_t* data, int32_t size) {
            output.AddData(data, size, -1);
            return S_OK;
        });
        return FeedFilter(input, filter, Options, [&output] { return output.Error(); });
    });
}
