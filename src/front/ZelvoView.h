// The two views of the desktop app: ZelvoView shows one 8-bit view buffer of the
// window's world through its colour table and keeps the view's pending mouse and key
// input; BasicOpenGLView adds the Qt input events; ViewsPane lays both out at a zoom.
// The window owns the timer and the tick.
#pragma once
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

struct world;

class ZelvoView : public QWidget {
  Q_OBJECT

 public:
  // A view of size 512 is the terrain view (identification 0), of 256 the map view.
  // The widget may be shown at any square size; its pixels map onto the buffer's.
  ZelvoView(world* w, int size, QWidget* parent = nullptr);

  int32_t identification() const { return fIdentification; }
  // The buffer's width and height in view pixels (512 or 256).
  int viewSize() const { return fSize; }

  // Hands the pending input to the control layer: the buttons, then the keys. Held
  // input repeats on every tick until released; every button and key press since the
  // last tick is handed over once, in order, whether released or not (five clicks or
  // taps between two ticks act five times), up to CLICKS and KEY_TAPS of them. A press
  // acts where it was made, the last one where the pointer has been dragged since.
  void animationTimer();
  // Turns the view buffer through the colour table into the image and repaints, but
  // only when the buffer differs from the one shown last. Gives whether it did.
  bool showBuffer();
  // A ring drawn over the picture around view pixel (x, y), a white line on a black
  // one so that it shows over any colour; x < 0 for none. Repaints only on a change.
  void setMark(int32_t x, int32_t y);
  QPoint mark() const { return {mark_x, mark_y}; }
  // The picture as last shown (black before the world is drawn).
  const QImage& image() const { return outputBuffer; }

  // The pending input, readable by tests.
  bool mouseHeld() const { return mouse_down != 0; }
  bool keyHeld() const { return key_down != 0; }
  uint16_t keyValue() const { return key_value; }
  // Whether the next tick hands input over (held, or pressed since the last tick).
  bool inputPending() const { return mouse_down != 0 || key_down != 0 || clicks != 0 || key_taps != 0; }
  // The button and key presses waiting for the next tick.
  int mouseClicks() const { return clicks; }
  int keyTaps() const { return key_taps; }

  // The most key presses one tick hands over; more between two ticks are dropped
  // (a held key's repeats are not presses: the tick repeats it itself).
  static constexpr int KEY_TAPS = 32;
  // The most button presses one tick hands over, likewise (a held button's drag is
  // not a press).
  static constexpr int CLICKS = 32;

 signals:
  // A button or key went down: the window ticks at full rate again.
  void inputArrived();

 protected:
  void paintEvent(QPaintEvent* event) override;

  world* fWorld;
  int32_t fIdentification;
  int fSize;
  std::array<QRgb, 256> colorTable;  // the high bytes of the palette's channels
  QImage outputBuffer;               // made once, refilled when the buffer changes
  std::vector<uint8_t> shown;        // the palette indices of the picture shown
  bool shown_valid = false;
  int32_t mark_x = -1;
  int32_t mark_y = -1;
  int32_t mouse_x = 0;  // view pixel, row 0 at the top
  int32_t mouse_y = 0;
  uint8_t mouse_option = 0;
  uint8_t mouse_down = 0;
  struct click {
    int32_t x, y;
    uint8_t option;
  };
  std::array<click, CLICKS> click_at{};  // the presses since the last tick
  int clicks = 0;
  uint16_t key_value = 0;
  uint8_t key_down = 0;
  std::array<uint16_t, KEY_TAPS> tap_values{};  // the codes of the presses since the last tick
  int key_taps = 0;
};

// The view as the window shows it: a plain raster widget that turns Qt's mouse and
// key events into the pending input (the name is the window's class name of old; no
// OpenGL is used). Positions are mapped through the widget's scale to view pixels.
class BasicOpenGLView : public ZelvoView {
  Q_OBJECT

 public:
  using ZelvoView::ZelvoView;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void mouseAt(QMouseEvent* event);
};

// The terrain and map views side by side, both at one scale: a whole zoom (1, 2 or 3
// view pixels a screen pixel, in Qt's device-independent pixels) or, at zoom 0, the
// largest scale that fits the pane. Pictures are scaled nearest-neighbour.
class ViewsPane : public QWidget {
  Q_OBJECT

 public:
  static constexpr int FIT = 0;
  static constexpr int GAP = 6;  // between the two views

  ViewsPane(ZelvoView* terrain, ZelvoView* map, QWidget* parent = nullptr);

  void setZoom(int zoom);
  int zoom() const { return fZoom; }
  // Screen pixels a view pixel takes now.
  double scale() const { return fScale; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  ZelvoView* fTerrain;
  ZelvoView* fMap;
  int fZoom = FIT;
  double fScale = 1;
};
