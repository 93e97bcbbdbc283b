/*
 * Plots bit rates over display time: a per-second line, GOP rate steps, per-picture points by
 * coding type and a dashed sequence-header rate. The append calls add to FData and start a
 * single-shot 100 ms timer, so a burst of appends during a scan costs one Redraw. Redraw fixes the
 * visible range (the whole stream while following), thins each series to the plot width and scales
 * the rate axis to the highest visible value. FGopStarts holds each GOP's start as a running sum
 * of durations; binary searches on it map times to GOPs for drawing, hovering and clicks. Wheel
 * and drag go through ShowRange, which stops following; a double click or ShowAll resumes it.
 */
#include "bitrate_chart.h"

#include <QLineSeries>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>

#include "chart_decimation.h"

namespace velmora::gui {

namespace {

constexpr double kMega = 1e6;
// Coalesces the appends of a running scan into a few redraws a second.
constexpr int kRedrawDelayMs = 100;
// Pictures are drawn once each has this many pixels of width or more.
constexpr int kPixelsPerPicture = 4;
// Movement under this many pixels (Manhattan) between press and release is a click, which emits
// GopClicked.
constexpr int kDragPixels = 4;
// Each wheel notch scales the visible span by 1/1.25 forward and 1.25 back.
constexpr double kWheelStep = 1.25;
// The longest picture-type text in a hover; longer GOPs end in "...".
constexpr int kLongestTypes = 64;

}  // namespace

// The view is made with its chart: a view made without one makes a default chart that a later setChart
// would release, not delete.
TBitrateChart::TBitrateChart(QWidget* parent) : QChartView(new QChart, parent) {
    QChart* chart = this->chart();
    chart->legend()->setAlignment(Qt::AlignBottom);
    FSeconds = new QLineSeries;
    FSeconds->setName(tr("Bit rate per second"));
    FSeconds->setPen(QPen(QColor(230, 120, 0), 2));
    // The GOPs are steps of a line: a filled area of thousands of points takes ten times as long to
    // paint as every other series together.
    FGopSteps = new QLineSeries;
    FGopSteps->setName(tr("GOP bit rate"));
    FGopSteps->setPen(QPen(QColor(90, 130, 200), 1));
    // Slots 0, 1 and 2 are I, P and B; DrawPictures files each picture under CodingType - 1.
    const QString typeNames[] = {tr("I pictures"), tr("P pictures"), tr("B pictures")};
    static const QColor kTypeColours[] = {QColor(200, 40, 40), QColor(140, 60, 180), QColor(40, 160, 70)};
    for (size_t slot = 0; slot < FPictures.size(); ++slot) {
        FPictures[slot] = new QScatterSeries;
        FPictures[slot]->setName(typeNames[slot]);
        FPictures[slot]->setColor(kTypeColours[slot]);
        FPictures[slot]->setBorderColor(kTypeColours[slot]);
        FPictures[slot]->setMarkerSize(6);
    }
    FSequence = new QLineSeries;
    FSequence->setName(tr("Sequence header bit rate"));
    QPen dashed(QColor(60, 60, 60));
    dashed.setStyle(Qt::DashLine);
    dashed.setWidth(1);
    FSequence->setPen(dashed);

    chart->addSeries(FGopSteps);
    chart->addSeries(FSeconds);
    for (QScatterSeries* series : FPictures) {
        chart->addSeries(series);
    }
    chart->addSeries(FSequence);
    FTimeAxis = new QValueAxis;
    FTimeAxis->setTitleText(tr("Display time (s)"));
    FTimeAxis->setLabelFormat("%.0f");
    FRateAxis = new QValueAxis;
    FRateAxis->setTitleText(tr("Mbit/s"));
    FRateAxis->setLabelFormat("%.1f");
    chart->addAxis(FTimeAxis, Qt::AlignBottom);
    chart->addAxis(FRateAxis, Qt::AlignLeft);
    // Every series shares the two axes, so one setRange moves them all.
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(FTimeAxis);
        series->attachAxis(FRateAxis);
    }
    setRenderHint(QPainter::Antialiasing, false);
    setMouseTracking(true);

    // ScheduleRedraw starts the timer only when it is idle, so steady appends redraw at most once
    // per interval.
    FRedrawTimer.setSingleShot(true);
    FRedrawTimer.setInterval(kRedrawDelayMs);
    connect(&FRedrawTimer, &QTimer::timeout, this, &TBitrateChart::Redraw);
}

void TBitrateChart::Clear() {
    // Clearing returns to following with a 0..1 view and redraws at once rather than waiting for
    // the timer.
    FData = {};
    FGopStarts.clear();
    FGopEnd = 0;
    FFollow = true;
    FFrom = 0;
    FTo = 1;
    Redraw();
}

