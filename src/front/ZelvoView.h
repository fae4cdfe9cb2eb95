// The two views of the desktop app: ZelvoView shows one 8-bit view buffer of the
// window's world through its colour table and keeps the view's pending mouse and key
// input; BasicOpenGLView adds the Qt input events. The window owns the timer.
#pragma once
#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>

struct world;

class ZelvoView : public QWidget {
  Q_OBJECT

 public:
  // A view of height 512 is the terrain view (identification 0), of 256 the map view.
  ZelvoView(world* w, int size, QWidget* parent = nullptr);

  int32_t identification() const { return fIdentification; }

  // Hands the pending input to the control layer: a held button, then a held key.
  // Pending input is not consumed: it repeats on every tick until released.
  void animationTimer();
  // Turns the view buffer through the colour table into the image and repaints.
  void showBuffer();
  // The picture as last shown (black before the world is drawn).
  const QImage& image() const { return outputBuffer; }

  // The pending input, readable by tests.
  bool mouseHeld() const { return mouse_down != 0; }
  bool keyHeld() const { return key_down != 0; }
  uint16_t keyValue() const { return key_value; }

 protected:
  void paintEvent(QPaintEvent* event) override;

  world* fWorld;
  int32_t fIdentification;
  std::array<QRgb, 256> colorTable;  // the high bytes of the palette's channels
  QImage outputBuffer;               // made once, refilled every frame
  int32_t mouse_x = 0;               // view pixel, row 0 at the top
  int32_t mouse_y = 0;
  uint8_t mouse_option = 0;
  uint8_t mouse_down = 0;
  uint16_t key_value = 0;
  uint8_t key_down = 0;
};

// The view as the window shows it: a plain raster widget that turns Qt's mouse and
// key events into the pending input (the name is the window's class name of old; no
// OpenGL is used).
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
