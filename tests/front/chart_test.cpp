// The population chart's own tools: the CSV of its samples, the PNG of the chart as
// drawn, the values under the pointer and the time window.
#include "front_fixture.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "front/PopulationChart.h"

class ChartTest : public QObject {
  Q_OBJECT

  // Samples every ten cycles at first: (cycle, females, males) by hand.
  static void fill(PopulationChart* chart) {
    chart->restart();
    const struct {
      uint64_t cycle;
      uint32_t females, males;
    } samples[] = {{0, 20, 17}, {10, 21, 17}, {20, 21, 16}, {25, 30, 30}, {30, 22, 15}};
    for (const auto& s : samples) chart->sample(s.cycle, s.females, s.males);  // 25 comes too early: dropped
    chart->flush();
  }

 private slots:
  void initTestCase() { front_test_settings(); }

  void csvHoldsEverySampleInCycleOrder() {
    PopulationChart chart;
    fill(&chart);
    QCOMPARE(chart.csv(), QByteArray("cycle,females,males,total\n"
                                     "0,20,17,37\n"
                                     "10,21,17,38\n"
                                     "20,21,16,37\n"
                                     "30,22,15,37\n"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("population.csv"));
    QCOMPARE(chart.saveCsv(path), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), chart.csv());
    QVERIFY(!chart.saveCsv(dir.filePath(QStringLiteral("no/such/folder/p.csv"))).isEmpty());
  }

  void pngIsTheChartAsDrawn() {
    PopulationChart chart;
    chart.resize(480, 240);
    fill(&chart);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("population.png"));
    QCOMPARE(chart.savePng(path), QString());
    const QImage image(path);
    QCOMPARE(image.size(), chart.grab().size());
    QSet<QRgb> colours;  // drawn: axes, labels and three lines, not a blank picture
    for (int y = 0; y < image.height(); y += 3) {
      for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    }
    QVERIFY(colours.size() > 4);
  }

  // The pointer's sample is the nearest one; halfway it is the earlier.
  void theValuesUnderThePointerAreTheNearestSamples() {
    PopulationChart chart;
    QCOMPARE(chart.valueAt(5), QString());
    fill(&chart);
    const struct {
      double x;
      const char* said;
    } cases[] = {{-4, "cycle 0: 20 females, 17 males, 37 apes"},  {4, "cycle 0: 20 females, 17 males, 37 apes"},
                 {5, "cycle 0: 20 females, 17 males, 37 apes"},   {6, "cycle 10: 21 females, 17 males, 38 apes"},
                 {24, "cycle 20: 21 females, 16 males, 37 apes"}, {1000, "cycle 30: 22 females, 15 males, 37 apes"}};
    for (const auto& c : cases) QCOMPARE(chart.valueAt(c.x), QString::fromLatin1(c.said));
  }

  // A window of the last N cycles shows [last - N, last]; the whole run from 0.
  void theTimeWindowShowsTheLastCycles() {
    PopulationChart chart;
    chart.restart();
    for (uint64_t cycle = 0; cycle <= 5000; cycle += 10) chart.sample(cycle, 3, 4);
    chart.flush();
    auto* axis = qobject_cast<QValueAxis*>(chart.chart()->axes(Qt::Horizontal).first());
    QCOMPARE(axis->min(), 0.0);
    QVERIFY(axis->max() >= 5000.0);
    chart.setWindow(1000);
    QCOMPARE(axis->min(), double(chart.lastCycle() - 1000));
    QCOMPARE(axis->max(), double(chart.lastCycle()));
    chart.setWindow(100000);  // longer than the run: the whole run
    QCOMPARE(axis->min(), 0.0);
    chart.setWindow(0);
    QCOMPARE(axis->min(), 0.0);
    // The dock's choice sets it.
    PopulationPane pane(&chart);
    auto* choice = pane.findChild<QComboBox*>(QStringLiteral("chartWindow"));
    QVERIFY(choice != nullptr);
    choice->setCurrentIndex(1);
    QCOMPARE(chart.window(), uint64_t(1000));
    chart.setParent(nullptr);  // the chart outlives the pane here
  }

  // The window's export commands write the files the chooser names.
  void theFileMenuExportsTheChart() {
    auto window = front_test_window();
    QTemporaryDir dir;
    QString answer = dir.filePath(QStringLiteral("p.csv"));
    window->files()->chooseSave = [&](const QString&, const QString&, const QString&) { return answer; };
    for (int k = 0; k < 20; k++) window->tick();
    window->action(QStringLiteral("exportChartCsv"))->trigger();
    QFile csv(answer);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QCOMPARE(lines[0], QByteArray("cycle,females,males,total"));
    QCOMPARE(lines[1].split(',')[0], QByteArray("0"));
    QCOMPARE(lines[3].split(',')[0], QByteArray("20"));  // a sample every ten cycles
    answer = dir.filePath(QStringLiteral("p.png"));
    window->action(QStringLiteral("exportChartPng"))->trigger();
    QVERIFY(!QImage(answer).isNull());
    QVERIFY(window->latestMessage().startsWith(QStringLiteral("Exported the population chart to p.png")));
  }
};

QTEST_MAIN(ChartTest)
#include "chart_test.moc"
