#pragma once
#include <functional>
#include <string>

#include "operations/IncExcTransportStreamFilter.h"
#include "operations/OperationRun.h"
#include "operations/Output.h"

// Feeds the whole input, block by block, to `Add`, then calls `Finish` (end of data).
// `OutputError` tells, after each block, whether an output failed (empty text: all is well).
RunResult FeedAndFinish(RunInput& Input, const RunOptions& Options,
                        const std::function<void(const uint8_t*, int64_t)>& Add,
                        const std::function<void()>& Finish,
                        const std::function<std::string()>& OutputError);

// FeedAndFinish through a configured filter (its callbacks set).
RunResult FeedFilter(RunInput& Input, TIncExcTransportStreamFilter& Filter,
                     const RunOptions& Options, const std::function<std::string()>& OutputError);

// The frame of the operations that write one file: opens and checks the input, refuses an
// unsafe output path, runs `Precheck` (if any; a failure there leaves every file untouched),
// creates the output, runs `Body`, closes the output and removes it when the run failed or was
// cancelled (or when `Body` asks for it by failing).
RunResult RunWithOutputFile(const std::string& InputPath, const std::string& OutputPath,
                            const RunOptions& Options,
                            const std::function<RunResult(RunInput&, TOutput&)>& Body,
                            const std::function<RunResult(RunInput&)>& Precheck = nullptr);
