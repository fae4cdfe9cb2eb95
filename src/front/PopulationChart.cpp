// The population chart on Qt Charts: three line series over one pair of axes, the time
// window, the values under the pointer and the exports.
#include "front/PopulationChart.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

// Collects samples in three point lists and draws them later: sample appends, thin halves the
// lists when they grow too long, and flush copies them into the line series and fits the axes. The
// lists are changed together, so one index means the same cycle in all three, and total_points can
// answer for the others. Changes to the points or the window set `dirty`, without which flush does
// nothing. The constructor ends in restart, which draws the empty chart.
PopulationChart::PopulationChart(QWidget* parent)
    : QChartView(new QChart, parent),  // owned by the view
      female_series(new QLineSeries),
      male_series(new QLineSeries),
      total_series(new QLineSeries),
      cycle_axis(new QValueAxis),
      count_axis(new QValueAxis) {
  female_series->setName(tr("Females"));
  male_series->setName(tr("Males"));
  total_series->setName(tr("Total"));
  QChart* c = chart();
  c->addSeries(female_series);
  c->addSeries(male_series);
  c->addSeries(total_series);
  cycle_axis->setTitleText(tr("Cycles"));
  cycle_axis->setLabelFormat("%d");
  count_axis->setTitleText(tr("Apes"));
  count_axis->setLabelFormat("%d");
  c->addAxis(cycle_axis, Qt::AlignBottom);
  c->addAxis(count_axis, Qt::AlignLeft);
  // A series can be attached only to an axis its chart already has, so both are added to the chart
  // first.
  for (QLineSeries* s : {female_series, male_series, total_series}) {
    s->attachAxis(cycle_axis);
    s->attachAxis(count_axis);
  }
  // The values under the pointer, for whichever line it is over.
  for (QLineSeries* s : {female_series, male_series, total_series}) {
    s->setPointsVisible(false);
    connect(s, &QLineSeries::hovered, this, [this](const QPointF& point, bool state) {
      if (state) {
        // Only the cycle under the pointer is used, so hovering any of the lines tells all three
        // counts of the nearest sample.
        QToolTip::showText(QCursor::pos(), valueAt(point.x()), this);
      } else {
        QToolTip::hideText();
      }
    });
  }
  c->legend()->setAlignment(Qt::AlignRight);
  c->setMargins(QMargins(4, 4, 4, 4));
  setRenderHint(QPainter::Antialiasing);
  setMinimumHeight(180);
  restart();
}

void PopulationChart::restart() {
  female_points.clear();
  male_points.clear();
  total_points.clear();
  interval = FIRST_INTERVAL;
  // With 0 here the next sample is due at whatever cycle it comes. The chosen time window is kept
  // across worlds.
  next_sample = 0;
  largest = 0;
  dirty = true;
  flush();
}

void PopulationChart::rewind(uint64_t cycle) {
  for (QList<QPointF>* points : {&female_points, &male_points, &total_points}) {
    while (!points->isEmpty() && points->last().x() > static_cast<double>(cycle)) points->removeLast();
  }
  // The peak may have been among the points dropped, so it is found again from those left.
  largest = 0;
  for (const QPointF& p : total_points) largest = std::max(largest, static_cast<uint32_t>(p.y()));
  // Sampling goes on one interval after the last point kept, but not before `cycle`. With points
  // at 0, 10, 20 and 30 and an interval of 10, going back to 25 keeps 20 and makes 30 the next;
  // going to 55 would make it 55. An interval already doubled by thinning stays doubled.
  next_sample = total_points.isEmpty() ? cycle : static_cast<uint64_t>(total_points.last().x()) + interval;
  if (next_sample < cycle) next_sample = cycle;
  dirty = true;
}

uint64_t PopulationChart::firstCycle() const {
  return total_points.isEmpty() ? 0 : static_cast<uint64_t>(total_points.first().x());
}

uint64_t PopulationChart::lastCycle() const {
  return total_points.isEmpty() ? 0 : static_cast<uint64_t>(total_points.last().x());
}

void PopulationChart::setWindow(uint64_t cycles) {
  shown_window = cycles;
  dirty = true;
  // Drawn at once, so the choice shows even if no further sample comes.
  flush();
}

QString PopulationChart::valueAt(double x) const {
  if (total_points.isEmpty()) return QString();
  const auto after = std::lower_bound(total_points.begin(), total_points.end(), x,
                                      [](const QPointF& p, double at) { return p.x() < at; });
  qsizetype k = after - total_points.begin();
  // k is the first sample at or past x, and steps back when the one before is as near or nearer.
  // With samples at 0, 10 and 20, x = 15 gives 10 and x = 16 gives 20. Past the last sample k
  // equals the size, which is tested first so that nothing is read beyond the end.
  if (k == total_points.size() || (k > 0 && x - total_points[k - 1].x() <= total_points[k].x() - x)) k--;
  return tr("cycle %1: %2 females, %3 males, %4 apes")
      .arg(static_cast<qulonglong>(total_points[k].x()))
      .arg(female_points[k].y())
      .arg(male_points[k].y())
      .arg(total_points[k].y());
}

QByteArray PopulationChart::csv() const {
  QByteArray out = "cycle,females,males,total\n";
  for (qsizetype k = 0; k < total_points.size(); k++) {
    // Cast to whole numbers because QByteArray::number writes a double with six significant
    // digits, turning 1234567 into 1.23457e+06. The rows are the samples left after thinning,
    // whatever window is shown.
    out += QByteArray::number(static_cast<qulonglong>(total_points[k].x())) + ',' +
           QByteArray::number(static_cast<qulonglong>(female_points[k].y())) + ',' +
           QByteArray::number(static_cast<qulonglong>(male_points[k].y())) + ',' +
           QByteArray::number(static_cast<qulonglong>(total_points[k].y())) + '\n';
  }
  return out;
}

