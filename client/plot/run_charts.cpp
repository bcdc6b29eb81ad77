/*
 * Builds the charts of a run from its samples and optional results: speed and power over time,
 * then the parasitic losses if the results hold them, then one chart per coast window. Each chart
 * is made in the same order: find the range of the values, create the axes and add them to the
 * chart, then add each series and tie it to its axes. Axes and series are created with plain new
 * and pass into the chart's ownership when they are added.
 */
#include "client/plot/run_charts.h"

#include <QAreaSeries>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cstdio>

#include "client/coast_figures.h"
#include "client/plot/coast_trace.h"

namespace quorlex::client {
namespace {

constexpr int kCalculatedCoastSteps = 100;

std::unique_ptr<QChart> NewChart(const QString& title) {
  auto chart = std::make_unique<QChart>();
  chart->setTitle(title);
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->legend()->setAlignment(Qt::AlignBottom);
  return chart;
}

// An axis from low to high, widened to round ticks.
QValueAxis* NewAxis(const QString& title, double low, double high) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  if (!(high > low)) high = low + 1;
  axis->setRange(low, high);
  axis->applyNiceNumbers();
  return axis;
}

// The chart takes ownership of the series. Both axes must already be in the chart and the series
// must be added first, or attachAxis does not take effect.
void Attach(QChart& chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y) {
  chart.addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

QLineSeries* Line(const QString& name, const char* colour, const std::vector<QPointF>& points) {
  auto* series = new QLineSeries;
  series->setName(name);
  series->setPen(QPen(QColor(colour), 2));
  for (const QPointF& p : points) series->append(p);
  return series;
}

// The range starts out holding 0, so the result includes it even when the points do not: values
// from 5 to 20 give 0 to 20. No points give 0 to 0, which NewAxis widens.
std::pair<double, double> YRange(const std::vector<QPointF>& points) {
  double low = 0, high = 0;
  for (const QPointF& p : points) low = std::min(low, p.y()), high = std::max(high, p.y());
  return {low, high};
}

// Widens the lower ends of two axes that hold 0 so that 0 stands at the same height on
// both: the speed and the power beside it share their zero line.
void ShareZero(QValueAxis& a, QValueAxis& b) {
  // The part of the axis's height that lies below 0: an axis from -5 to 15 gives 5 / 20 = 0.25,
  // and one from 0 to 20 gives 0.
  auto below = [](const QValueAxis& x) { return x.max() > 0 ? -std::min(x.min(), 0.0) / (x.max() - x.min()) : 0.0; };
  const double share = std::max(below(a), below(b));
  // With a share of 0 the zero lines already agree, and a share of 1 would divide by zero further
  // down.
  if (!(share > 0 && share < 1)) return;
  for (QValueAxis* x : {&a, &b}) {
    // An axis with nothing above 0 has no upper part to scale the lower end from.
    if (!(x->max() > 0)) continue;
    // The ticks keep their round steps, counted from 0.
    const double step = (x->max() - x->min()) / std::max(1, x->tickCount() - 1);
    // The step was taken from the old range, before setMin changes it. Ticks anchored at 0 stay on
    // round values even when the new lower end is not round.
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(0);
    x->setTickInterval(step);
    // Solves -min / (max - min) = share for min. With a share of 0.25, an axis up to 20 gets
    // -6.67, and 6.67 / 26.67 is 0.25 again; an axis from -5 to 15 stays as it is.
    x->setMin(-share * x->max() / (1 - share));
  }
}

// A speed window as a band across the whole run.
QAreaSeries* Band(const QString& name, double lowMph, double highMph, double from, double to, const char* colour) {
  auto* upper = new QLineSeries;
  auto* lower = new QLineSeries;
  upper->append(from, highMph);
  upper->append(to, highMph);
  lower->append(from, lowMph);
  lower->append(to, lowMph);
  auto* band = new QAreaSeries(upper, lower);
  // The area series does not own its boundary lines.
  upper->setParent(band);
  lower->setParent(band);
  band->setName(name);
  QColor fill(colour);
  // An opacity of 40 out of 255 keeps the grid visible through the band.
  fill.setAlpha(40);
  band->setBrush(fill);
  band->setPen(Qt::NoPen);
  return band;
}

// The speed windows a run's results name, as low and high speeds with a label.
struct SpeedBand {
  double low, high;
  QString name;
};

// Loss windows are the fixed kParasiticWindows and are shown whenever the results hold losses;
// coast windows come from the results themselves. Without results there are no bands.
std::vector<SpeedBand> Bands(const std::optional<RunResults>& results) {
  std::vector<SpeedBand> bands;
  if (!results) return bands;
  if (results->losses) {
    for (const SpeedWindow& w : kParasiticWindows) {
      bands.push_back({w.lowMph, w.highMph, QString("Window %1-%2 mph").arg(w.highMph).arg(w.lowMph)});
    }
  }
  for (const CoastWindow& w : results->coastWindows) {
    bands.push_back({w.bottomMph, w.topMph,
                     QString("%1 window %2-%3 mph").arg(QString::fromStdString(w.name)).arg(w.topMph).arg(w.bottomMph)});
  }
  return bands;
}

std::unique_ptr<QChart> SpeedAndPower(const std::vector<ReadingSample>& samples, const std::optional<RunResults>& results,
                                      const std::string& title) {
  auto chart = NewChart("Speed and power: " + QString::fromStdString(title));
  std::vector<QPointF> speed, power;
  for (const ReadingSample& s : samples) {
    speed.emplace_back(s.seconds, s.speedMph);
    power.emplace_back(s.seconds, s.powerHp);
  }
  // Needs at least one sample, which ParseRecording guarantees. The axis begins at 0 even if the
  // first row comes later, and earlier only if that row's time is negative.
  const double start = std::min(0.0, samples.front().seconds);
  const double end = samples.back().seconds;
  auto* time = NewAxis("Time (s)", start, end);
  chart->addAxis(time, Qt::AlignBottom);
  const std::vector<SpeedBand> bands = Bands(results);
  // A target in any other unit has no place on the speed axis and is left out.
  const std::optional<HeldTarget> speedTarget =
      results && results->target && results->target->unit == "mph" ? results->target : std::nullopt;
  auto [speedLow, speedHigh] = YRange(speed);
  // Bands and target may lie above the highest recorded speed, so they raise the axis before it is
  // made.
  for (const SpeedBand& b : bands) speedHigh = std::max(speedHigh, b.high);
  if (speedTarget) speedHigh = std::max(speedHigh, speedTarget->value);
  auto* speedAxis = NewAxis("Speed (mph)", speedLow, speedHigh);
  chart->addAxis(speedAxis, Qt::AlignLeft);
  const auto [powerLow, powerHigh] = YRange(power);
  auto* powerAxis = NewAxis("Power at the rolls (hp)", powerLow, powerHigh);
  chart->addAxis(powerAxis, Qt::AlignRight);
  // Comes after both axes have been rounded, because applyNiceNumbers would move their ends apart
  // again.
  ShareZero(*speedAxis, *powerAxis);
  // Bands are added before the lines so that the lines are drawn over them.
  for (const SpeedBand& b : bands) Attach(*chart, Band(b.name, b.low, b.high, start, end, kBandColour), time, speedAxis);
  if (speedTarget) {
    Attach(*chart,
           Line(QString("Target %1 mph").arg(speedTarget->value, 0, 'f', 1), kTargetColour,
                {{start, speedTarget->value}, {end, speedTarget->value}}),
           time, speedAxis);
  }
  Attach(*chart, Line("Speed (mph)", kSpeedColour, speed), time, speedAxis);
  Attach(*chart, Line("Power (hp)", kPowerColour, power), time, powerAxis);
  return chart;
}

std::unique_ptr<QChart> Losses(const LossResults& losses) {
  char title[128];
  // snprintf cuts a title that is too long instead of writing past the buffer.
  std::snprintf(title, sizeof title, "Parasitic losses: %.2f hp at 15 mph, %.2f hp at 25 mph", losses.hp15,
                losses.hp25);
  auto chart = NewChart(title);
  std::vector<QPointF> curve, windows;
  for (const LossPoint& p : losses.curve) curve.emplace_back(p.speedMph, p.lossHp);
  for (const LossPoint& p : losses.windows) windows.emplace_back(p.speedMph, p.lossHp);
  // The axes are sized from both sets, so a measured window away from the fitted curve still fits.
  std::vector<QPointF> all = curve;
  all.insert(all.end(), windows.begin(), windows.end());
  double fastest = 0;
  for (const QPointF& p : all) fastest = std::max(fastest, p.x());
  auto* speed = NewAxis("Speed (mph)", 0, fastest);
  chart->addAxis(speed, Qt::AlignBottom);
  const auto [low, high] = YRange(all);
  auto* loss = NewAxis("Loss power (hp)", low, high);
  chart->addAxis(loss, Qt::AlignLeft);
  Attach(*chart, Line("Fitted loss curve", kLossCurveColour, curve), speed, loss);
  auto* measured = new QScatterSeries;
  measured->setName("Measured windows");
  measured->setMarkerSize(10);
  measured->setColor(QColor(kLossWindowsColour));
  measured->setBorderColor(QColor(kLossWindowsColour));
  for (const QPointF& p : windows) measured->append(p);
  Attach(*chart, measured, speed, loss);
  return chart;
}

// Compares one window's recorded fall with the calculated one, both timed from the top speed.
std::unique_ptr<QChart> Coast(const std::vector<ReadingSample>& samples, const CoastWindow& w) {
  char title[160];
  std::snprintf(title, sizeof title,
                "Coastdown %s window %.0f-%.0f mph at %.1f hp: calculated %.2f s, actual %.2f s (%+.1f %%)",
                w.name.c_str(), w.topMph, w.bottomMph, w.hp, w.calculatedSeconds, w.actualSeconds, w.percent);
  auto chart = NewChart(title);
  const std::vector<QPointF> recorded = RecordedCoast(samples, w);
  const std::vector<QPointF> calculated = CalculatedCoast(w, kCalculatedCoastSteps);
  // The calculated time sets the least width. Recorded points widen it, to the left too if some
  // lie before the moment of top speed.
  double first = 0, last = w.calculatedSeconds;
  for (const QPointF& p : recorded) first = std::min(first, p.x()), last = std::max(last, p.x());
  auto* time = NewAxis("Time from the top speed (s)", first, last);
  chart->addAxis(time, Qt::AlignBottom);
  // The speed axis spans the window, so that the two coasts can be told apart.
  double slowest = w.bottomMph, fastest = w.topMph;
  for (const QPointF& p : recorded) slowest = std::min(slowest, p.y()), fastest = std::max(fastest, p.y());
  // A tenth of the span is left free at each end: a fall from 30 to 20 mph gives 19 to 31 before
  // rounding. The lower end stops at 0.
  const double margin = (fastest - slowest) / 10;
  auto* speed = NewAxis("Speed (mph)", std::max(0.0, slowest - margin), fastest + margin);
  chart->addAxis(speed, Qt::AlignLeft);
  // With no recorded points the series is still added, so that the legend says why its line is
  // missing.
  const QString recordedName = recorded.empty() ? "Recorded coast (not in the recording)" : "Recorded coast";
  Attach(*chart, Line(recordedName, kRecordedCoastColour, recorded), time, speed);
  Attach(*chart, Line("Calculated coast", kCalculatedCoastColour, calculated), time, speed);
  return chart;
}

}  // namespace

std::vector<std::unique_ptr<QChart>> RunCharts(const std::vector<ReadingSample>& samples,
                                               const std::optional<RunResults>& results, const std::string& title) {
  // The order here is the order of the charts down the image: losses or the first coast window
  // come straight after speed and power.
  std::vector<std::unique_ptr<QChart>> charts;
  charts.push_back(SpeedAndPower(samples, results, title));
  if (results && results->losses) charts.push_back(Losses(*results->losses));
  if (results) {
    for (const CoastWindow& w : results->coastWindows) charts.push_back(Coast(samples, w));
  }
  return charts;
}

}  // namespace quorlex::client
