// The "Bit rate" chart: the bit rate of every second as a line, the GOPs' bit rates as bars (steps), the I, P
// and B pictures as coloured points when few enough are in view, and the sequence header's bit rate as
// a dashed line. It fills as the statistics arrive, zooms with the wheel, pans by dragging and says
// which GOP was clicked.
#pragma once

#include <QChartView>
#include <QTimer>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "statistics/statistics_csv.h"
#include "statistics/stream_statistics.h"

class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace velmora::gui {

class TBitrateChart : public QChartView {
    Q_OBJECT
  public:
    explicit TBitrateChart(QWidget* parent = nullptr);

    // Forgets every item, for the next stream.
    void Clear();
    // The rate that places pictures in time (the summary's frame rate).
    void SetFrameRate(const TFrameRate& Rate);
    // The dashed line; 0 hides it.
    void SetSequenceBitRate(int64_t BitsPerSecond);
    // Items in the order the collector completes them. A GOP's pictures may come before or after it.
    void AppendSeconds(std::span<const int64_t> Bits);
    void AppendGops(std::span<const TGopStatistic> Gops);
    void AppendPictures(std::span<const TPictureStatistic> Pictures);
    void SetGopBarsShown(bool Shown);

    // The part of the stream in view, in seconds of display time; appending keeps the whole stream in
    // view until the user zooms or pans. ShowAll() returns to that.
    void ShowRange(double From, double To);
    void ShowAll();
    double RangeFrom() const { return FFrom; }
    double RangeTo() const { return FTo; }
    // Draws the series for the range now instead of on the next tick of the redraw timer.
    void Redraw();

    // The GOP shown at Seconds, and the hover text of a GOP: number, time code, size, rate and types.
    std::optional<int64_t> GopAt(double Seconds) const;
    QString HoverText(int64_t Gop) const;

    // False when the file could not be written.
    bool ExportPng(const QString& FileName);
    bool ExportCsv(const QString& FileName, EStatisticsList List) const;

    // The series, for the tests.
    QLineSeries* SecondSeries() const { return FSeconds; }
    QLineSeries* GopSeries() const { return FGopSteps; }
    QScatterSeries* PictureSeries(int Slot) const { return FPictures[static_cast<size_t>(Slot)]; }
    QLineSeries* SequenceSeries() const { return FSequence; }
    // The position in the view's coordinates of a point of the chart.
    QPoint ViewPosition(double Seconds, double MegabitsPerSecond) const;

  signals:
    void GopClicked(qint64 Gop);

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    double SecondsAt(const QPoint& Position) const;
    double TotalSeconds() const;
    void ScheduleRedraw();
    // Points for the pictures in view when each has a few pixels; raises Highest to their top.
    void DrawPictures(int Columns, double& Highest);

    TStreamStatistics FData;
    std::vector<double> FGopStarts;  // display time at which each GOP begins
    double FGopEnd = 0;              // where the last GOP ends
    TFrameRate FRate;
    int64_t FSequenceBitRate = 0;
    bool FGopBars = true;
    bool FFollow = true;
    double FFrom = 0;
    double FTo = 1;

    QTimer FRedrawTimer;
    QValueAxis* FTimeAxis = nullptr;
    QValueAxis* FRateAxis = nullptr;
    QLineSeries* FSeconds = nullptr;
    QLineSeries* FGopSteps = nullptr;
    std::array<QScatterSeries*, 3> FPictures{};
    QLineSeries* FSequence = nullptr;

    // A press becomes a drag once it moves a few pixels; a release without one is a click.
    std::optional<QPoint> FPressedAt;
    double FPressedFrom = 0;
    bool FDragging = false;
};

}  // namespace velmora::gui
