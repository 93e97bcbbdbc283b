// The two plain-text GOP reports: display order and frame structure, one line per GOP, 8-bit text
// with CR LF line ends.
#pragma once

#include <ostream>
#include <string>

#include "analysis/header_list.h"

namespace velmora {

// Write the report of Headers, titled with the analysed stream's file name, to Out.
void WriteDisplayOrderReport(const THeaderList& Headers, const std::string& StreamFileName,
                             std::ostream& Out);
void WriteFrameStructureReport(const THeaderList& Headers, const std::string& StreamFileName,
                               std::ostream& Out);

// Write the report to the file FileName, replacing it only when complete; throw std::runtime_error
// naming FileName and the reason when it cannot be written or is the stream itself.
void SaveDisplayOrderReport(const THeaderList& Headers, const std::string& StreamFileName,
                            const std::string& FileName);
void SaveFrameStructureReport(const THeaderList& Headers, const std::string& StreamFileName,
                              const std::string& FileName);

}  // namespace velmora
