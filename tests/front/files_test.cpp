// The file commands end to end on real files, with the dialogs bypassed: Save As and
// Open round trips, checkpoints, XML, scripts, failures with their reasons, several
// files at once, Export Views, dropped files and the recent files menu.
#include "front_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include <QtCharts/QLineSeries>
#include <thread>

#include "front/FileCommands.h"
#include "front/MessageLog.h"
#include "front/PopulationChart.h"
#include "front/RecentFiles.h"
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
    window->files()->menuFileSaveAs();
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
    window->files()->chooseOpen = [this](const QString&, const QString&) { return chosen; };
    window->files()->chooseSave = [this](const QString&, const QString&, const QString&) { return saved_as; };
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
    window->files()->menuFileOpen();
    QCOMPARE(summary().genetics[0], genetics[0]);
    QCOMPARE(summary().genetics[1], genetics[1]);
    QCOMPARE(control_population(simulation()), beings);
    QCOMPARE(simulation()->sim.beings[1].x, x);
    QCOMPARE(mapHash(), map);  // the island was rebuilt around the loaded seeds
    QCOMPARE(window->worldCycles(), uint64_t(0));
    QCOMPARE(window->chart()->total()->count(), 1);  // the chart starts again
    QCOMPARE(nativeFile(), expected);
    QVERIFY(window->recent()->files().contains(QFileInfo(path("world.txt")).absoluteFilePath()));
  }

  void saveReplacesALongerFileWhole() {
    writeFile(path("long.txt"), QByteArray(200000, 'x'));
    saveWorld("long.txt");
    QCOMPARE(readFile(path("long.txt")), nativeFile());
  }

  void saveAsXMLWritesTheDocument() {
    saved_as = path("world.xml");
    window->files()->menuFileSaveAsXML();
    const QByteArray xml = readFile(path("world.xml"));
    QVERIFY2(xml.startsWith("<?xml"), xml.left(40).constData());
    QCOMPARE(xml, worldFile(control_format::xml));
  }

  void aSaveThatCannotBeWrittenBeepsAndSaysWhy() {
    saved_as = dir->filePath(QStringLiteral("missing/folder/world.txt"));
    window->files()->menuFileSaveAs();
    QVERIFY2(status().startsWith(QStringLiteral("Cannot write world.txt")), qPrintable(status()));
    QVERIFY(!QFile::exists(saved_as));
  }

  void cancelledDialogsDoNothing() {
    const QByteArray before = nativeFile();
    window->files()->menuFileOpen();
    window->files()->menuFileOpenScript();
    window->files()->menuFileSaveAs();
    window->files()->menuFileSaveAsXML();
    window->files()->menuFileExportViews();
    QCOMPARE(nativeFile(), before);
    QVERIFY(status().isEmpty());
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 0);
  }

  void refusedFilesChangeNothingAndSayWhy() {
    writeFile(path("broken.txt"), "sim{sig=23105;ver=0;};lnd{tim=12;dat=3");
    writeFile(path("empty.txt"), QByteArray());
    writeFile(path("junk.txt"), "this is no simulation file");
    QByteArray crowd = "sim{sig=23105;ver=0;};lnd{tim=720;dat=100,2;gen=1,2;};";
    for (int i = 0; i < 151; i++) crowd += "bng{loc=64,64;idn=3;};";  // one more than 151 slots hold
    writeFile(path("crowd.txt"), crowd);
    const struct {
      QString file;
      QString reason;
    } cases[] = {{path("broken.txt"), QStringLiteral("broken.txt: ")},
                 {path("empty.txt"), QStringLiteral("empty.txt is empty")},
                 {path("junk.txt"), QStringLiteral("junk.txt cannot be loaded: it does not begin with the signature")},
                 {path("crowd.txt"),
                  QStringLiteral("crowd.txt holds 151 beings, more than this world's 151 slots: make a New World of "
                                 "152")},
                 {path("absent.txt"), QStringLiteral("Cannot open absent.txt")}};
    const QByteArray before = nativeFile();
    const int32_t map = mapHash();
    for (const auto& c : cases) {
      window->statusBar()->clearMessage();
      chosen = {c.file};
      window->files()->menuFileOpen();
      QVERIFY2(status().startsWith(c.reason), qPrintable(status()));
      QVERIFY2(status().size() > c.reason.size() || c.reason.endsWith(QStringLiteral("empty")), qPrintable(status()));
      QCOMPARE(nativeFile(), before);
      QCOMPARE(mapHash(), map);
    }
    QVERIFY(window->recent()->files().isEmpty());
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
    window->files()->menuFileOpen();
    QCOMPARE(nativeFile(), a);  // the good file holds, with its own island
    QCOMPARE(mapHash(), map_a);
    QVERIFY(status().startsWith(QStringLiteral("bad.txt")));

    chosen = {path("b.txt"), path("bad.txt"), path("a.txt")};
    window->files()->menuFileOpen();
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
    window->files()->menuFileOpenScript();
    QVERIFY(control_script_loaded(simulation()));
    QVERIFY2(status().contains(QStringLiteral("walk.txt")), qPrintable(status()));
    QVERIFY(window->recent()->files().contains(QFileInfo(path("walk.txt")).absoluteFilePath()));

    writeFile(path("bad.txt"), "function(being){ facing = 65536; }");
    chosen = {path("bad.txt")};
    window->files()->menuFileOpenScript();
    QVERIFY(!control_script_loaded(simulation()));  // the previous script is no longer in force
    QVERIFY2(status().startsWith(QStringLiteral("bad.txt: ")), qPrintable(status()));
  }

  // A script that fails while it runs is reported with the world's reason, and the
  // status bar stops naming it; Stop Script drops a running one.
  void scriptsStoppedOrDroppedAreReported() {
    writeFile(path("walk.txt"), "function(being){ facing = facing + 1; }");
    window->files()->openScripts({path("walk.txt")});
    QCOMPARE(window->files()->scriptName(), QStringLiteral("walk.txt"));
    QVERIFY(window->action("stopScript")->isEnabled());
    window->menuControlStopScript();
    QVERIFY(!control_script_loaded(simulation()));
    QVERIFY(window->files()->scriptName().isEmpty());
    QVERIFY(!window->action("stopScript")->isEnabled());
    QCOMPARE(status(), QStringLiteral("Script walk.txt stopped"));
    const uint32_t before = front_minutes(simulation());
    window->tick();  // the built-in behaviour again: the tick runs and reports nothing new
    QCOMPARE(front_minutes(simulation()), before + 1);
    QCOMPARE(status(), QStringLiteral("Script walk.txt stopped"));

    writeFile(path("fails.txt"), "function(being){ x1=2; }");  // compiles, fails when run
    window->files()->openScripts({path("fails.txt")});
    simulation()->sim.land->time = 480;  // 8:00, when the apes are awake and the script runs
    QVERIFY(control_script_loaded(simulation()));
    window->tick();
    QVERIFY(!control_script_loaded(simulation()));
    QVERIFY(window->files()->scriptName().isEmpty());
    QVERIFY2(status().startsWith(QStringLiteral("Script fails.txt stopped while running: ")), qPrintable(status()));
    QVERIFY2(status().contains(QStringLiteral("Input variable without equals")), qPrintable(status()));
    QVERIFY(window->messageLog()->entries().last().failure);
  }

  // Save writes the file last opened or saved; with none it asks, as Save As does.
  void saveWritesTheCurrentFile() {
    QVERIFY(window->files()->currentFile().isEmpty());
    saved_as = path("first.txt");
    window->files()->menuFileSave();
    QCOMPARE(window->files()->currentFile(), path("first.txt"));
    QVERIFY(window->windowTitle().startsWith(QStringLiteral("first.txt")));
    for (int k = 0; k < 5; k++) window->tick();
    saved_as = path("not-asked.txt");
    window->files()->menuFileSave();
    QVERIFY(!QFile::exists(path("not-asked.txt")));
    QCOMPARE(readFile(path("first.txt")), nativeFile());

    saveWorld("second.txt");
    window->menuFileNew();
    QVERIFY(window->files()->currentFile().isEmpty());
    QCOMPARE(window->windowTitle(), QStringLiteral("Zelvo"));
    window->files()->openSimulations({path("second.txt")});
    QCOMPARE(window->files()->currentFile(), path("second.txt"));
    window->tick();
    window->files()->menuFileSave();
    QCOMPARE(readFile(path("second.txt")), nativeFile());
  }

  // A file cut after the first field of its fourth being record loads three beings (as the reader
  // defines) and says so; a whole file says that it opened and how many beings it held.
  void aPartlyReadFileSaysHowMuchWasRead() {
    const QByteArray whole = nativeFile();
    const qsizetype fourth =
        whole.indexOf("bng{", whole.indexOf("bng{", whole.indexOf("bng{", whole.indexOf("bng{") + 1) + 1) + 1);
    QVERIFY(fourth > 0);
    writeFile(path("cut.txt"), whole.left(whole.indexOf(';', fourth) + 1));  // after its first field
    writeFile(path("whole.txt"), whole);
    window->files()->openSimulations({path("whole.txt")});
    // The count is the file's own: one being record a "bng{" tag.
    QCOMPARE(status(), QStringLiteral("Opened simulation file whole.txt: %1 beings").arg(whole.count("bng{")));
    window->files()->openSimulations({path("cut.txt")});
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
  // an input that keeps more than any file of the world's capacity is refused.
  void readersSayWhatTheyNoticed() {
    const QByteArray head = "sim{sig=23105;ver=0;};lnd{tim=1500;dat=100,2;gen=1,2;};";
    const QByteArray b = "bng{loc=64,64;fac=1;spd=5;nrg=100;idn=3;dob=1;spk=0;rnd=1,2;brn=1,2,3,4,5,6;};";
    writeFile(path("early.txt"), head + b + b + QByteArray(1, '\0') + b);
    writeFile(path("walk.txt"), "function(being){\n  facng = facing + 1;\n}");
    writeFile(path("big.txt"), head + QByteArray(30000, ' '));
    writeFile(path("huge.txt"), head + QByteArray(30000, 'x'));
    const struct {
      QString file;
      bool simulation;
      QStringList said;
    } cases[] = {
        // White space never counts towards the bound; what the reader would keep does.
        {path("big.txt"), true, {QStringLiteral("Opened simulation file big.txt")}},
        {path("huge.txt"),
         true,
         {QStringLiteral("Cannot read huge.txt: it holds more than the 24365 bytes (besides comments and white space) "
                         "a simulation file of 151 beings can hold")}},
        {path("early.txt"),
         true,
         {QStringLiteral("Opened simulation file early.txt; early.txt: read 2 beings; the data ends at a NUL byte"),
          QStringLiteral("early.txt: time 1500 is above 1439 (kept as read)")}},
        {path("walk.txt"),
         false,
         {QStringLiteral("Script walk.txt loaded; walk.txt: 2:3: warning: \"facng\" is assigned but never read; did "
                         "you mean \"facing\"?")}},
    };
    for (const auto& c : cases) {
      window->statusBar()->clearMessage();
      chosen = {c.file};
      if (c.simulation) {
        window->files()->menuFileOpen();
      } else {
        window->files()->menuFileOpenScript();
      }
      for (const QString& s : c.said) QVERIFY2(status().contains(s), qPrintable(status()));
    }
    QCOMPARE(control_population(simulation()), 2u);  // the early stop loaded as it always did
    QVERIFY(control_script_loaded(simulation()));
  }

  void exportViewsWritesBothViewsAsShown() {
    window->tick();
    saved_as = path("views.png");
    window->files()->menuFileExportViews();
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

  // A dropped simulation file replaces the world, so it asks about unsaved changes
  // first; cancelled, the world stays.
  void aDropAsksAboutUnsavedChanges() {
    saveWorld("other.txt");
    window->menuFileNew();
    window->tick();
    int asked = 0;
    window->chooseUnsaved = [&](const QString&) {
      asked++;
      return ZelvoWindow::unsaved_answer::cancel;
    };
    const QByteArray before = nativeFile();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("other.txt"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QCOMPARE(asked, 1);
    QCOMPARE(nativeFile(), before);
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
    window->files()->menuFileSaveCheckpoint();
    QVERIFY2(status().contains(QStringLiteral("Saved checkpoint world.zck")), qPrintable(status()));
    QVERIFY(readFile(path("world.zck")) == expected);

    window->menuFileNew();
    window->tick();
    QVERIFY(checkpoint() != expected);
    chosen = {path("world.zck")};
    window->files()->menuFileOpen();
    QVERIFY2(status().contains(QStringLiteral("Opened checkpoint world.zck")), qPrintable(status()));
    QVERIFY(checkpoint() == expected);
    QCOMPARE(window->worldCycles(), uint64_t(3));  // the checkpoint's own count of cycles

    saveWorld("world.txt");
    chosen = {path("world.txt")};
    window->files()->menuFileOpen();
    QVERIFY2(status().contains(QStringLiteral("Opened simulation file world.txt")), qPrintable(status()));
  }

  void aDamagedCheckpointChangesNothingAndSaysWhy() {
    saved_as = path("whole.zck");
    window->files()->menuFileSaveCheckpoint();
    const QByteArray whole = readFile(path("whole.zck"));
    writeFile(path("cut.zck"), whole.left(whole.size() / 2));
    window->menuFileNew();
    const QByteArray before = checkpoint();
    chosen = {path("cut.zck")};
    window->files()->menuFileOpen();
    QCOMPARE(status(), QStringLiteral("cut.zck: the checkpoint is cut short"));
    QVERIFY(checkpoint() == before);
  }

  void aDroppedCheckpointOpensAsOne() {
    saved_as = path("dropped.zck");
    window->files()->menuFileSaveCheckpoint();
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

  // The fault of old: Save after opening a checkpoint wrote a native file over it
  // (brains, weather and script lost). Save writes the kind that was opened, and
  // Save As offers no checkpoint's name under simulation files.
  void saveKeepsACheckpointACheckpoint() {
    for (int k = 0; k < 3; k++) window->tick();
    saved_as = path("c1.zck");
    window->files()->menuFileSaveCheckpoint();
    window->menuFileNew();
    chosen = {path("c1.zck")};
    window->files()->menuFileOpen();
    QCOMPARE(window->files()->currentKind(), FileCommands::kind::checkpoint);
    for (int k = 0; k < 4; k++) window->tick();
    const QByteArray now = checkpoint();
    saved_as = path("asked.txt");  // Save must not ask
    window->files()->menuFileSave();
    QVERIFY(!QFile::exists(path("asked.txt")));
    const QByteArray written = readFile(path("c1.zck"));
    QVERIFY(control_is_checkpoint(reinterpret_cast<const uint8_t*>(written.constData()), size_t(written.size())));
    QVERIFY(written == now);
    QCOMPARE(status(), QStringLiteral("Saved checkpoint c1.zck"));

    // The filters the dialogs were given: Save As names no *.zck, Open and Save
    // Checkpoint do.
    QStringList filters;
    window->files()->chooseSave = [&](const QString&, const QString& filter, const QString&) {
      filters.append(filter);
      return QString();
    };
    window->files()->chooseOpen = [&](const QString&, const QString& filter) {
      filters.append(filter);
      return QStringList();
    };
    window->files()->menuFileSaveAs();
    window->files()->menuFileSaveCheckpoint();
    window->files()->menuFileOpen();
    QCOMPARE(filters.size(), 3);
    QVERIFY2(!filters[0].contains(QStringLiteral("zck")), qPrintable(filters[0]));
    QVERIFY(filters[1].contains(QStringLiteral("*.zck")));
    QVERIFY(filters[2].contains(QStringLiteral("*.zck")));

    // A checkpoint's name typed into Save As is refused, the file left as it was.
    window->files()->chooseSave = [this](const QString&, const QString&, const QString&) { return path("c1.zck"); };
    window->files()->menuFileSaveAs();
    QVERIFY(readFile(path("c1.zck")) == now);
    QVERIFY2(status().contains(QStringLiteral("Save Checkpoint")), qPrintable(status()));
  }

  // Open Recent names each file by what it holds now: a simulation file replaced by a
  // checkpoint reads "(checkpoint)", a removed one "(missing)" and cannot be chosen.
  void recentFilesNameWhatEachFileIsNow() {
    saveWorld("w.txt");
    writeFile(path("s.zs"), "function(being){ speed = 1; }");
    window->files()->openScripts({path("s.zs")});
    saveWorld("gone.txt");
    QMenu* recent = window->findChild<QMenu*>(QStringLiteral("recent"));
    const auto textOf = [recent](const QString& file) {
      for (QAction* a : recent->actions()) {
        if (a->toolTip() == QFileInfo(file).absoluteFilePath()) return a;
      }
      return static_cast<QAction*>(nullptr);
    };
    window->recent()->rebuild();
    QCOMPARE(textOf(path("w.txt"))->text(), QStringLiteral("w.txt (simulation)"));
    QCOMPARE(textOf(path("s.zs"))->text(), QStringLiteral("s.zs (script)"));
    writeFile(path("w.txt"), checkpoint());
    QFile::remove(path("gone.txt"));
    emit recent->aboutToShow();  // as opening the menu does
    QCOMPARE(textOf(path("w.txt"))->text(), QStringLiteral("w.txt (checkpoint)"));
    QCOMPARE(textOf(path("gone.txt"))->text(), QStringLiteral("gone.txt (missing)"));
    QVERIFY(!textOf(path("gone.txt"))->isEnabled());
    const QByteArray saved = checkpoint();
    window->menuFileNew();
    textOf(path("w.txt"))->trigger();  // opens as what it is now
    QVERIFY(checkpoint() == saved);
    QCOMPARE(window->files()->currentKind(), FileCommands::kind::checkpoint);
  }

  // A file that the reader refuses says why in the reader's words (the runner's), never
  // a bare "not accepted".
  void refusedFilesGiveTheReadersReason() {
    writeFile(path("random.bin"), QByteArray("\x01\x02 not a world at all \x7f", 24));
    writeFile(path("bad.zs"), "function(being){\n  speed =- 2;\n}");
    const struct {
      QString file;
      bool simulation;
      QString starts;
      QString holds;
    } cases[] = {
        {path("random.bin"), true, QStringLiteral("random.bin cannot be loaded: "),
         QStringLiteral("does not begin with the signature record")},
        {path("bad.zs"), false, QStringLiteral("bad.zs: 2:"), QString()},
    };
    for (const auto& c : cases) {
      if (c.simulation) {
        window->files()->openSimulations({c.file});
      } else {
        window->files()->openScripts({c.file});
      }
      QVERIFY2(status().startsWith(c.starts), qPrintable(status()));
      QVERIFY2(!status().contains(QStringLiteral("not accepted")), qPrintable(status()));
      QVERIFY2(status().contains(c.holds), qPrintable(status()));
      QVERIFY(window->messageLog()->entries().last().failure);
    }
  }

  // The fault of old: a FIFO froze the window and the world for 10 s. The read runs on
  // its own thread: the open returns at once, the world keeps running, a note and
  // Cancel show; Cancel leaves the world as it was, and a writer that comes hands over
  // its file when it closes.
  void aSlowInputIsReadWhileTheWorldRuns() {
    window->files()->setWaitForReads(false);
    saveWorld("saved.txt");
    const QByteArray saved = readFile(path("saved.txt"));
    const QByteArray fifo = QFile::encodeName(path("fifo"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);

    QElapsedTimer took;
    took.start();
    window->files()->openSimulations({path("fifo")});
    QVERIFY(took.elapsed() < 2000);  // far below the input's wait of 10 s
    QVERIFY(window->files()->reading());
    auto* cancel = window->findChild<QPushButton*>(QStringLiteral("cancelReading"));
    QVERIFY(cancel != nullptr && !cancel->parentWidget()->isHidden());
    const uint64_t cycles = window->worldCycles();
    for (int k = 0; k < 5; k++) window->tick();
    QCOMPARE(window->worldCycles(), cycles + 5);  // the world went on
    const QByteArray before = nativeFile();
    cancel->click();
    QVERIFY(!window->files()->reading());
    QVERIFY(cancel->parentWidget()->isHidden());
    QVERIFY2(status().contains(QStringLiteral("cancelled")), qPrintable(status()));
    QCOMPARE(nativeFile(), before);

    // Now with a writer that gives the saved file after a while, on a FIFO of its own
    // (the cancelled read still waits on the first until its wait ends).
    const QByteArray second = QFile::encodeName(path("fifo2"));
    QCOMPARE(mkfifo(second.constData(), 0600), 0);
    window->files()->openSimulations({path("fifo2")});
    std::thread writer([&second, &saved] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const int fd = ::open(second.constData(), O_WRONLY);
      if (fd < 0) return;
      qsizetype at = 0;
      while (at < saved.size()) {
        const ssize_t n = ::write(fd, saved.constData() + at, size_t(saved.size() - at));
        if (n <= 0) break;
        at += n;
      }
      ::close(fd);
    });
    const bool finished = window->files()->finishReads(15000);
    writer.join();
    QVERIFY(finished);
    QCOMPARE(nativeFile(), saved);
    QVERIFY2(status().startsWith(QStringLiteral("Opened simulation file fifo2")), qPrintable(status()));
  }

  // A checkpoint of this run, opened again, takes the chart back to its cycle and
  // keeps the history before it; the count of cycles goes on from there.
  void aCheckpointOfThisRunKeepsTheChartsHistory() {
    window->setTickBudget(0);
    window->menuControlSpeed(16);
    for (int k = 0; k < 4; k++) window->tick();  // 64 cycles
    saved_as = path("mid.zck");
    window->files()->menuFileSaveCheckpoint();
    const QByteArray before_csv = window->chart()->csv();
    for (int k = 0; k < 4; k++) window->tick();  // 128 cycles
    QCOMPARE(window->worldCycles(), uint64_t(128));
    chosen = {path("mid.zck")};
    window->files()->menuFileOpen();
    QCOMPARE(window->worldCycles(), uint64_t(64));
    QCOMPARE(window->chart()->lastCycle(), uint64_t(64));
    QCOMPARE(window->chart()->firstCycle(), uint64_t(0));
    QVERIFY(window->chart()->csv().startsWith(before_csv));
    window->tick();
    QCOMPARE(window->worldCycles(), uint64_t(80));

    // Of another island the chart starts at the checkpoint's cycle.
    window->menuFileNew();
    window->files()->menuFileOpen();
    QCOMPARE(window->chart()->firstCycle(), uint64_t(64));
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
