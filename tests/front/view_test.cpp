// The views under Qt's offscreen platform: key and mouse events reach the control
// layer as mapped (at every zoom), held input repeats every tick and quick presses act
// once, the buffers are shown through the colour tables, the inspector follows the
// selection, and the timer advances the world's clock.
#include "front_fixture.h"

#include <QDockWidget>
#include <QTableView>

#include "front/BeingsDock.h"
#include "front/ZelvoView.h"

class ViewTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ZelvoWindow> window;
  ZelvoView* terrain = nullptr;
  ZelvoView* map = nullptr;

  world* simulation() const { return window->simulation(); }

  // Slot 0 selected, standing still at a known place; the world paused so that only
  // our input moves it.
  being_record* pausedAt(uint16_t x, uint16_t y, uint8_t facing) {
    if (window->paused() == 0) window->menuControlPause();
    control_select(simulation(), 0);
    being_record* b = &simulation()->sim.beings[0];
    b->x = x;
    b->y = y;
    b->facing = facing;
    return b;
  }

 private slots:
  void initTestCase() { front_test_settings(); }

  void init() {
    window = front_test_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    terrain = window->terrainView();
    map = window->mapView();
  }

  void cleanup() { window.reset(); }

  void viewsHaveTheirSizesAndIdentities() {
    QCOMPARE(terrain->size(), QSize(512, 512));
    QCOMPARE(map->size(), QSize(256, 256));
    QCOMPARE(terrain->identification(), 0);
    QCOMPARE(map->identification(), 1);
  }

  void terrainArrowsMoveAndTurnWhileHeld() {
    being_record* b = pausedAt(5000, 5000, 0);
    QTest::keyPress(terrain, Qt::Key_Up);
    window->tick();
    QCOMPARE(int(b->x), 5052);
    window->tick();  // still held: moves again
    QCOMPARE(int(b->x), 5104);
    QTest::keyRelease(terrain, Qt::Key_Up);
    window->tick();
    QCOMPARE(int(b->x), 5104);

    QTest::keyPress(terrain, Qt::Key_Left);
    window->tick();
    QTest::keyRelease(terrain, Qt::Key_Left);
    QCOMPARE(int(b->facing), 255);
    QTest::keyPress(terrain, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(int(terrain->keyValue()), 2077);
    window->tick();
    window->tick();
    QTest::keyRelease(terrain, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(int(b->facing), 1);
    QCOMPARE(int(b->y), 5000);
  }

  void mapArrowsStepAndControlArrowsSelect() {
    being_record* b = pausedAt(5000, 5000, 0);
    QTest::keyPress(map, Qt::Key_Right);
    window->tick();
    QTest::keyRelease(map, Qt::Key_Right);
    QCOMPARE(int(b->x), 5100);
    QTest::keyPress(map, Qt::Key_Up);
    window->tick();
    QTest::keyRelease(map, Qt::Key_Up);
    QCOMPARE(int(b->y), 4900);

    QTest::keyPress(map, Qt::Key_Up, Qt::AltModifier);  // 2078: next being
    window->tick();
    QTest::keyRelease(map, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(control_selected(simulation()), 1);
    QTest::keyPress(terrain, Qt::Key_Down, Qt::ControlModifier);  // 2079: previous
    window->tick();
    QTest::keyRelease(terrain, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(control_selected(simulation()), 0);
  }

  void otherKeysAreHeldButMoveNothing() {
    being_record* b = pausedAt(5000, 5000, 0);
    QTest::keyPress(terrain, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(terrain->keyHeld());
    QCOMPARE(int(terrain->keyValue()), 2048);
    window->tick();
    QTest::keyRelease(terrain, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(!terrain->keyHeld());
    QCOMPARE(int(b->x), 5000);
    QCOMPARE(int(b->facing), 0);
  }

  void secondaryButtonsAndOptionClicksPlaceInTheMap() {
    being_record* b = pausedAt(5000, 5000, 0);
    const struct {
      Qt::MouseButton button;
      Qt::KeyboardModifiers modifiers;
      QPoint at;
    } cases[] = {{Qt::RightButton, Qt::NoModifier, QPoint(10, 20)},
                 {Qt::MiddleButton, Qt::NoModifier, QPoint(30, 40)},
                 {Qt::LeftButton, Qt::ControlModifier, QPoint(50, 60)},
                 {Qt::LeftButton, Qt::AltModifier, QPoint(10, 255)}};
    for (const auto& c : cases) {
      QTest::mousePress(map, c.button, c.modifiers, c.at);
      window->tick();
      QTest::mouseRelease(map, c.button, c.modifiers, c.at);
      QCOMPARE(int(b->x), c.at.x() * 64);
      QCOMPARE(int(b->y), c.at.y() * 64);
    }
    QCOMPARE(control_selected(simulation()), 0);
    QVERIFY(!map->mouseHeld());
  }

  // Positions between pixels give the pixel they fall in: the bottom-right map cell
  // from (10.9, 255.6), and the top row of the terrain view from (10.9, 0.4), which
  // lies in the upper triangle (forward).
  void fractionalPositionsGiveThePixelUnderThePointer() {
    being_record* b = pausedAt(5000, 5000, 0);
    const auto press = [this](ZelvoView* view, Qt::MouseButton button, QPointF at) {
      QMouseEvent down(QEvent::MouseButtonPress, at, view->mapToGlobal(at), button, button, Qt::NoModifier);
      QApplication::sendEvent(view, &down);
      window->tick();
      QMouseEvent up(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view, &up);
    };
    press(map, Qt::RightButton, QPointF(10.9, 255.6));
    QCOMPARE(int(b->x), 640);
    QCOMPARE(int(b->y), 255 * 64);
    b->x = 5000;
    b->y = 5000;
    press(terrain, Qt::LeftButton, QPointF(10.9, 0.4));
    QCOMPARE(int(b->x), 5052);
    QCOMPARE(int(b->facing), 0);
  }

  void aClickNearABeingSelectsIt() {
    pausedAt(5000, 5000, 0);
    being_record* beings = simulation()->sim.beings;
    const being_record* other = &beings[3];
    const QPoint cell(other->x >> 6, other->y >> 6);
    // Nothing else may stand as near: move every other being far away.
    for (uint32_t i = 0; i < control_population(simulation()); i++) {
      if (i == 3) continue;
      beings[i].x = static_cast<uint16_t>(((cell.x() + 128) & 255) * 64);
      beings[i].y = static_cast<uint16_t>(((cell.y() + 128) & 255) * 64);
    }
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, cell + QPoint(3, 4));  // held for no tick
    QCOMPARE(control_selected(simulation()), 0);
    window->tick();  // the quick click is handed over here
    QCOMPARE(control_selected(simulation()), 3);
    control_select(simulation(), 0);
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, cell + QPoint(3, 4));
    window->tick();
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, cell + QPoint(3, 4));
    QCOMPARE(control_selected(simulation()), 3);
  }

  void terrainTrianglesMoveAndTurn() {
    being_record* b = pausedAt(5000, 5000, 0);
    const struct {
      QPoint at;
      int x, facing;
    } cases[] = {{QPoint(256, 100), 5052, 0},    // upper: forward
                 {QPoint(300, 400), 4999, 0},    // lower: back
                 {QPoint(100, 256), 4999, 255},  // left: turn
                 {QPoint(400, 300), 4999, 0}};   // right: turn back
    for (const auto& c : cases) {
      QTest::mousePress(terrain, Qt::LeftButton, Qt::NoModifier, c.at);
      window->tick();
      QTest::mouseRelease(terrain, Qt::LeftButton, Qt::NoModifier, c.at);
      QCOMPARE(int(b->x), c.x);
      QCOMPARE(int(b->facing), c.facing);
    }
  }

  void optionClicksTiltTheBrainView() {
    being_record* b = pausedAt(5000, 5000, 0);
    simulation()->tilt_z = 118;
    QTest::mousePress(terrain, Qt::RightButton, Qt::NoModifier, QPoint(200, 50));
    window->tick();
    window->tick();
    QTest::mouseRelease(terrain, Qt::RightButton, Qt::NoModifier, QPoint(200, 50));
    QCOMPARE(int(simulation()->tilt_z), 120);
    QTest::mousePress(terrain, Qt::LeftButton, Qt::ControlModifier, QPoint(200, 200));
    window->tick();
    QTest::mouseRelease(terrain, Qt::LeftButton, Qt::ControlModifier, QPoint(200, 200));
    QCOMPARE(int(simulation()->tilt_z), 119);
    QCOMPARE(int(b->x), 5000);
    QCOMPARE(int(b->facing), 0);
  }

  // A press released before the next tick still acts once on that tick, and only once.
  void quickPressesActOnTheNextTickOnce() {
    being_record* b = pausedAt(5000, 5000, 0);
    QTest::keyPress(terrain, Qt::Key_Up);
    QTest::keyRelease(terrain, Qt::Key_Up);
    window->tick();
    QCOMPARE(int(b->x), 5052);  // one step of 52, as one held tick gives
    window->tick();
    QCOMPARE(int(b->x), 5052);

    QTest::mouseClick(map, Qt::RightButton, Qt::NoModifier, QPoint(7, 9));
    QCOMPARE(int(b->x), 5052);  // nothing before the tick
    window->tick();
    QCOMPARE(int(b->x), 7 * 64);
    QCOMPARE(int(b->y), 9 * 64);
    b->x = 100;
    window->tick();
    QCOMPARE(int(b->x), 100);
    QVERIFY(!map->inputPending());
  }

  // At each zoom the views are that many times larger and a click lands on the view
  // pixel under it: the far corner of a map cell (x z + z - 1) is still that cell. The
  // pane is zoomed itself, since the window keeps within the small offscreen screen.
  void clicksMapToViewPixelsAtEveryZoom() {
    being_record* b = pausedAt(5000, 5000, 0);
    for (const int zoom : {1, 2, 3}) {
      window->views()->setZoom(zoom);
      QCOMPARE(map->size(), QSize(256 * zoom, 256 * zoom));
      QCOMPARE(terrain->size(), QSize(512 * zoom, 512 * zoom));
      const QPoint at(37 * zoom + zoom - 1, 201 * zoom);
      QTest::mouseClick(map, Qt::RightButton, Qt::NoModifier, at);
      window->tick();
      QCOMPARE(int(b->x), 37 * 64);
      QCOMPARE(int(b->y), 201 * 64);
      b->x = 5000;
      // The terrain view's upper triangle at its top centre, scaled: forward.
      QTest::mouseClick(terrain, Qt::LeftButton, Qt::NoModifier, QPoint(256 * zoom, 20 * zoom));
      window->tick();
      QCOMPARE(int(b->x), 5052);
      b->x = 5000;
    }
  }

  // Fitted to a window of half the natural size, the views share one scale and a
  // click halfway across the map view is map column 128.
  void fitToWindowScalesBothViewsAlike() {
    being_record* b = pausedAt(5000, 5000, 0);
    window->menuViewZoom(0);
    window->views()->resize(ViewsPane::GAP + 384, 256);
    QCOMPARE(terrain->size(), QSize(256, 256));
    QCOMPARE(map->size(), QSize(128, 128));
    QTest::mouseClick(map, Qt::RightButton, Qt::NoModifier, QPoint(64, 127));
    window->tick();
    QCOMPARE(int(b->x), 128 * 64);
    QCOMPARE(int(b->y), 254 * 64);
  }

  // The inspector and the table follow the selection, whichever way it moves: a row
  // chosen in the table, Next Ape; the ring on the map stands on the selected cell.
  void theInspectorAndTableFollowTheSelection() {
    being_record* b = pausedAt(5000, 5000, 0);
    b->energy = 1234;
    window->beingsDock()->show();
    window->tick();
    window->updateStatus();
    BeingsDock* dock = window->beings();
    QTableView* table = dock->table();
    QAbstractItemModel* rows = table->model();
    QCOMPARE(rows->rowCount(), int(control_population(simulation())));
    QVERIFY2(dock->inspectorText().contains(QStringLiteral("slot 0,")), qPrintable(dock->inspectorText()));
    QVERIFY(dock->inspectorText().contains(QStringLiteral("energy 1234,")));
    QVERIFY(dock->inspectorText().contains(QStringLiteral("at (5000, 5000), cell (78, 78)")));
    QCOMPARE(map->mark(), QPoint(78, 78));  // 5000 / 64, floored
    const auto slotOf = [rows](int row) { return rows->index(row, 0).data(Qt::DisplayRole).toInt(); };
    const auto selectedRow = [table] { return table->selectionModel()->selectedRows().first().row(); };
    QCOMPARE(slotOf(selectedRow()), 0);

    int row2 = -1;
    for (int r = 0; r < rows->rowCount(); r++) {
      if (slotOf(r) == 2) row2 = r;
    }
    QVERIFY(row2 >= 0);
    table->selectRow(row2);
    QCOMPARE(control_selected(simulation()), 2);
    QVERIFY(dock->inspectorText().contains(QStringLiteral("slot 2,")));
    const being_record* two = &simulation()->sim.beings[2];
    QCOMPARE(map->mark(), QPoint(two->x / 64, two->y / 64));

    window->menuControlNext();
    QCOMPARE(control_selected(simulation()), 3);
    QCOMPARE(slotOf(selectedRow()), 3);
    QVERIFY(dock->inspectorText().contains(QStringLiteral("slot 3,")));

    // Sorted by energy, highest first, the order holds after a refresh.
    table->sortByColumn(3, Qt::DescendingOrder);
    dock->refresh();
    const auto energyOf = [rows](int row) { return rows->index(row, 3).data(Qt::DisplayRole).toInt(); };
    for (int r = 1; r < rows->rowCount(); r++) QVERIFY(energyOf(r - 1) >= energyOf(r));
    QCOMPARE(slotOf(selectedRow()), 3);
  }

  // The fault of old: five taps between two ticks turned the ape once. Every press
  // counts: five taps of Left turn it five units, in one tick, and a tap and a held
  // key act as before (one step a tick while held).
  void everyKeyTapBetweenTicksCounts() {
    being_record* b = pausedAt(5000, 5000, 10);
    for (int k = 0; k < 5; k++) QTest::keyClick(terrain, Qt::Key_Left);
    QCOMPARE(terrain->keyTaps(), 5);
    window->tick();
    QCOMPARE(int(b->facing), 5);
    window->tick();
    QCOMPARE(int(b->facing), 5);  // released: nothing more
    // Mixed: two taps of Right then Up held over the tick.
    QTest::keyClick(terrain, Qt::Key_Right);
    QTest::keyClick(terrain, Qt::Key_Right);
    QTest::keyPress(terrain, Qt::Key_Up);
    window->tick();
    QCOMPARE(int(b->facing), 7);
    const uint16_t x = b->x;
    window->tick();  // held: one step, no turn
    QCOMPARE(int(b->facing), 7);
    QVERIFY(b->x != x);
    QTest::keyRelease(terrain, Qt::Key_Up);
    // More taps than a tick takes: the first KEY_TAPS count.
    for (int k = 0; k < ZelvoView::KEY_TAPS + 8; k++) QTest::keyClick(terrain, Qt::Key_Right);
    window->tick();
    QCOMPARE(int(b->facing), 7 + ZelvoView::KEY_TAPS);
  }

  // The fault of old: several clicks between two ticks acted once. Every press
  // counts, as key taps do: five clicks in the terrain view's left triangle turn the
  // ape five units in one tick. The last press acts where the pointer is by then (a
  // press dragged into the upper triangle steps forward) and repeats while held.
  void everyClickBetweenTicksCounts() {
    being_record* b = pausedAt(5000, 5000, 10);
    const QPoint left(100, 256);
    const QPoint upper(256, 100);
    for (int k = 0; k < 5; k++) QTest::mouseClick(terrain, Qt::LeftButton, Qt::NoModifier, left);
    QCOMPARE(terrain->mouseClicks(), 5);
    window->tick();
    QCOMPARE(int(b->facing), 5);
    window->tick();
    QCOMPARE(int(b->facing), 5);  // released: nothing more
    QCOMPARE(int(b->x), 5000);

    // Two clicks, then a press at the left dragged into the upper triangle and held.
    QTest::mouseClick(terrain, Qt::LeftButton, Qt::NoModifier, left);
    QTest::mouseClick(terrain, Qt::LeftButton, Qt::NoModifier, left);
    QTest::mousePress(terrain, Qt::LeftButton, Qt::NoModifier, left);
    QMouseEvent drag(QEvent::MouseMove, QPointF(upper), terrain->mapToGlobal(QPointF(upper)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(terrain, &drag);
    window->tick();
    QCOMPARE(int(b->facing), 3);
    const int stepped = b->x;
    QVERIFY(stepped > 5000);
    window->tick();  // held: one more step, no turn
    QTest::mouseRelease(terrain, Qt::LeftButton, Qt::NoModifier, upper);
    QCOMPARE(int(b->facing), 3);
    QCOMPARE(int(b->x), stepped + (stepped - 5000));

    // More clicks than a tick takes: CLICKS of them count.
    b->facing = 200;
    for (int k = 0; k < ZelvoView::CLICKS + 8; k++) QTest::mouseClick(terrain, Qt::LeftButton, Qt::NoModifier, left);
    window->tick();
    QCOMPARE(int(b->facing), 200 - ZelvoView::CLICKS);
    QVERIFY(!terrain->inputPending());
  }

  // The fault of old: the inspector showed a new selection 200 ms late. A click on the
  // map that selects another ape reaches the inspector in the same tick.
  void theInspectorFollowsANewSelectionWithinATick() {
    pausedAt(5000, 5000, 0);
    window->beingsDock()->show();
    window->tick();
    window->updateStatus();
    BeingsDock* dock = window->beings();
    QVERIFY(dock->inspectorText().contains(QStringLiteral("slot 0,")));
    being_record* three = &simulation()->sim.beings[3];
    three->x = 100 * 64;
    three->y = 60 * 64;
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, QPoint(100, 60));
    window->tick();  // one tick, no status refresh
    QCOMPARE(control_selected(simulation()), 3);
    QVERIFY2(dock->inspectorText().contains(QStringLiteral("slot 3,")), qPrintable(dock->inspectorText()));
    QVERIFY(!dock->behind());
  }

  void stateFlagsReadAsWords() {
    const struct {
      uint8_t state;
      const char* words;
    } cases[] = {{0, "asleep"},
                 {1 | 2, "awake, hungry"},
                 {1 | 4 | 32, "awake, swimming, speaking"},
                 {1 | 8 | 16 | 64, "awake, eating, moving, reproducing"}};
    for (const auto& c : cases) QCOMPARE(BeingsDock::stateWords(c.state), QString::fromLatin1(c.words));
  }

  void focusLossDropsPendingInput() {
    being_record* b = pausedAt(5000, 5000, 0);
    QTest::keyPress(terrain, Qt::Key_Up);
    QVERIFY(terrain->keyHeld());
    QVERIFY(terrain->inputPending());
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(terrain, &out);
    QVERIFY(!terrain->keyHeld());
    QVERIFY(!terrain->inputPending());
    window->tick();
    QCOMPARE(int(b->x), 5000);
  }

  void buffersAreShownThroughThePalette() {
    window->tick();
    uint16_t palette[768];
    control_palette(palette);
    for (ZelvoView* view : {terrain, map}) {
      const uint8_t* buffer = control_view(simulation(), static_cast<uint8_t>(view->identification()));
      const int n = view->width();
      const QImage& image = view->image();
      QCOMPARE(image.size(), QSize(n, n));
      for (const QPoint p : {QPoint(0, 0), QPoint(n - 1, 0), QPoint(n / 3, n / 2), QPoint(n - 1, n - 1)}) {
        const uint8_t k = buffer[p.y() * n + p.x()];
        QCOMPARE(image.pixel(p), qRgb(palette[3 * k] >> 8, palette[3 * k + 1] >> 8, palette[3 * k + 2] >> 8));
      }
    }
  }

  void theTimerAdvancesTheClock() {
    QCOMPARE(int(window->paused()), 0);
    const uint32_t start = front_minutes(simulation());
    window->timer()->start();
    QTRY_VERIFY_WITH_TIMEOUT(front_minutes(simulation()) >= start + 3, 5000);
    QCOMPARE(simulation()->sim.real_time % 60, 0u);
    window->timer()->stop();
  }
};

QTEST_MAIN(ViewTest)
#include "view_test.moc"
