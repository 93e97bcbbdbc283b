// Everything the front ends read from an analyser after a run: the summary texts, the header tree
// page by page over the whole list, and both text reports.
#pragma once

#include <cstdint>
#include <sstream>

#include "analysis/m2v_stream.h"
#include "fuzz_file.h"
#include "present/reports.h"
#include "present/summary.h"
#include "present/tree_page.h"

namespace velmora::fuzz {

inline void ReadAllViews(const TM2VStream& stream, int64_t pageSize) {
    (void)SummaryTexts(stream.Summary());
    TCheckingTreeSink tree;
    TreeNodeId lastPicture = kTreeRoot;
    for (int64_t first = 1; first <= stream.HeaderCount(); first += pageSize) {
        BuildTreePage(stream.Headers(), first, pageSize, tree, nullptr, stream.Summary().FGopCount,
                      lastPicture);
    }
    std::ostringstream report;
    WriteDisplayOrderReport(stream.Headers(), stream.FileName(), report);
    WriteFrameStructureReport(stream.Headers(), stream.FileName(), report);
}

}  // namespace velmora::fuzz
