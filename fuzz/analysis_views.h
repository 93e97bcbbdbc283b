// Everything the front ends read from an analysis: the summary texts, the header tree page by page
// over the whole list, and both text reports.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "analysis/header_list.h"
#include "analysis/stream_summary.h"
#include "fuzz_file.h"
#include "present/reports.h"
#include "present/summary.h"
#include "present/tree_page.h"

namespace velmora::fuzz {

inline void ReadAllViews(const THeaderList& headers, const TStreamSummary& summary,
                         const std::string& fileName, int64_t pageSize) {
    (void)SummaryTexts(summary);
    TCheckingTreeSink tree;
    TTreeNodeId lastPicture = kTreeRoot;
    for (int64_t first = 1; first <= headers.size(); first += pageSize) {
        BuildTreePage(headers, first, pageSize, tree, nullptr, summary.FGopCount, lastPicture);
    }
    std::ostringstream report;
    WriteDisplayOrderReport(headers, fileName, report);
    WriteFrameStructureReport(headers, fileName, report);
}

}  // namespace velmora::fuzz