QString PopulationChart::saveCsv(const QString& path) const {
  QSaveFile file(path);
  const QByteArray bytes = csv();
  // QSaveFile replaces the target only in commit, so a failure at an earlier step leaves an
  // existing file as it was.
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return QString();
  return file.errorString();
}

QString PopulationChart::savePng(const QString& path) {
  // Brings the series up to date, so the picture holds samples still waiting for a flush.
  flush();
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && grab().save(&file, "PNG") && file.commit()) return QString();
  return file.errorString().isEmpty() ? tr("the picture could not be encoded") : file.errorString();
}

void PopulationChart::sample(uint64_t cycle, uint32_t females, uint32_t males) {
  if (cycle < next_sample) return;
  // Counted from the cycle taken, not the one due, so a late call causes no burst: with an
  // interval of 10 and calls every 4 cycles, samples fall at 0, 12 and 24.
  next_sample = cycle + interval;
  const double x = static_cast<double>(cycle);
  female_points.append(QPointF(x, females));
  male_points.append(QPointF(x, males));
  total_points.append(QPointF(x, static_cast<double>(females) + males));
  if (females + males > largest) largest = females + males;
  if (female_points.size() > MAXIMUM_POINTS) thin();
  dirty = true;
}

// Ticks at round numbers: a step of 1, 2 or 5 times a power of ten, the smallest that
// gives at most `most` steps up to `top`, and the axis ending on the step at or above
// `top`. Few ticks keep their labels readable in a short chart.
static void front_round_axis(QValueAxis* axis, double top, int most) {
  double step = 1;
  // Starting at 1 keeps the steps whole, as the "%d" labels need. For a top of 12000 and at most 5
  // steps, 1000 gives 12 and 2000 gives 6, so 5000 is chosen and the axis ends at 15000.
  for (double power = 1;; power *= 10) {
    double chosen = 0;
    for (const double m : {1.0, 2.0, 5.0}) {
      if (top / (m * power) <= most) {
        chosen = m * power;
        break;
      }
    }
    if (chosen > 0) {
      step = chosen;
      break;
    }
  }
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(0);
  axis->setTickInterval(step);
  axis->setRange(0, std::ceil(top / step) * step);
}

void PopulationChart::flush() {
  if (!dirty) return;
  dirty = false;
  female_series->replace(female_points);
  male_series->replace(male_points);
  total_series->replace(total_points);
  const double last = total_points.isEmpty() ? 0 : total_points.last().x();
  front_round_axis(cycle_axis, last > 0 ? last : static_cast<double>(FIRST_INTERVAL), 5);
  // A tenth of headroom is added: a peak of 151 gives 166, hence steps of 50 and an axis up to
  // 200. The peak is that of the whole run, even when a window is shown.
  front_round_axis(count_axis, largest < 4 ? 4 : largest + largest / 10, 4);
  // A time window shows its last cycles only, ending at the last sample.
  if (shown_window > 0 && last > static_cast<double>(shown_window)) {
    // A window rarely starts on a round number, so six fixed ticks divide it evenly: 1000 cycles
    // ending at 12340 run from 11340 in steps of 200.
    cycle_axis->setTickType(QValueAxis::TicksFixed);
    cycle_axis->setTickCount(6);
    cycle_axis->setRange(last - static_cast<double>(shown_window), last);
  }
}

// Keeps every other point and doubles the interval, so the series cover the whole
// run with at most MAXIMUM_POINTS points each.
void PopulationChart::thin() {
  for (QList<QPointF>* points : {&female_points, &male_points, &total_points}) {
    qsizetype kept = 0;
    // Safe in place, since `kept` never passes i. From 1201 points the even places leave 601, the
    // first and the last among them.
    for (qsizetype i = 0; i < points->size(); i += 2) (*points)[kept++] = (*points)[i];
    points->resize(kept);
  }
  // sample set next_sample before thinning, so the next point still comes at the old spacing and
  // the doubled one starts after it.
  interval *= 2;
}

PopulationPane::PopulationPane(PopulationChart* chart, QWidget* parent) : QWidget(parent) {
  auto* window = new QComboBox(this);
  window->setObjectName("chartWindow");
  const struct {
    const char* text;
    uint64_t cycles;
  } windows[] = {{"the whole run", 0},
                 {"the last 1,000 cycles", 1000},
                 {"the last 10,000 cycles", 10000},
                 {"the last 100,000 cycles", 100000}};
  for (const auto& w : windows) window->addItem(tr(w.text), QVariant::fromValue<qulonglong>(w.cycles));
  auto* csv = new QPushButton(tr("Export CSV..."), this);
  auto* png = new QPushButton(tr("Export PNG..."), this);
  csv->setObjectName("chartCsv");
  png->setObjectName("chartPng");
  csv->setToolTip(tr("The samples of the chart as a table: cycle, females, males, total"));
  png->setToolTip(tr("The chart as it is drawn now"));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(4, 2, 4, 0);
  row->addWidget(new QLabel(tr("Show"), this));
  row->addWidget(window);
  row->addStretch(1);
  row->addWidget(csv);
  row->addWidget(png);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(row);
  layout->addWidget(chart, 1);
  // Connected after the items are added, because adding the first one changes the current index
  // and would call setWindow.
  connect(window, &QComboBox::currentIndexChanged, this,
          [chart, window](int) { chart->setWindow(window->currentData().toULongLong()); });
  connect(csv, &QPushButton::clicked, this, &PopulationPane::exportCsv);
  connect(png, &QPushButton::clicked, this, &PopulationPane::exportPng);
}
