// The views: colour tables from the palette, the 8-bit buffer shown as an RGB image,
// and the mapping of Qt mouse and key events to the control layer's input.
#include "front/ZelvoView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <limits>

#include "control/control.h"
#include "front/front_logic.h"

ZelvoView::ZelvoView(world* w, int size, QWidget* parent)
    : QWidget(parent),
      fWorld(w),
      fIdentification(size == 256 ? CONTROL_MAP_VIEW : CONTROL_TERRAIN_VIEW),
      outputBuffer(size, size, QImage::Format_RGB32) {
  setFixedSize(size, size);
  setFocusPolicy(Qt::StrongFocus);
  setContextMenuPolicy(Qt::PreventContextMenu);  // the right button places beings
  setAttribute(Qt::WA_OpaquePaintEvent);
  uint16_t palette[768];
  control_palette(palette);
  for (int k = 0; k < 256; k++) {
    colorTable[k] = qRgb(palette[3 * k] >> 8, palette[3 * k + 1] >> 8, palette[3 * k + 2] >> 8);
  }
  outputBuffer.fill(Qt::black);
}

void ZelvoView::animationTimer() {
  if (mouse_down == 1) {
    control_mouse(fWorld, static_cast<uint8_t>(fIdentification), mouse_x, mouse_y, mouse_option);
  }
  if (key_down == 1) control_key(fWorld, static_cast<uint8_t>(fIdentification), key_value);
}

void ZelvoView::showBuffer() {
  // Fetched every frame: a repeated first start may move the work allocation.
  const uint8_t* index = control_view(fWorld, static_cast<uint8_t>(fIdentification));
  if (index == nullptr) return;
  const int n = outputBuffer.width();
  for (int row = 0; row < n; row++) {  // buffer row 0 is the top of the picture
    QRgb* out = reinterpret_cast<QRgb*>(outputBuffer.scanLine(row));
    const uint8_t* in = index + row * n;
    for (int column = 0; column < n; column++) out[column] = colorTable[in[column]];
  }
  update();
}

void ZelvoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(rect(), outputBuffer);
}

// Qt counts rows from the top, as the buffers do, so the pixel under the pointer is
// the buffer's pixel; positions are floored so that a drag past the left or top edge
// gives negative values, as the control layer expects.
static int32_t front_pixel(double value) {
  const double v = std::floor(value);
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

void BasicOpenGLView::mouseAt(QMouseEvent* event) {
  const QPointF p = event->position();
  mouse_down = 1;
  mouse_x = front_pixel(p.x());
  mouse_y = front_pixel(p.y());
  // The right and middle buttons always set the option flag, the left one with
  // Control or Alt held.
  const Qt::MouseButtons buttons = event->buttons() | event->button();
  const bool secondary = (buttons & (Qt::RightButton | Qt::MiddleButton)) != 0;
  const bool modifier = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0;
  mouse_option = (secondary || modifier) ? 1 : 0;
  event->accept();
}

void BasicOpenGLView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  mouseAt(event);
}

void BasicOpenGLView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton) mouseAt(event);
}

void BasicOpenGLView::mouseReleaseEvent(QMouseEvent* event) {
  mouse_down = 0;
  event->accept();
}

void BasicOpenGLView::wheelEvent(QWheelEvent* event) { event->accept(); }

void BasicOpenGLView::keyPressEvent(QKeyEvent* event) {
  if (event->isAutoRepeat()) {  // the tick repeats held keys itself
    event->accept();
    return;
  }
  bool arrow = false;
  key_down = 1;
  key_value = front_key_value(event->key(), static_cast<unsigned>(event->modifiers()), &arrow);
  if (arrow) {
    event->accept();
  } else {
    ZelvoView::keyPressEvent(event);
  }
}

void BasicOpenGLView::keyReleaseEvent(QKeyEvent* event) {
  if (event->isAutoRepeat()) {
    event->accept();
    return;
  }
  key_down = 0;
  ZelvoView::keyReleaseEvent(event);
}

// A key or button released while another window had the focus never reaches the
// view; dropping the pending input here keeps a being from walking on by itself.
void BasicOpenGLView::focusOutEvent(QFocusEvent* event) {
  key_down = 0;
  mouse_down = 0;
  ZelvoView::focusOutEvent(event);
}
