// Picture events for the statistics tests: a reference that finds them by walking every start code of
// a stream as the definitions read it, independent of the analyser, and an observer that writes each
// event down as a line, so two sources can be compared event by event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/picture_observer.h"

namespace velmora::test {

// The events a scan gives for Bytes (a stream whose foreign data stands only where the syntax allows
// extensions and user data): each picture runs from its start code to the next start code that is not
// a slice, extension, user data or foreign one.
void WalkStartCodes(const std::vector<uint8_t>& Bytes, IPictureObserver& Observer);

class TEventLog final : public IPictureObserver {
  public:
    void OnSequenceHeader(const TSequenceHeaderEvent& Event) override;
    void OnSequenceExtension(const TSequenceExtensionEvent& Event) override;
    void OnGopHeader(const TGopHeaderEvent& Event) override;
    void OnPicture(const TPictureEvent& Event) override;
    void OnPictureEnd(int64_t Position) override;
    void OnForeignBlock(const TDataBlock& Block) override;
    void OnCaptionData(int64_t Position) override;
    void OnSequenceEnd(int64_t Position) override;
    void OnEndOfFile(int64_t FileSize) override;

    std::vector<std::string> Lines;
};

}  // namespace velmora::test