void TBitrateChart::SetFrameRate(const TFrameRate& Rate) {
    FRate = Rate;
    ScheduleRedraw();
}

void TBitrateChart::SetSequenceBitRate(int64_t BitsPerSecond) {
    FSequenceBitRate = BitsPerSecond;
    ScheduleRedraw();
}

void TBitrateChart::AppendSeconds(std::span<const int64_t> Bits) {
    FData.SecondBits.insert(FData.SecondBits.end(), Bits.begin(), Bits.end());
    ScheduleRedraw();
}

void TBitrateChart::AppendGops(std::span<const TGopStatistic> Gops) {
    for (const TGopStatistic& gop : Gops) {
        // Each start is the sum of earlier durations: durations 0.5 and 0.5 give starts 0 and 0.5
        // and FGopEnd 1.0.
        FGopStarts.push_back(FGopEnd);
        FGopEnd += gop.Duration;
        FData.Gops.push_back(gop);
    }
    ScheduleRedraw();
}

void TBitrateChart::AppendPictures(std::span<const TPictureStatistic> Pictures) {
    FData.HasPictures = true;
    FData.Pictures.insert(FData.Pictures.end(), Pictures.begin(), Pictures.end());
    ScheduleRedraw();
}

void TBitrateChart::SetGopBarsShown(bool Shown) {
    FGopBars = Shown;
    FGopSteps->setVisible(Shown);
    ScheduleRedraw();
}

void TBitrateChart::ShowRange(double From, double To) {
    const double total = TotalSeconds();
    // The span is at least 1 ms and at most the total, and From is pulled back so the view stays
    // inside it: with a 60 s total, ShowRange(55, 70) shows 45..60.
    const double span = std::clamp(To - From, 1e-3, std::max(total, 1e-3));
    FFrom = std::clamp(From, 0.0, std::max(total - span, 0.0));
    FTo = FFrom + span;
    FFollow = false;
    Redraw();
}

void TBitrateChart::ShowAll() {
    FFollow = true;
    Redraw();
}

double TBitrateChart::TotalSeconds() const {
    // At least one second, so an empty chart still has a non-empty axis.
    return std::max({FGopEnd, static_cast<double>(FData.SecondBits.size()), 1.0});
}

void TBitrateChart::ScheduleRedraw() {
    if (!FRedrawTimer.isActive()) {
        FRedrawTimer.start();
    }
}

void TBitrateChart::Redraw() {
    // Stopping the timer lets a direct Redraw absorb a pending scheduled one.
    FRedrawTimer.stop();
    if (FFollow) {
        FFrom = 0;
        FTo = TotalSeconds();
    }
    // Plot width in pixels, at least 1; it is DecimatedPoints' column count and the budget for the
    // picture points.
    const int columns = std::max(1, static_cast<int>(chart()->plotArea().width()));
    double highest = 0;

    // Seconds are drawn at their middle, with one second beyond each end of the view.
    const std::vector<int64_t>& bits = FData.SecondBits;
    const int64_t count = static_cast<int64_t>(bits.size());
    // Example: a 10.3..20.7 view over 100 seconds takes seconds 9 to 21, each plotted at s + 0.5.
    const int64_t firstSecond = std::clamp<int64_t>(static_cast<int64_t>(FFrom) - 1, 0, count);
    const int64_t lastSecond = std::clamp<int64_t>(static_cast<int64_t>(FTo) + 2, 0, count);
    const auto secondAt = [&bits](int64_t s) {
        return QPointF(static_cast<double>(s) + 0.5,
                       static_cast<double>(bits[static_cast<size_t>(s)]) / kMega);
    };
    const QList<QPointF> seconds = DecimatedPoints(firstSecond, lastSecond, secondAt, FFrom, FTo, columns);
    for (const QPointF& p : seconds) {
        highest = std::max(highest, p.y());
    }
    FSeconds->replace(seconds);

    // Each GOP is a step: its rate from its start to its end.
    QList<QPointF> steps;
    if (FGopBars && !FGopStarts.empty()) {
        // firstGop is the GOP holding FFrom and lastGop the first starting at or after FTo,
        // exclusive. With starts 0, 0.5, 1.0, 1.5 and a 0.7..1.2 view, GOPs 1 and 2 are drawn.
        const auto first = std::upper_bound(FGopStarts.begin(), FGopStarts.end(), FFrom);
        const int64_t firstGop = std::max<int64_t>(first - FGopStarts.begin() - 1, 0);
        const int64_t lastGop =
            std::lower_bound(FGopStarts.begin(), FGopStarts.end(), FTo) - FGopStarts.begin();
        // Point 2g sits at GOP g's start and 2g+1 at its end, both at its rate, so the joined line
        // draws a flat step.
        const auto stepAt = [this](int64_t i) {
            const size_t gop = static_cast<size_t>(i / 2);
            const double x = i % 2 == 0 ? FGopStarts[gop] : FGopStarts[gop] + FData.Gops[gop].Duration;
            return QPointF(x, FData.Gops[gop].BitRate / kMega);
        };
        steps =
            DecimatedPoints(2 * firstGop, 2 * std::max(lastGop, firstGop + 1), stepAt, FFrom, FTo, columns);
        for (const QPointF& p : steps) {
            highest = std::max(highest, p.y());
        }
    }
    // Replaced even when empty, so hiding the bars also drops their old points.
    FGopSteps->replace(steps);

    DrawPictures(columns, highest);

    // The sequence header's rate widens the scale only when it is near the stream's rates: an
    // unconstrained stream's 104 Mbit/s would flatten every other line.
    const double sequence = static_cast<double>(FSequenceBitRate) / kMega;
    if (FSequenceBitRate > 0) {
        FSequence->replace(QList<QPointF>{QPointF(FFrom, sequence), QPointF(FTo, sequence)});
        // With highest 5, a 15 Mbit/s header rate widens the scale but 104 does not; the dashed
        // line is still set and simply lies above the plot. With no data, the header rate sets the
        // scale.
        if (highest == 0 || sequence <= 4 * highest) {
            highest = std::max(highest, sequence);
        }
    } else {
        FSequence->clear();
    }
    FTimeAxis->setRange(FFrom, FTo);
    // 10% headroom above the highest point; 1 Mbit/s when nothing is drawn.
    FRateAxis->setRange(0, highest > 0 ? highest * 1.1 : 1.0);
}

