/*
 * Drives the operations that write one file. FeedAndFinish pushes the input through FeedBlocks and
 * then ends the data. FeedFilter adapts it to the packet filter. RunWithOutputFile orders opening,
 * checks, output creation, the body and closing.
 */
#include "operations/FilterRun.h"

RunResult FeedAndFinish(RunInput& Input, const RunOptions& Options,
                        const std::function<void(const uint8_t*, int64_t)>& Add,
                        const std::function<void()>& Finish,
                        const std::function<std::string()>& OutputError) {
    RunResult result = FeedBlocks(
        Input, Options,
        [&](const uint8_t* data, int64_t size) {
            Add(data, size);
            // The block callback's result turns false as soon as the output reports an error text.
            return OutputError().empty();
        },
        OutputError);
    // Finish is skipped after a failed or stopped feed, so no trailing packets go into an output
    // already reported as failed.
    if (result.status != RunStatus::Ok) return result;
    Finish();
    // Finish can still write the last packets, so the output is checked once more after it.
    const std::string error = OutputError();
    if (!error.empty()) return RunFailure(RunStatus::OutputFailed, error);
    return result;
}

RunResult FeedFilter(RunInput& Input, TIncExcTransportStreamFilter& Filter,
                     const RunOptions& Options, const std::function<std::string()>& OutputError) {
    return FeedAndFinish(
        Input, Options, [&](const uint8_t* data, int64_t size) { Filter.AddData(data, size); },
        [&] { Filter.Finish(); }, OutputError);
}

RunResult RunWithOutputFile(const std::string& InputPath, const std::string& OutputPath,
                            const RunOptions& Options,
                            const std::function<RunResult(RunInput&, TOutput&)>& Body,
                            const std::function<RunResult(RunInput&)>& Precheck) {
    RunInput input;
    RunResult result = OpenRunInput(InputPath, input);
    if (result.status != RunStatus::Ok) return result;
    result = CheckOutputPath(InputPath, OutputPath, Options.overwrite);
    if (result.status != RunStatus::Ok) return result;
    if (Precheck) {
        result = Precheck(input);
        if (result.status != RunStatus::Ok) return result;
    }

    TOutput output(OutputPath, OutputPolicy{Options.overwrite, InputPath});
    if (!output.Ok()) return RunFailure(RunStatus::OutputFailed, output.Error());
    result = Body(input, output);
    // Close runs on every path once the output exists. Its failure only replaces a successful
    // result, so an earlier, more specific error is kept.
    const bool closed = output.Close();
    if (result.status == RunStatus::Ok && !closed)
        result = RunFailure(RunStatus::OutputFailed, output.Error());
    // The byte and file counts are set only when the output is kept.
    if (KeepOrRemoveOutputs(result, Options, {OutputPath})) {
        result.bytesWritten = output.BytesWritten();
        result.filesWritten = 1;
    }
    return result;
}
