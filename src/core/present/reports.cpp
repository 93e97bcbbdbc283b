// The display order and frame structure reports.
#include "present/reports.h"

#include <sstream>
#include <string>

#include "analysis/header_kinds.h"
#include "analysis/records.h"
#include "io/output_file.h"
#include "text/time_code.h"
#include "text/value_tables.h"

namespace velmora {
namespace {

// Line ends are written as literal bytes; the ostringstream that SaveReport builds into does no
// newline translation.
constexpr const char* kLineEnd = "\r\n";

// Drops the two characters that separate the last item from the next one (", " or the two blanks
// after a title or a GOP number).
void WriteWithoutSeparator(std::string& line, std::ostream& Out) {
    // E.g. "GOP3  1, 2, " becomes "GOP3  1, 2", and a GOP with no pictures, "GOP3  ", becomes
    // "GOP3".
    if (line.size() > 2) {
        line.resize(line.size() - 2);
    }
    Out << line << kLineEnd;
}

template <class Writer>
void SaveReport(const THeaderList& Headers, const std::string& StreamFileName, const std::string& FileName,
                Writer write) {
    std::ostringstream text;
    write(Headers, StreamFileName, text);
    // The whole report is formatted in memory before the file is touched, so an exception from the
    // writer leaves FileName as it was.
    WriteFileAtomically(FileName, text.view(), StreamFileName);
}

}  // namespace

void WriteDisplayOrderReport(const THeaderList& Headers, const std::string& StreamFileName,
                             std::ostream& Out) {
    // The two trailing blanks are trimmed when the first GOP header, or the end of the list,
    // writes this line; pictures listed before any GOP header are appended to the title line.
    std::string line = "Information for " + StreamFileName + " - Display Order.  ";
    for (int64_t i = 0; i < Headers.size(); ++i) {
        const int32_t kind = Headers.Kind(i);
        if (kind == kind::GopHeader) {
            WriteWithoutSeparator(line, Out);
            // No blank between "GOP" and the number here, unlike the frame structure report.
            line = "GOP" + std::to_string(Headers[i].As<TGopHeaderRecord>().gop_number) + "  ";
        } else if (kind == kind::PictureHeader) {
            line += std::to_string(Headers[i].As<TPictureHeaderRecord>().display_index) + ", ";
        }
    }
    WriteWithoutSeparator(line, Out);
}

void WriteFrameStructureReport(const THeaderList& Headers, const std::string& StreamFileName,
                               std::ostream& Out) {
    std::string line = "Information for " + StreamFileName + " - Frame Structure.";
    for (int64_t i = 0; i < Headers.size(); ++i) {
        const int32_t kind = Headers.Kind(i);
        if (kind == kind::GopHeader) {
            Out << line << kLineEnd;
            const auto gop = Headers[i].As<TGopHeaderRecord>();
            line = "GOP " + ZeroPad(static_cast<uint32_t>(gop.gop_number), 6) + "  ";
        } else if (kind == kind::PictureHeader) {
            const auto picture = Headers[i].As<TPictureHeaderRecord>();
            // One letter per picture, in list order and with no separator, so this line is written
            // untrimmed.
            line += PictureTypeLetter(static_cast<uint32_t>(picture.picture_coding_type));
        }
    }
    Out << line << kLineEnd;
}

void SaveDisplayOrderReport(const THeaderList& Headers, const std::string& StreamFileName,
                            const std::string& FileName) {
    // The writer is passed as a plain function, so both saves share the in-memory formatting and
    // the atomic write.
    SaveReport(Headers, StreamFileName, FileName, WriteDisplayOrderReport);
}

void SaveFrameStructureReport(const THeaderList& Headers, const std::string& StreamFileName,
                              const std::string& FileName) {
    SaveReport(Headers, StreamFileName, FileName, WriteFrameStructureReport);
}

}  // namespace velmora
