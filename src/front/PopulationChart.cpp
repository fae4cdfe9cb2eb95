// The population chart on Qt Charts: three line series over one pair of axes.
#include "front/PopulationChart.h"

#include <cmath>

#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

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
  for (QLineSeries* s : {female_series, male_series, total_series}) {
    s->attachAxis(cycle_axis);
    s->attachAxis(count_axis);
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
  next_sample = 0;
  largest = 0;
  dirty = true;
  flush();
}

void PopulationChart::sample(uint64_t cycle, uint32_t females, uint32_t males) {
  if (cycle < next_sample) return;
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
  front_round_axis(count_axis, largest < 4 ? 4 : largest + largest / 10, 4);
}

// Keeps every other point and doubles the interval, so the series cover the whole
// run with at most MAXIMUM_POINTS points each.
void PopulationChart::thin() {
  for (QList<QPointF>* points : {&female_points, &male_points, &total_points}) {
    qsizetype kept = 0;
    for (qsizetype i = 0; i < points->size(); i += 2) (*points)[kept++] = (*points)[i];
    points->resize(kept);
  }
  interval *= 2;
}
