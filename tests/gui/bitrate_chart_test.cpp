// The bit-rate chart: the points its series hold for the statistics appended, pictures only at high
// zoom, decimation to the pixel width, hover text, zoom and pan, the GOP a click names, and the exports.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "bitrate_chart.h"
#include "statistics/statistics_csv.h"

using namespace velmora;
using namespace velmora::gui;

namespace {

// Three GOPs of 25 frame pictures (IBBP...) at 25 frames/s: one second each, at 8, 4 and 6 Mbit/s.
struct TThreeSeconds {
    // Bits of each second. Each GOP's Size is these divided by 8, so 8,000,000 bits make 1,000,000
    // bytes.
    std::vector<int64_t> Seconds = {8'000'000, 4'000'000, 6'000'000};
    std::vector<TGopStatistic> Gops;
    std::vector<TPictureStatistic> Pictures;

    TThreeSeconds() {
        for (int g = 0; g < 3; ++g) {
            TGopStatistic gop;
            // Each GOP starts 1,000,000 bytes after the previous one and one second later.
            gop.Offset = g * 1'000'000;
            gop.Size = Seconds[static_cast<size_t>(g)] / 8;
            gop.FirstPicture = 25 * g;
            gop.Pictures = 25;
            gop.Fields = 50;
            gop.Duration = 1.0;
            gop.BitRate = static_cast<double>(Seconds[static_cast<size_t>(g)]);
            gop.HasHeader = true;
            gop.TimeCode = {0, 0, g, 0, false};
            Gops.push_back(gop);
            for (int n = 0; n < 25; ++n) {
                TPictureStatistic picture{};
                // Picture 0 is type 1, every third picture is type 2 and the rest are type 3,
                // which the hover text shows as IBBPBBP...
                picture.CodingType = n == 0 ? 1 : n % 3 == 0 ? 2 : 3;
                picture.Structure = 3;
                picture.FieldsShown = 2;
                picture.Size = n == 0 ? 100'000 : 10'000;
                Pictures.push_back(picture);
            }
        }
    }
};

QList<QPointF> Points(const QXYSeries* series) {
    return series->points();
}

void Fill(TBitrateChart& chart, const TThreeSeconds& data) {
    // The frame rate is set before the data so that picture times can be derived, and nothing
    // shows until Redraw.
    chart.SetFrameRate({25, 1});
    chart.AppendSeconds(data.Seconds);
    chart.AppendGops(data.Gops);
    chart.AppendPictures(data.Pictures);
    chart.SetSequenceBitRate(9'800'000);
    chart.Redraw();
}

void Shown(TBitrateChart& chart) {
    // The chart needs a real size and an exposed window before decimation and view positions have
    // pixels to work with.
    chart.resize(900, 500);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
}

}  // namespace

class TBitrateChartTest : public QObject {
    Q_OBJECT
  private slots:
    void seriesHoldTheSecondsGopStepsPicturesAndTheSequenceRate() {
        TBitrateChart chart;
        Shown(chart);
        const TThreeSeconds data;
        Fill(chart, data);
        // Each second is a point at its middle in Mbit/s, and each GOP is a flat step from its
        // start to its end. The sequence rate spans all three seconds at 9.8.
        QCOMPARE(Points(chart.SecondSeries()), (QList<QPointF>{{0.5, 8}, {1.5, 4}, {2.5, 6}}));
        QCOMPARE(Points(chart.GopSeries()), (QList<QPointF>{{0, 8}, {1, 8}, {1, 4}, {2, 4}, {2, 6}, {3, 6}}));
        QCOMPARE(Points(chart.SequenceSeries()), (QList<QPointF>{{0, 9.8}, {3, 9.8}}));
        // 75 pictures in 3 seconds have pixels enough: each at the middle of its 0.04 s, as the rate its
        // size takes for that time (100,000 bytes in 0.04 s are 20 Mbit/s).
        const QList<QPointF> intra = Points(chart.PictureSeries(0));
        QCOMPARE(intra.size(), 3);
        QCOMPARE(intra[1], QPointF(1.02, 20));
        QCOMPARE(chart.PictureSeries(1)->count() + chart.PictureSeries(2)->count(), 72);

        chart.SetGopBarsShown(false);
        chart.Redraw();
        QCOMPARE(chart.GopSeries()->count(), 0);
    }