void TBitrateChart::DrawPictures(int Columns, double& Highest) {
    std::array<QList<QPointF>, 3> points;
    const std::vector<TPictureStatistic>& pictures = FData.Pictures;
    const auto first = std::upper_bound(FGopStarts.begin(), FGopStarts.end(), FFrom);
    const size_t firstGop = static_cast<size_t>(std::max<int64_t>(first - FGopStarts.begin() - 1, 0));
    const size_t lastGop =
        static_cast<size_t>(std::lower_bound(FGopStarts.begin(), FGopStarts.end(), FTo) - FGopStarts.begin());
    int64_t inView = 0;
    // Pictures are placed by frame-rate time, so without a valid rate none are counted or drawn.
    if (FRate.Valid() && firstGop < lastGop) {
        inView = FData.Gops[lastGop - 1].FirstPicture + FData.Gops[lastGop - 1].Pictures -
                 FData.Gops[firstGop].FirstPicture;
    }
    // Only at high zoom: beyond that the points would cover each other and the lines.
    if (inView > 0 && inView * kPixelsPerPicture <= Columns) {
        // One field lasts Denominator / (2 * Numerator) seconds: 0.02 s at 25/1, so a two-field
        // picture spans 0.04 s.
        const double fieldSeconds =
            static_cast<double>(FRate.Denominator) / (2.0 * static_cast<double>(FRate.Numerator));
        for (size_t g = firstGop; g < lastGop; ++g) {
            const TGopStatistic& gop = FData.Gops[g];
            // Pictures are laid end to end from their GOP's start, each point at the middle of its
            // shown time.
            double x = FGopStarts[g];
            for (int64_t n = gop.FirstPicture; n < gop.FirstPicture + gop.Pictures; ++n) {
                // Stops at pictures that have not been appended yet.
                if (n >= static_cast<int64_t>(pictures.size())) {
                    break;
                }
                const TPictureStatistic& p = pictures[static_cast<size_t>(n)];
                const double shown = static_cast<double>(p.FieldsShown) * fieldSeconds;
                // A picture's size as the rate it would take for the time it is shown.
                const double rate = shown > 0 ? 8.0 * static_cast<double>(p.Size) / shown / kMega : 0.0;
                // Other coding types still move x on but get no point.
                if (p.CodingType >= 1 && p.CodingType <= 3) {
                    points[p.CodingType - 1].append(QPointF(x + shown / 2, rate));
                    Highest = std::max(Highest, rate);
                }
                x += shown;
            }
        }
    }
    // Replaced even when empty, so zooming out removes the points.
    for (size_t slot = 0; slot < points.size(); ++slot) {
        FPictures[slot]->replace(points[slot]);
    }
}

std::optional<int64_t> TBitrateChart::GopAt(double Seconds) const {
    if (FGopStarts.empty() || Seconds < 0 || Seconds >= FGopEnd) {
        return std::nullopt;
    }
    // The last start at or before Seconds is the GOP that holds it.
    const auto after = std::upper_bound(FGopStarts.begin(), FGopStarts.end(), Seconds);
    return static_cast<int64_t>(after - FGopStarts.begin()) - 1;
}

