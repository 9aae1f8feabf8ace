#include "operations/FilterRun.h"

RunResult FeedFilter(RunInput& Input, TIncExcTransportStreamFilter& Filter,
                     const RunOptions& Options, const std::function<std::string()>& OutputError) {
    RunResult result = FeedBlocks(
        Input, kFilterReadBlockSize, Options,
        [&](const uint8_t* data, int64_t size) {
            Filter.AddData(data, size);
            return OutputError().empty();
        },
        OutputError);
    if (result.status != RunStatus::Ok) return result;
    Filter.Finish();
    const std::string error = OutputError();
    if (!error.empty()) return RunFailure(RunStatus::OutputFailed, error);
    return result;
}

RunResult RunWithOutputFile(const std::string& InputPath, const std::string& OutputPath,
                            const RunOptions& Options,
                            const std::function<RunResult(RunInput&, TOutput&)>& Body) {
    RunInput input;
    RunResult result = OpenRunInput(InputPath, input);
    if (result.status != RunStatus::Ok) return result;
    result = CheckOutputPath(InputPath, OutputPath, Options.overwrite);
    if (result.status != RunStatus::Ok) return result;

    TOutput output(OutputPath, OutputPolicy{Options.overwrite, InputPath});
    if (!output.Ok()) return RunFailure(RunStatus::OutputFailed, output.Error());
    result = Body(input, output);
    const bool closed = output.Close();
    if (result.status == RunStatus::Ok && !closed)
        result = RunFailure(RunStatus::OutputFailed, output.Error());
    const bool keep = KeepOutputs(result, Options);
    if (!keep) {
        RemovePartialOutputs({OutputPath});
        if (result.status == RunStatus::Cancelled)
            result.message = "cancelled; partial output removed";
    } else {
        result.bytesWritten = output.BytesWritten();
        result.filesWritten = 1;
    }
    return result;
}