    void manyItemsAreDecimatedToThePixelWidthAndPicturesHide() {
        TBitrateChart chart;
        Shown(chart);
        // 20,000 seconds at 1 Mbit/s with a single 30 Mbit/s spike. Decimation must keep the spike
        // while holding each series to the checked bound of two points per pixel column plus two.
        std::vector<int64_t> seconds(20'000, 1'000'000);
        seconds[12'345] = 30'000'000;  // one peak among 20,000 seconds
        std::vector<TGopStatistic> gops(40'000);
        for (TGopStatistic& gop : gops) {
            gop.Pictures = 12;
            gop.Duration = 0.5;
            gop.BitRate = 2'000'000;
        }
        chart.SetFrameRate({25, 1});
        chart.AppendSeconds(seconds);
        chart.AppendGops(gops);
        // 480,000 pictures, 12 per GOP, are far more than the plot has pixels, so the picture
        // series stay empty.
        chart.AppendPictures(std::vector<TPictureStatistic>(480'000));
        chart.Redraw();
        const int width = static_cast<int>(chart.chart()->plotArea().width());
        QVERIFY(chart.SecondSeries()->count() <= 2 * width + 2);
        QVERIFY(chart.GopSeries()->count() <= 2 * width + 2);
        double highest = 0;
        for (const QPointF& p : Points(chart.SecondSeries())) {
            highest = std::max(highest, p.y());
        }
        QCOMPARE(highest, 30.0);
        QCOMPARE(chart.PictureSeries(2)->count(), 0);
    }

    void hoverNamesTheGopItsTimeCodeSizeRateAndPictureTypes() {
        TBitrateChart chart;
        const TThreeSeconds data;
        Fill(chart, data);
        // GopAt counts from 0 while HoverText numbers from 1. The time 3.5 s lies after the last
        // GOP.
        QCOMPARE(chart.GopAt(1.5), std::optional<int64_t>(1));
        QCOMPARE(chart.GopAt(3.5), std::nullopt);
        // 500000 bytes are 4,000,000 bits over one second, which shows as 4.00 Mbit/s.
        QCOMPARE(chart.HoverText(1),
                 QStringLiteral("GOP 2, 00:00:01:00\n500000 bytes, 4.00 Mbit/s\nIBBPBBPBBPBBPBBPBBPBBPBBP"));
    }

    void clickEmitsTheGopUnderThePointerAndDragPans() {
        TBitrateChart chart;
        Shown(chart);
        const TThreeSeconds data;
        Fill(chart, data);
        QSignalSpy clicked(&chart, &TBitrateChart::GopClicked);
        // A click at 2.5 s hits the third GOP, which has index 2.
        QTest::mouseClick(chart.viewport(), Qt::LeftButton, {}, chart.ViewPosition(2.5, 2));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked[0][0].toLongLong(), 2);

        // Dragging the pointer 0.25 s to the left moves the 1..2 view 0.25 s later, to 1.25..2.25.
        chart.ShowRange(1, 2);
        const QPoint from = chart.ViewPosition(1.5, 2);
        const QPoint to = chart.ViewPosition(1.25, 2);
        QTest::mousePress(chart.viewport(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, chart.viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(chart.viewport(), &move);
        QTest::mouseRelease(chart.viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(clicked.count(), 1);  // a drag is no click
        QVERIFY(std::abs(chart.RangeFrom() - 1.25) < 0.01);
        QVERIFY(std::abs(chart.RangeTo() - 2.25) < 0.01);
    }

    void wheelZoomsAroundThePointer() {
        TBitrateChart chart;
        Shown(chart);
        const TThreeSeconds data;
        Fill(chart, data);
        // One wheel notch of 120 at 1.0 s narrows the 0..3 range to 0.8 of its width, 2.4 s. The
        // pointer stays a third of the way in, giving 0.2..2.6.
        const QPoint at = chart.ViewPosition(1.0, 2);
        QWheelEvent wheel(at, chart.viewport()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart.viewport(), &wheel);
        QVERIFY(std::abs(chart.RangeFrom() - 0.2) < 0.01);
        QVERIFY(std::abs(chart.RangeTo() - 2.6) < 0.01);
        chart.ShowAll();
        QCOMPARE(chart.RangeTo(), 3.0);
    }

    void exportsThePictureAndTheData() {
        TBitrateChart chart;
        Shown(chart);
        const TThreeSeconds data;
        Fill(chart, data);
        QTemporaryDir dir;
        QVERIFY(chart.ExportPng(dir.filePath("chart.png")));
        QVERIFY(!QImage(dir.filePath("chart.png")).isNull());
        QVERIFY(chart.ExportCsv(dir.filePath("gops.csv"), EStatisticsList::Gops));
        QFile csv(dir.filePath("gops.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        TStreamStatistics expected;
        expected.Gops = data.Gops;
        // The chart's CSV must equal, byte for byte, what StatisticsCsv produces for the same GOP
        // list.
        QCOMPARE(csv.readAll().toStdString(), StatisticsCsv(expected, EStatisticsList::Gops));
        // A file in a folder that does not exist cannot be written, so the export returns false.
        QVERIFY(!chart.ExportCsv(dir.filePath("missing/gops.csv"), EStatisticsList::Gops));
    }
};

QTEST_MAIN(TBitrateChartTest)
#include "bitrate_chart_test.moc"
