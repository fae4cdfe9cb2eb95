// The population chart: females, males and total over the cycles of the running
// world, sampled while it runs and restarted at every new world. Samples collect in
// plain lists and reach the chart's series a few times a second (flush), since
// redrawing the chart on every sample would cost more than the simulation. The lists
// thin themselves so a long run keeps a bounded number of points.
#pragma once
#include <QList>
#include <QPointF>
#include <QtCharts/QChartView>
#include <cstdint>

class QLineSeries;
class QValueAxis;

class PopulationChart : public QChartView {
  Q_OBJECT

 public:
  static constexpr int MAXIMUM_POINTS = 1200;
  static constexpr uint64_t FIRST_INTERVAL = 10;  // cycles between samples at first

  explicit PopulationChart(QWidget* parent = nullptr);

  // Forgets every point; the next sample starts the new world's series.
  void restart();
  // Takes a sample at `cycle` (cycles since the world started) if one is due.
  void sample(uint64_t cycle, uint32_t females, uint32_t males);
  // Hands the samples taken since the last flush to the series and fits the axes.
  void flush();

  QLineSeries* females() const { return female_series; }
  QLineSeries* males() const { return male_series; }
  QLineSeries* total() const { return total_series; }

 private:
  void thin();

  QLineSeries* female_series;
  QLineSeries* male_series;
  QLineSeries* total_series;
  QValueAxis* cycle_axis;
  QValueAxis* count_axis;
  QList<QPointF> female_points;
  QList<QPointF> male_points;
  QList<QPointF> total_points;
  bool dirty = false;
  uint64_t interval = FIRST_INTERVAL;
  uint64_t next_sample = 0;
  uint32_t largest = 0;
};
