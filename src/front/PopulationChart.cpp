// The population chart on Qt Charts: three line series over one pair of axes.
#include "front/PopulationChart.h"

#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

PopulationChart::PopulationChart(QWidget* parent)
    : QChartView(parent),
      female_series(new QLineSeries),
      male_series(new QLineSeries),
      total_series(new QLineSeries),
      cycle_axis(new QValueAxis),
      count_axis(new QValueAxis) {
  female_series->setName(tr("Females"));
  male_series->setName(tr("Males"));
  total_series->setName(tr("Total"));
  QChart* c = new QChart;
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
  setChart(c);
  setRenderHint(QPainter::Antialiasing);
  setMinimumHeight(180);
  restart();
}

void PopulationChart::restart() {
  for (QLineSeries* s : {female_series, male_series, total_series}) s->clear();
  interval = FIRST_INTERVAL;
  next_sample = 0;
  largest = 0;
  cycle_axis->setRange(0, static_cast<double>(FIRST_INTERVAL));
  count_axis->setRange(0, 10);
}

void PopulationChart::sample(uint64_t cycle, uint32_t females, uint32_t males) {
  if (cycle < next_sample) return;
  next_sample = cycle + interval;
  const double x = static_cast<double>(cycle);
  female_series->append(x, females);
  male_series->append(x, males);
  total_series->append(x, static_cast<double>(females) + males);
  if (female_series->count() > MAXIMUM_POINTS) thin();
  if (females + males > largest) largest = females + males;
  cycle_axis->setRange(0, x > 0 ? x : static_cast<double>(FIRST_INTERVAL));
  count_axis->setRange(0, largest < 10 ? 10 : largest + largest / 10);
}

// Keeps every other point and doubles the interval, so the series cover the whole
// run with at most MAXIMUM_POINTS points each.
void PopulationChart::thin() {
  for (QLineSeries* s : {female_series, male_series, total_series}) {
    const QList<QPointF> points = s->points();
    QList<QPointF> kept;
    kept.reserve(points.size() / 2 + 1);
    for (qsizetype i = 0; i < points.size(); i += 2) kept.append(points[i]);
    s->replace(kept);
  }
  interval *= 2;
}
