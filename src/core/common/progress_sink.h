// A progress display driven by long work (the scan, the cache load, tree pages, the GOP cut).
#pragma once

#include <cstdint>

namespace velmora {

class IProgressSink {
  public:
    virtual ~IProgressSink() = default;
    virtual void SetMin(int64_t Value) = 0;
    virtual void SetMax(int64_t Value) = 0;
    virtual void SetPosition(int64_t Value) = 0;
    virtual int64_t Min() const = 0;
    virtual int64_t Max() const = 0;
    virtual int64_t Position() const = 0;
};

// A progress sink that only remembers its values; the base for front ends that draw on their own.
class TProgressValues : public IProgressSink {
  public:
    void SetMin(int64_t Value) override { FMin = Value; }
    void SetMax(int64_t Value) override { FMax = Value; }
    void SetPosition(int64_t Value) override { FPosition = Value; }
    int64_t Min() const override { return FMin; }
    int64_t Max() const override { return FMax; }
    int64_t Position() const override { return FPosition; }

  private:
    int64_t FMin = 0;
    int64_t FMax = 100;
    int64_t FPosition = 0;
};

}  // namespace velmora
