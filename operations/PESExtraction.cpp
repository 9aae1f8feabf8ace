/*
 * This file holds two runs over a transport stream: one writes the PES or ES payload of a single
 * PID to one file, and the other writes every PES-carrying PID to its own file. Both pass the
 * input through a TIncExcTransportStreamFilter whose data callback receives packets. The
 * single-PID run parses each packet, cuts a slice and appends it to one TOutput; the
 * demultiplexing run hands whole packets to TMPEGTSDemultiplexer. File counts, byte totals and the
 * payload-start tally reach the demultiplexing result only when its outputs are kept.
 */
#include "operations/PESExtraction.h"

#include <algorithm>
#include <vector>

#include "core/TransportPacket.h"
#include "operations/FilterRun.h"
#include "operations/MPEGTSDemultiplexer.h"
#include "operations/ProgramLookup.h"

namespace {

constexpr const char* kNoES = "Selected PID does not contain ES or PID is not found in stream.";

}  // namespace

RunResult RunExtractPIDPayload(const std::string& Input, uint16_t PID, PayloadKind Kind,
                               const std::string& Output, const RunOptions& Options) {
    // PID 0 is the PAT and 0x1FFF the null PID; both are refused before any file is opened.
    if (PID > 0x1FFF) return RunFailure(RunStatus::BadInput, "PID is out of range.");
    if (PID == 0) return RunFailure(RunStatus::BadInput, "PAT does not contain ES.");
    if (PID == 0x1FFF) return RunFailure(RunStatus::BadInput, "Null packets does not contain ES.");
    // A PMT PID carries sections, never elementary streams.
    const auto refusePMT = [PID](RunInput& input) {
        // Only the first PAT is consulted, so a PMT PID named only by a later PAT is not refused
        // here.
        const std::vector<uint16_t> pmtPIDs = FirstPATPMTPIDs(input);
        if (std::find(pmtPIDs.begin(), pmtPIDs.end(), PID) != pmtPIDs.end())
            return RunFailure(RunStatus::BadInput, "PMT does not contain ES.");
        return RunResult{};
    };
    const auto extract = [&](RunInput& input, TOutput& output) {
        TIncExcTransportStreamFilter filter;
        filter.SetTSFilterType(1);
        filter.SetIncludeCount(1);
        // The filter is given a single include entry, the requested PID.
        filter.SetIncludeArray(0, PID);
        TMPEGTSBasePacketParser parser;
        PayloadStartTally tally;
        filter.SetSendDataObjFunction([&](const uint8_t* data, int32_t size) {
            // A packet that the parser rejects returns E_FAIL, just as a failed write does.
            if (parser.ParseData(data, size) != S_OK) return E_FAIL;
            // Only ES output is tallied, and the tally runs before slicing, so payload starts that
            // yield no slice still count.
            if (Kind == PayloadKind::ES) tally.Count(parser);
            const uint8_t* slice = nullptr;
            int32_t length = 0;
            const bool has = Kind == PayloadKind::PES ? PESPayloadSlice(parser, slice, length)
                                                      : ESPayloadSlice(parser, slice, length);
            if (has) output.AddData(slice, length, -1);
            return output.Ok() ? S_OK : E_FAIL;
        });
        RunResult fed = FeedFilter(input, filter, Options, [&output] { return output.Error(); });
        // A run that ends Ok but wrote no byte is turned into BadInput, so an absent or non-ES PID
        // is reported as such.
        if (fed.status == RunStatus::Ok && output.BytesWritten() == 0)
            return RunFailure(RunStatus::BadInput, kNoES);
        // The tally is copied after the status is settled, on failure as well.
        tally.CopyTo(fed);
        return fed;
    };
    return RunWithOutputFile(Input, Output, Options, extract, refusePMT);
}

RunResult RunDemultiplex(const std::string& Input, PayloadKind Kind, const std::string& BaseName,
                         const RunOptions& Options) {
    RunInput input;
    RunResult result = OpenRunInput(Input, input);
    if (result.status != RunStatus::Ok) return result;
    // The base name is checked after the input, so an invalid input is reported first.
    if (BaseName.empty()) return RunFailure(RunStatus::BadInput, "no output base name given");

    TMPEGTSDemultiplexer demux;
    // Protecting the input path keeps any demultiplexed file from overwriting it.
    demux.SetSettings(BaseName, Kind == PayloadKind::PES, OutputPolicy{Options.overwrite, Input});
    TIncExcTransportStreamFilter filter;
    filter.SetTSFilterType(2);  // an empty exclude table: every whole packet
    filter.SetSendDataObjFunction([&demux](const uint8_t* data, int32_t size) {
        return demux.AddPacket(data, size) ? S_OK : E_FAIL;
    });
    result = FeedFilter(input, filter, Options, [&demux] { return demux.Error(); });
    // Close runs on every path; a close failure turns an otherwise successful run into
    // OutputFailed, while an earlier failure keeps its own message.
    const bool closed = demux.Close();
    if (result.status == RunStatus::Ok && !closed)
        result = RunFailure(RunStatus::OutputFailed, demux.Error());

    std::vector<std::string> created;
    int64_t written = 0;
    for (int32_t i = 0; i < demux.OutputsCount(); ++i) {
        // Only outputs that created a file are listed for removal, while bytes are summed over all
        // outputs.
        if (demux.Output(i).HasFile()) created.push_back(demux.Output(i).FileName());
        written += demux.Output(i).BytesWritten();
    }
    // When the outputs are removed, the counts stay zero, so a failed or cancelled run reports no
    // files.
    if (KeepOrRemoveOutputs(result, Options, created)) {
        result.filesWritten = static_cast<int32_t>(created.size());
        result.bytesWritten = written;
        demux.Tally().CopyTo(result);
        result.leftOut = LeftOutPIDsNote(demux.Classifier());
    }
    return result;
}
