/*
 * Extracts one program. The precheck finds the program's PMT and stream PIDs before any output
 * file is created. The body then feeds the input through a single-program remultiplexer set up
 * with those PIDs, and its packets go to the output. Because it runs as the precheck, a missing
 * program fails with every file left untouched.
 */
#include "operations/ExtractProgram.h"

#include "operations/FilterRun.h"
#include "operations/ProgramLookup.h"
#include "operations/TSManipulation.h"

RunResult RunExtractProgram(const std::string& Input, int64_t ProgramNumber,
                            const std::string& Output, const RunOptions& Options) {
    // The range is checked before the casts below; without it, 65536 would wrap to 0 as a
    // uint16_t.
    if (ProgramNumber < 1 || ProgramNumber > 65535)
        return RunFailure(RunStatus::BadInput, std::to_string(ProgramNumber) + " is out of range.");
    ProgramStreams streams;
    // The program's PMT is found before any output file is touched.
    const auto findPMT = [&](RunInput& input) {
        return FindProgramStreams(input, static_cast<uint16_t>(ProgramNumber), streams,
                                  Options.cancel);
    };
    const auto extract = [&](RunInput& input, TOutput& output) {
        // The remultiplexer is built for the packet length already measured on the input, so its
        // packets keep the file's layout.
        TMPTS2SPTS program(PacketTypeOfLength(input.packetLength));
        program.SetPMTPID(streams.pmtPID);
        program.SetProgramNum(static_cast<int32_t>(ProgramNumber));
        for (uint16_t pid : ProgramPIDsToKeep(streams))
            program.AddESPID(pid);  // refused ones are left out
        // This fails before any data is fed, and RunWithOutputFile then closes the output and lets
        // KeepOrRemoveOutputs decide its fate from the failed result.
        if (!program.Prepare()) return RunFailure(RunStatus::BadInput, "cannot build the new PAT");
        program.SetSendDataObjFunction([&output](const uint8_t* data, int32_t size) {
            output.AddData(data, size, -1);
            return S_OK;
        });
        return FeedAndFinish(
            input, Options, [&](const uint8_t* data, int64_t size) { program.AddData(data, size); },
            [&] { program.Finish(); }, [&output] { return output.Error(); });
    };
    return RunWithOutputFile(Input, Output, Options, extract, findPMT);
}
