// The script pane: the loaded script's text with the compiler's messages at their
// lines, edited and reloaded into the running world, and saved back to its file.
#include "front_fixture.h"

#include <QDockWidget>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "front/ScriptPane.h"

class ScriptTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ZelvoWindow> window;
  std::unique_ptr<QTemporaryDir> dir;

  QString write(const char* name, const QByteArray& text) {
    const QString path = dir->filePath(QString::fromLatin1(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text);
    return path;
  }
  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private slots:
  void initTestCase() { front_test_settings(); }
  void init() {
    dir = std::make_unique<QTemporaryDir>();
    window = front_test_window();
  }
  void cleanup() { window.reset(); }

  // A loaded script shows whole; its warning stands at its line (2, column 3).
  void theLoadedScriptShowsWithItsMessagesAtTheirLines() {
    const QByteArray text = "function(being){\n  facng = facing + 1;\n}";
    window->files()->openScripts({write("walk.zs", text)});
    ScriptPane* pane = window->script();
    QCOMPARE(pane->text(), QString::fromLatin1(text));
    QCOMPARE(pane->path(), QFileInfo(dir->filePath(QStringLiteral("walk.zs"))).absoluteFilePath());
    QCOMPARE(pane->messages().size(), 1);
    QCOMPARE(pane->messages()[0].line, 2u);
    QCOMPARE(pane->messages()[0].column, 3u);
    QVERIFY(pane->messages()[0].text.startsWith(QStringLiteral("warning: \"facng\"")));
    QCOMPARE(pane->markedLines(), QList<int>{2});
    auto* list = pane->findChild<QListWidget*>(QStringLiteral("scriptMessages"));
    QCOMPARE(list->count(), 1);
    QVERIFY(list->item(0)->text().startsWith(QStringLiteral("line 2, column 3: warning")));
    QVERIFY(!pane->edited());
  }

  // A script that does not compile still shows, its error at the line compiling
  // stopped; fixed in the pane and reloaded, the world runs it.
  void aFixedScriptReloadsIntoTheRunningWorld() {
    const QString path = write("bad.zs", "function(being){\n  speed =- 2;\n}");
    window->files()->openScripts({path});
    QVERIFY(!control_script_loaded(window->simulation()));
    ScriptPane* pane = window->script();
    QCOMPARE(pane->markedLines(), QList<int>{2});
    QVERIFY(!pane->messages()[0].text.startsWith(QStringLiteral("warning")));
    QVERIFY(window->scriptDock()->isVisibleTo(window.get()));  // opened to show where

    pane->setText(QStringLiteral("function(being){\n  speed = 2;\n}"));
    QVERIFY(pane->edited());
    auto* reload = pane->findChild<QPushButton*>(QStringLiteral("reloadScript"));
    reload->click();
    QVERIFY(control_script_loaded(window->simulation()));
    QVERIFY(pane->messages().isEmpty());
    QVERIFY(!pane->edited());
    QVERIFY2(window->latestMessage().startsWith(QStringLiteral("Script bad.zs reloaded")),
             qPrintable(window->latestMessage()));
    QVERIFY(window->action(QStringLiteral("stopScript"))->isEnabled());
    // The file on disk is as it was until Save.
    QCOMPARE(read(path), QByteArray("function(being){\n  speed =- 2;\n}"));
    // Broken again: the world keeps no script, and the pane says where.
    pane->setText(QStringLiteral("function(being){\n\n  x =- 1;\n}"));
    QVERIFY(!pane->reload());
    QVERIFY(!control_script_loaded(window->simulation()));
    QCOMPARE(pane->markedLines(), QList<int>{3});
    QVERIFY(window->latestMessage().startsWith(QStringLiteral("Script bad.zs does not compile: 3:")));
  }

  void saveWritesTheTextAndReloadsIt() {
    const QString path = write("walk.zs", "function(being){ facing = facing + 1; }");
    window->files()->openScripts({path});
    ScriptPane* pane = window->script();
    pane->setText(QStringLiteral("function(being){ facing = facing + 2; }"));
    pane->findChild<QPushButton*>(QStringLiteral("saveScript"))->click();
    QCOMPARE(read(path), QByteArray("function(being){ facing = facing + 2; }"));
    QVERIFY(control_script_loaded(window->simulation()));
    QVERIFY(!pane->edited());
    QCOMPARE(window->latestMessage(), QStringLiteral("Saved walk.zs"));
  }

  void viewScriptPaneShowsTheDock() {
    QVERIFY(!window->scriptDock()->isVisibleTo(window.get()));
    window->action(QStringLiteral("scriptPane"))->trigger();
    QVERIFY(window->scriptDock()->isVisibleTo(window.get()));
  }
};

QTEST_MAIN(ScriptTest)
#include "script_test.moc"
