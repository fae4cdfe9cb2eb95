// The file commands end to end on real files, with the dialogs bypassed: Save As and
// Open round trips, checkpoints, XML, scripts, failures with their reasons, several
// files at once, Export Views, dropped files and the recent files menu.
#include "front_fixture.h"

#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <QtCharts/QLineSeries>

#include "front/MessageLog.h"
#include "front/PopulationChart.h"
#include "front/ZelvoView.h"
#include "front/front_file.h"
#include "util/io.h"

class FilesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ZelvoWindow> window;
  std::unique_ptr<QTemporaryDir> dir;
  QStringList chosen;  // what the open dialog answers
  QString saved_as;    // what the save dialog answers

  QString path(const char* name) const { return dir->filePath(QString::fromLatin1(name)); }
  QString status() const { return window->latestMessage(); }

  static void writeFile(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static QByteArray readFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  world* simulation() const { return window->simulation(); }
  // The file of the running world in a format, as the writer gives it.
  QByteArray worldFile(control_format format) const {
    int32_t length = 0;
    uint8_t* block = control_write(simulation(), format, &length);
    const QByteArray bytes(reinterpret_cast<const char*>(block), block ? length : 0);
    control_release(block);
    return bytes;
  }
  QByteArray nativeFile() const { return worldFile(control_format::native); }
  int32_t mapHash() const { return io_hash(land_map(simulation()->sim.land), 65536); }
  control_summary summary() const { return control_summarise(simulation()); }

  // Saves the running world under `name` through the menu command.
  void saveWorld(const char* name) {
    saved_as = path(name);
    window->menuFileSaveAs();
  }

 private slots:
  void initTestCase() { front_test_settings(); }
  void init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    window = front_test_window();
    QSettings().remove(QStringLiteral("recentFiles"));
    chosen.clear();
    saved_as.clear();
    window->chooseOpen = [this](const QString&, const QString&) { return chosen; };
    window->chooseSave = [this](const QString&, const QString&, const QString&) { return saved_as; };
  }
  void cleanup() { window.reset(); }

  void saveAsThenOpenRestoresTheWorld() {
    for (int k = 0; k < 2; k++) window->tick();
    const QByteArray expected = nativeFile();
    const uint16_t genetics[2] = {summary().genetics[0], summary().genetics[1]};
    const uint32_t beings = control_population(simulation());
    const uint16_t x = simulation()->sim.beings[1].x;
    const int32_t map = mapHash();
    saveWorld("world.txt");
    QCOMPARE(readFile(path("world.txt")), expected);
    QVERIFY2(status().contains(QStringLiteral("Saved")), qPrintable(status()));

    window->menuFileNew();
    QVERIFY(summary().genetics[0] != genetics[0] || summary().genetics[1] != genetics[1]);
    window->tick();
    chosen = {path("world.txt")};
    window->menuFileOpen();
    QCOMPARE(summary().genetics[0], genetics[0]);
    QCOMPARE(summary().genetics[1], genetics[1]);
    QCOMPARE(control_population(simulation()), beings);
    QCOMPARE(simulation()->sim.beings[1].x, x);
    QCOMPARE(mapHash(), map);  // the island was rebuilt around the loaded seeds
    QCOMPARE(window->worldCycles(), uint64_t(0));
    QCOMPARE(window->chart()->total()->count(), 1);  // the chart starts again
    QCOMPARE(nativeFile(), expected);
    QVERIFY(window->recentFiles().contains(QStringLiteral("s:") + QFileInfo(path("world.txt")).absoluteFilePath()));
  }

  void saveReplacesALongerFileWhole() {
    writeFile(path("long.txt"), QByteArray(200000, 'x'));
    saveWorld("long.txt");
    QCOMPARE(readFile(path("long.txt")), nativeFile());
  }

  void saveAsXMLWritesTheDocument() {
    saved_as = path("world.xml");
    window->menuFileSaveAsXML();
    const QByteArray xml = readFile(path("world.xml"));
    QVERIFY2(xml.startsWith("<?xml"), xml.left(40).constData());
    QCOMPARE(xml, worldFile(control_format::xml));
  }

  void aSaveThatCannotBeWrittenBeepsAndSaysWhy() {
    saved_as = dir->filePath(QStringLiteral("missing/folder/world.txt"));
    window->menuFileSaveAs();
    QVERIFY2(status().startsWith(QStringLiteral("Cannot write world.txt")), qPrintable(status()));
    QVERIFY(!QFile::exists(saved_as));
  }

  void cancelledDialogsDoNothing() {
    const QByteArray before = nativeFile();
    window->menuFileOpen();
    window->menuFileOpenScript();
    window->menuFileSaveAs();
    window->menuFileSaveAsXML();
    window->menuFileExportViews();
    QCOMPARE(nativeFile(), before);
    QVERIFY(status().isEmpty());
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 0);
  }

  void refusedFilesChangeNothingAndSayWhy() {
    writeFile(path("broken.txt"), "sim{sig=23105;ver=0;};lnd{tim=12;dat=3");
    writeFile(path("empty.txt"), QByteArray());
    const struct {
      QString file;
      QString reason;
    } cases[] = {{path("broken.txt"), QStringLiteral("broken.txt: ")},
                 {path("empty.txt"), QStringLiteral("empty.txt is empty")},
                 {path("absent.txt"), QStringLiteral("Cannot open absent.txt")}};
    const QByteArray before = nativeFile();
    const int32_t map = mapHash();
    for (const auto& c : cases) {
      window->statusBar()->clearMessage();
      chosen = {c.file};
      window->menuFileOpen();
      QVERIFY2(status().startsWith(c.reason), qPrintable(status()));
      QVERIFY2(status().size() > c.reason.size() || c.reason.endsWith(QStringLiteral("empty")),
               qPrintable(status()));
      QCOMPARE(nativeFile(), before);
      QCOMPARE(mapHash(), map);
    }
    QVERIFY(window->recentFiles().isEmpty());
  }

  void severalFilesRestartAfterEachGoodOne() {
    saveWorld("a.txt");
    const QByteArray a = nativeFile();
    const int32_t map_a = mapHash();
    window->menuFileNew();
    saveWorld("b.txt");
    const QByteArray b = nativeFile();
    writeFile(path("bad.txt"), "not a simulation");
    window->menuFileNew();

    chosen = {path("a.txt"), path("bad.txt")};
    window->menuFileOpen();
    QCOMPARE(nativeFile(), a);  // the good file holds, with its own island
    QCOMPARE(mapHash(), map_a);
    QVERIFY(status().startsWith(QStringLiteral("bad.txt")));

    chosen = {path("b.txt"), path("bad.txt"), path("a.txt")};
    window->menuFileOpen();
    QCOMPARE(nativeFile(), a);
    QCOMPARE(mapHash(), map_a);

    // The command itself, without the window: the result is the last file's.
    QString failure;
    QCOMPARE(int(prim_menuFileOpen(simulation(), {path("a.txt"), path("b.txt")}, &failure)), 1);
    QCOMPARE(nativeFile(), b);
    QVERIFY(failure.isEmpty());
    QCOMPARE(int(prim_menuFileOpen(simulation(), {path("b.txt"), path("bad.txt")}, &failure)), 0);
    QCOMPARE(nativeFile(), b);
    QVERIFY(failure.startsWith(QStringLiteral("bad.txt")));
  }

  void scriptsLoadOrSayWhy() {
    writeFile(path("walk.txt"), "/* turn a little */ function(being){ facing = facing + 1; }");
    chosen = {path("walk.txt")};
    window->menuFileOpenScript();
    QVERIFY(control_script_loaded(simulation()));
    QVERIFY2(status().contains(QStringLiteral("walk.txt")), qPrintable(status()));
    QVERIFY(window->recentFiles().contains(QStringLiteral("c:") + QFileInfo(path("walk.txt")).absoluteFilePath()));

    writeFile(path("bad.txt"), "function(being){ facing = 65536; }");
    chosen = {path("bad.txt")};
    window->menuFileOpenScript();
    QVERIFY(!control_script_loaded(simulation()));  // the previous script is no longer in force
    QVERIFY2(status().startsWith(QStringLiteral("bad.txt: ")), qPrintable(status()));
  }

  // A script that fails while it runs is reported with the world's reason, and the
  // status bar stops naming it; Stop Script drops a running one.
  void scriptsStoppedOrDroppedAreReported() {
    writeFile(path("walk.txt"), "function(being){ facing = facing + 1; }");
    window->openScripts({path("walk.txt")});
    QCOMPARE(window->scriptName(), QStringLiteral("walk.txt"));
    QVERIFY(window->action("stopScript")->isEnabled());
    window->menuControlStopScript();
    QVERIFY(!control_script_loaded(simulation()));
    QVERIFY(window->scriptName().isEmpty());
    QVERIFY(!window->action("stopScript")->isEnabled());
    QCOMPARE(status(), QStringLiteral("Script walk.txt stopped"));
    const uint32_t before = front_minutes(simulation());
    window->tick();  // the built-in behaviour again: the tick runs and reports nothing new
    QCOMPARE(front_minutes(simulation()), before + 1);
    QCOMPARE(status(), QStringLiteral("Script walk.txt stopped"));

    writeFile(path("fails.txt"), "function(being){ x1=2; }");  // compiles, fails when run
    window->openScripts({path("fails.txt")});
    simulation()->sim.land->time = 480;  // 8:00, when the apes are awake and the script runs
    QVERIFY(control_script_loaded(simulation()));
    window->tick();
    QVERIFY(!control_script_loaded(simulation()));
    QVERIFY(window->scriptName().isEmpty());
    QVERIFY2(status().startsWith(QStringLiteral("Script fails.txt stopped while running: ")), qPrintable(status()));
    QVERIFY2(status().contains(QStringLiteral("Input variable without equals")), qPrintable(status()));
    QVERIFY(window->messageLog()->entries().last().failure);
  }

  // Save writes the file last opened or saved; with none it asks, as Save As does.
  void saveWritesTheCurrentFile() {
    QVERIFY(window->currentFile().isEmpty());
    saved_as = path("first.txt");
    window->menuFileSave();
    QCOMPARE(window->currentFile(), path("first.txt"));
    QVERIFY(window->windowTitle().startsWith(QStringLiteral("first.txt")));
    for (int k = 0; k < 5; k++) window->tick();
    saved_as = path("not-asked.txt");
    window->menuFileSave();
    QVERIFY(!QFile::exists(path("not-asked.txt")));
    QCOMPARE(readFile(path("first.txt")), nativeFile());

    saveWorld("second.txt");
    window->menuFileNew();
    QVERIFY(window->currentFile().isEmpty());
    QCOMPARE(window->windowTitle(), QStringLiteral("Zelvo"));
    window->openSimulations({path("second.txt")});
    QCOMPARE(window->currentFile(), path("second.txt"));
    window->tick();
    window->menuFileSave();
    QCOMPARE(readFile(path("second.txt")), nativeFile());
  }

  // A file cut after the first field of its fourth being record loads three beings (as the reader
  // defines) and says so; a whole file says only that it opened.
  void aPartlyReadFileSaysHowMuchWasRead() {
    const QByteArray whole = nativeFile();
    const qsizetype fourth = whole.indexOf("bng{", whole.indexOf("bng{", whole.indexOf("bng{", whole.indexOf("bng{") + 1) + 1) + 1);
    QVERIFY(fourth > 0);
    writeFile(path("cut.txt"), whole.left(whole.indexOf(';', fourth) + 1));  // after its first field
    writeFile(path("whole.txt"), whole);
    window->openSimulations({path("whole.txt")});
    QCOMPARE(status(), QStringLiteral("Opened simulation file whole.txt"));
    window->openSimulations({path("cut.txt")});
    QVERIFY2(control_population(simulation()) == 3u, qPrintable(status()));
    QCOMPARE(status(), QStringLiteral("Opened simulation file cut.txt; cut.txt: read 3 beings; the file ends inside "
                                      "being record 4, which was not loaded"));
    QVERIFY(window->messageLog()->entries().last().failure);
  }

  // Being records as the reader sees them: comments and white space go first, even
  // inside a tag, and a record is closed by "};".
  void beingRecordsAreCountedAsTheReaderSeesThem() {
    const struct {
      const char* text;
      int records;
      bool closed;
    } cases[] = {{"sim{sig=1;};", 0, true},
                 {"bng{loc=1,2;};bng{fac=3;};", 2, true},
                 {"bng{loc=1,2;};\n b n\tg { fac=3;", 2, false},
                 {"/* bng{ */bng{spd=1;};", 1, true},
                 {"bng/* x */{spd=1;}/**/;", 1, true},
                 {"bng{spd=1;};/* bng{ never closed", 1, true},
                 {"bng{spd=1; /*/ bng{};", 1, false}};
    for (const auto& c : cases) {
      const front_file_beings found = front_count_beings(QByteArray(c.text));
      QVERIFY2(found.records == c.records, c.text);
      QVERIFY2(found.last_closed == c.closed, c.text);
    }
  }

  // What the readers noticed stays in the status bar beside "Opened" or "loaded";
  // an input larger than any file of the world's capacity is refused unread.
  void readersSayWhatTheyNoticed() {
    const QByteArray head = "sim{sig=23105;ver=0;};lnd{tim=1500;dat=100,2;gen=1,2;};";
    const QByteArray b = "bng{loc=64,64;fac=1;spd=5;nrg=100;idn=3;dob=1;spk=0;rnd=1,2;brn=1,2,3,4,5,6;};";
    writeFile(path("early.txt"), head + b + b + QByteArray(1, '\0') + b);
    writeFile(path("walk.txt"), "function(being){\n  facng = facing + 1;\n}");
    writeFile(path("big.txt"), head + QByteArray(30000, ' '));
    const struct {
      QString file;
      bool simulation;
      QStringList said;
    } cases[] = {
        {path("early.txt"), true,
         {QStringLiteral("Opened simulation file early.txt; early.txt: read 2 beings; the data ends at a NUL byte"),
          QStringLiteral("early.txt: time 1500 is above 1439 (kept as read)")}},
        {path("walk.txt"), false,
         {QStringLiteral("Script walk.txt loaded; walk.txt: 2:3: warning: \"facng\" is assigned but never read; did "
                         "you mean \"facing\"?")}},
        {path("big.txt"), true,
         {QStringLiteral("Cannot read big.txt: it is %1 bytes, more than the 24365 bytes a simulation file of 151 "
                         "beings can be")
              .arg(head.size() + 30000)}},
    };
    for (const auto& c : cases) {
      window->statusBar()->clearMessage();
      chosen = {c.file};
      if (c.simulation) {
        window->menuFileOpen();
      } else {
        window->menuFileOpenScript();
      }
      for (const QString& s : c.said) QVERIFY2(status().contains(s), qPrintable(status()));
    }
    QCOMPARE(control_population(simulation()), 2u);  // the early stop loaded as it always did
    QVERIFY(control_script_loaded(simulation()));
  }

  void exportViewsWritesBothViewsAsShown() {
    window->tick();
    saved_as = path("views.png");
    window->menuFileExportViews();
    QImage image(path("views.png"));
    QCOMPARE(image.size(), QSize(768, 512));
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), window->viewsImage());
    QCOMPARE(image.pixel(10, 10), window->terrainView()->image().pixel(10, 10));
    QCOMPARE(image.pixel(512 + 10, 10), window->mapView()->image().pixel(10, 10));
  }

  void droppedFilesOpenAsTheirKind() {
    saveWorld("dropped.txt");
    const QByteArray saved = nativeFile();
    writeFile(path("script.txt"), "function(being){ speed = 1; }");
    window->menuFileNew();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("dropped.txt")), QUrl::fromLocalFile(path("script.txt"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QCOMPARE(nativeFile(), saved);
    QVERIFY(control_script_loaded(simulation()));
  }

  // The whole world as a checkpoint writes it, at the desktop's position.
  QByteArray checkpoint() const {
    size_t length = 0;
    uint8_t* block = control_checkpoint_write(simulation(), control_position{}, &length);
    const QByteArray bytes(reinterpret_cast<const char*>(block), block ? static_cast<qsizetype>(length) : 0);
    control_release(block);
    return bytes;
  }

  // A checkpoint saved and opened again brings the whole world back, brains and weather
  // included, where a native file would rebuild them; the status bar names the kind.
  void saveCheckpointThenOpenRestoresTheWholeWorld() {
    for (int k = 0; k < 3; k++) window->tick();
    const QByteArray expected = checkpoint();
    saved_as = path("world.zck");
    window->menuFileSaveCheckpoint();
    QVERIFY2(status().contains(QStringLiteral("Saved checkpoint world.zck")), qPrintable(status()));
    QVERIFY(readFile(path("world.zck")) == expected);

    window->menuFileNew();
    window->tick();
    QVERIFY(checkpoint() != expected);
    chosen = {path("world.zck")};
    window->menuFileOpen();
    QVERIFY2(status().contains(QStringLiteral("Opened checkpoint world.zck")), qPrintable(status()));
    QVERIFY(checkpoint() == expected);
    QCOMPARE(window->worldCycles(), uint64_t(0));

    saveWorld("world.txt");
    chosen = {path("world.txt")};
    window->menuFileOpen();
    QVERIFY2(status().contains(QStringLiteral("Opened simulation file world.txt")), qPrintable(status()));
  }

  void aDamagedCheckpointChangesNothingAndSaysWhy() {
    saved_as = path("whole.zck");
    window->menuFileSaveCheckpoint();
    const QByteArray whole = readFile(path("whole.zck"));
    writeFile(path("cut.zck"), whole.left(whole.size() / 2));
    window->menuFileNew();
    const QByteArray before = checkpoint();
    chosen = {path("cut.zck")};
    window->menuFileOpen();
    QCOMPARE(status(), QStringLiteral("cut.zck: the checkpoint is cut short"));
    QVERIFY(checkpoint() == before);
  }

  void aDroppedCheckpointOpensAsOne() {
    saved_as = path("dropped.zck");
    window->menuFileSaveCheckpoint();
    const QByteArray saved = checkpoint();
    window->menuFileNew();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("dropped.zck"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QVERIFY(checkpoint() == saved);
    QVERIFY2(status().contains(QStringLiteral("Opened checkpoint dropped.zck")), qPrintable(status()));
  }

  // Looking into a dropped FIFO would wait for its writer: it is never looked into.
  void aDroppedFifoIsNotLookedInto() {
    const QByteArray fifo = QFile::encodeName(path("fifo"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(!front_is_simulation_file(path("fifo")));
    saveWorld("saved.txt");
    QVERIFY(front_is_simulation_file(path("saved.txt")));
  }

  void recentFilesReopen() {
    saveWorld("recent.txt");
    const QByteArray saved = nativeFile();
    window->menuFileNew();
    QMenu* recent = window->findChild<QMenu*>(QStringLiteral("recent"));
    QVERIFY(recent != nullptr);
    QVERIFY(recent->isEnabled());
    QAction* first = recent->actions().first();
    QCOMPARE(first->toolTip(), QFileInfo(path("recent.txt")).absoluteFilePath());
    first->trigger();
    QCOMPARE(nativeFile(), saved);
  }
};

QTEST_MAIN(FilesTest)
#include "files_test.moc"
