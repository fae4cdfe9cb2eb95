// The views: colour tables from the palette, the 8-bit buffer shown as an RGB image,
// the mapping of Qt mouse and key events to the control layer's input, and the pane
// that scales both views together.
#include "front/ZelvoView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "control/control.h"
#include "front/front_logic.h"

ZelvoView::ZelvoView(world* w, int size, QWidget* parent)
    : QWidget(parent),
      fWorld(w),
      fIdentification(size == CONTROL_MAP_SIZE ? CONTROL_MAP_VIEW : CONTROL_TERRAIN_VIEW),
      fSize(size),
      outputBuffer(size, size, QImage::Format_RGB32),
      shown(static_cast<size_t>(size) * static_cast<size_t>(size)) {
  resize(size, size);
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
  const auto view = static_cast<uint8_t>(fIdentification);
  for (int k = 0; k + 1 < clicks; k++) control_mouse(fWorld, view, click_at[k].x, click_at[k].y, click_at[k].option);
  if (mouse_down == 1 || clicks > 0) control_mouse(fWorld, view, mouse_x, mouse_y, mouse_option);
  if (key_taps > 0) {
    for (int k = 0; k < key_taps; k++) control_key(fWorld, view, tap_values[k]);
  } else if (key_down == 1) {
    control_key(fWorld, view, key_value);
  }
  clicks = 0;
  key_taps = 0;
}

bool ZelvoView::showBuffer() {
  // Fetched every frame: a repeated first start may move the work allocation.
  const uint8_t* index = control_view(fWorld, static_cast<uint8_t>(fIdentification));
  if (index == nullptr) return false;
  const size_t bytes = shown.size();
  if (shown_valid && std::memcmp(shown.data(), index, bytes) == 0) return false;
  std::memcpy(shown.data(), index, bytes);
  shown_valid = true;
  const int n = fSize;
  for (int row = 0; row < n; row++) {  // buffer row 0 is the top of the picture
    QRgb* out = reinterpret_cast<QRgb*>(outputBuffer.scanLine(row));
    const uint8_t* in = index + row * n;
    for (int column = 0; column < n; column++) out[column] = colorTable[in[column]];
  }
  update();
  return true;
}

// Nearest-neighbour onto the whole widget: the painter's default keeps pixels sharp
// at any scale, and on a high-density screen Qt scales to device pixels itself.
void ZelvoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(rect(), outputBuffer);
  if (mark_x < 0) return;
  const double scale = static_cast<double>(width()) / fSize;
  const QPointF centre((mark_x + 0.5) * scale, (mark_y + 0.5) * scale);
  const double radius = std::max(6.0, 5.0 * scale);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::black, 3.5));
  painter.drawEllipse(centre, radius, radius);
  painter.setPen(QPen(Qt::white, 1.5));
  painter.drawEllipse(centre, radius, radius);
}

void ZelvoView::setMark(int32_t x, int32_t y) {
  if (x < 0) y = -1;
  if (x == mark_x && y == mark_y) return;
  mark_x = x < 0 ? -1 : x;
  mark_y = y;
  update();
}

// The view pixel under a widget position: the position is scaled from the widget's
// size to the buffer's and floored, so a drag past the left or top edge gives
// negative values, as the control layer expects. At scale 1 it is the pixel itself.
static int32_t front_pixel(double value, int size, int shown) {
  const double v = std::floor(shown > 0 ? value * size / shown : value);
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

void BasicOpenGLView::mouseAt(QMouseEvent* event) {
  const QPointF p = event->position();
  mouse_down = 1;
  mouse_x = front_pixel(p.x(), fSize, width());
  mouse_y = front_pixel(p.y(), fSize, height());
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
  if (clicks < CLICKS) click_at[clicks++] = {mouse_x, mouse_y, mouse_option};
  emit inputArrived();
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
  if (key_taps < KEY_TAPS) tap_values[key_taps++] = key_value;
  emit inputArrived();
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
  key_taps = 0;
  mouse_down = 0;
  clicks = 0;
  ZelvoView::focusOutEvent(event);
}

ViewsPane::ViewsPane(ZelvoView* terrain, ZelvoView* map, QWidget* parent)
    : QWidget(parent), fTerrain(terrain), fMap(map) {
  terrain->setParent(this);
  map->setParent(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  place();
}

void ViewsPane::setZoom(int zoom) {
  fZoom = zoom < FIT ? FIT : (zoom > 3 ? 3 : zoom);
  updateGeometry();
  place();
}

QSize ViewsPane::sizeHint() const {
  const int z = fZoom == FIT ? 1 : fZoom;
  return {(fTerrain->viewSize() + fMap->viewSize()) * z + GAP, fTerrain->viewSize() * z};
}

// Fitting may shrink the views to a quarter; a whole zoom needs its full size, so the
// window grows with it.
QSize ViewsPane::minimumSizeHint() const {
  if (fZoom != FIT) return sizeHint();
  return {(fTerrain->viewSize() + fMap->viewSize()) / 4 + GAP, fTerrain->viewSize() / 4};
}

void ViewsPane::resizeEvent(QResizeEvent*) { place(); }

// The terrain view at the left, the map view at its top right, both at one scale.
void ViewsPane::place() {
  const int across = fTerrain->viewSize() + fMap->viewSize();
  const int down = fTerrain->viewSize();
  if (fZoom == FIT) {
    fScale = std::min(static_cast<double>(width() - GAP) / across, static_cast<double>(height()) / down);
    if (fScale <= 0) fScale = 1.0 / 4;
  } else {
    fScale = fZoom;
  }
  const int terrain = static_cast<int>(std::floor(fTerrain->viewSize() * fScale));
  const int map = static_cast<int>(std::floor(fMap->viewSize() * fScale));
  fTerrain->setGeometry(0, 0, terrain, terrain);
  fMap->setGeometry(terrain + GAP, 0, map, map);
}