QString TBitrateChart::HoverText(int64_t Gop) const {
    if (Gop < 0 || Gop >= static_cast<int64_t>(FData.Gops.size())) {
        return {};
    }
    const TGopStatistic& gop = FData.Gops[static_cast<size_t>(Gop)];
    QString types;
    const int64_t end = gop.FirstPicture + gop.Pictures;
    // The letters are listed only when all of this GOP's pictures are present; otherwise the GOP's
    // own type counts are shown.
    if (end <= static_cast<int64_t>(FData.Pictures.size())) {
        for (int64_t n = gop.FirstPicture; n < end && types.size() < kLongestTypes; ++n) {
            types += QChar(PictureTypeLetter(FData.Pictures[static_cast<size_t>(n)].CodingType));
        }
        if (gop.Pictures > kLongestTypes) {
            types += QStringLiteral("...");
        }
    } else {
        types = tr("I %1, P %2, B %3").arg(gop.IPictures).arg(gop.PPictures).arg(gop.BPictures);
    }
    const QString timeCode =
        gop.HasHeader ? QString::fromStdString(GopTimeCodeText(gop.TimeCode)) : tr("no GOP header");
    // GOPs are numbered from 1 in the text.
    return tr("GOP %1, %2\n%3 bytes, %4 Mbit/s\n%5")
        .arg(Gop + 1)
        .arg(timeCode)
        .arg(gop.Size)
        .arg(gop.BitRate / kMega, 0, 'f', 2)
        .arg(types);
}

QPoint TBitrateChart::ViewPosition(double Seconds, double MegabitsPerSecond) const {
    const QPointF inChart = chart()->mapToPosition(QPointF(Seconds, MegabitsPerSecond));
    return mapFromScene(chart()->mapToScene(inChart));
}

double TBitrateChart::SecondsAt(const QPoint& Position) const {
    return chart()->mapToValue(chart()->mapFromScene(mapToScene(Position))).x();
}

bool TBitrateChart::ExportPng(const QString& FileName) {
    // Redrawing first puts any appends still waiting on the timer into the image.
    Redraw();
    return grab().save(FileName, "PNG");
}

bool TBitrateChart::ExportCsv(const QString& FileName, EStatisticsList List) const {
    // QSaveFile writes to a temporary file and replaces FileName only on commit, so a failed
    // export leaves the old file as it was.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const std::string text = StatisticsCsv(FData, List);
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void TBitrateChart::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        return;
    }
    // Zooms around the time under the pointer, which stays where it is.
    const double at = SecondsAt(event->position().toPoint());
    // Example: one notch forward at 30 s in a 0..60 view gives factor 0.8 and a view of 6..54.
    const double factor = std::pow(kWheelStep, -steps);
    ShowRange(at - (at - FFrom) * factor, at + (FTo - at) * factor);
    event->accept();
}

void TBitrateChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        FPressedAt = event->position().toPoint();
        // The drag is measured from the press, so the view it started from is kept rather than
        // moving by increments.
        FPressedFrom = FFrom;
        FDragging = false;
    }
    event->accept();
}

void TBitrateChart::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (FPressedAt && (event->buttons() & Qt::LeftButton)) {
        // Once past the threshold the gesture stays a drag until release.
        if ((position - *FPressedAt).manhattanLength() >= kDragPixels) {
            FDragging = true;
        }
        if (FDragging) {
            const double perPixel = (FTo - FFrom) / std::max(chart()->plotArea().width(), 1.0);
            const double span = FTo - FFrom;
            // Moving right shows earlier times: with 60 s over 600 pixels, 50 pixels right moves
            // the view 5 s back.
            const double from = FPressedFrom - (position.x() - FPressedAt->x()) * perPixel;
            ShowRange(from, from + span);
        }
        // No tooltip while the button is held.
        return;
    }
    const std::optional<int64_t> gop = GopAt(SecondsAt(position));
    // The tooltip shows only inside the plot area, not over the axes or legend.
    if (gop && chart()->plotArea().contains(chart()->mapFromScene(mapToScene(position)))) {
        QToolTip::showText(event->globalPosition().toPoint(), HoverText(*gop), this);
    } else {
        QToolTip::hideText();
    }
}

void TBitrateChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && FPressedAt) {
        if (!FDragging) {
            if (const std::optional<int64_t> gop = GopAt(SecondsAt(event->position().toPoint()))) {
                emit GopClicked(*gop);
            }
        }
        // Clearing the press means a later move without a press only hovers.
        FPressedAt.reset();
        FDragging = false;
    }
    event->accept();
}

void TBitrateChart::mouseDoubleClickEvent(QMouseEvent* event) {
    ShowAll();
    event->accept();
}

void TBitrateChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    // The plot width changed, so the series are thinned again for the new column count.
    ScheduleRedraw();
}

}  // namespace velmora::gui
