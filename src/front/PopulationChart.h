// The population chart: females, males and total over the cycles of the running
// world, sampled while it runs and restarted at every new world. Samples collect in
// plain lists and reach the chart's series a few times a second (flush), since
// redrawing the chart on every sample would cost more than the simulation. The lists
// thin themselves so a long run keeps a bounded number of points. The chart shows the
// whole run or its last cycles (a time window), tells the values under the pointer,
// and exports its samples as CSV and itself as PNG.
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
  // Keeps the points up to `cycle` and forgets the later ones, so that a world taken
  // back to that cycle (a checkpoint of this run) goes on from its own history.
  void rewind(uint64_t cycle);
  // The cycle of the first and the last sample (0 with none).
  uint64_t firstCycle() const;
  uint64_t lastCycle() const;

  // The cycles shown: the whole run (0) or the last `cycles` of it.
  void setWindow(uint64_t cycles);
  uint64_t window() const { return shown_window; }
  // The sample nearest to cycle `x`, as the pointer's tooltip gives it: "cycle C: F
  // females, M males, T apes"; empty with no samples.
  QString valueAt(double x) const;
  // The samples as CSV: a header line "cycle,females,males,total", then one line a
  // sample in cycle order.
  QByteArray csv() const;
  // Writes the CSV, or the chart as drawn as a PNG picture, replacing the file whole
  // or not at all. An empty string when written, else the reason.
  QString saveCsv(const QString& path) const;
  QString savePng(const QString& path);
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
  uint64_t shown_window = 0;
};

// The chart's dock: a row with the time window's choice and the two exports over the
// chart. The exports ask the window's file commands, which choose the file.
class PopulationPane : public QWidget {
  Q_OBJECT

 public:
  PopulationPane(PopulationChart* chart, QWidget* parent = nullptr);

 signals:
  void exportCsv();
  void exportPng();
};
