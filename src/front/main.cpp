// zelvo: the desktop application. Files named on the command line are opened as
// simulations or scripts, told apart by their contents.
#include <QApplication>

#include "front/ZelvoWindow.h"
#include "front/front_file.h"
#include "front/front_logic.h"

int main(int argc, char** argv) {
  int result = 0;
  {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zelvo"));
    QApplication::setApplicationName(QStringLiteral("Zelvo"));
    ZelvoWindow window(front_clock_convert(front_wall_clock()));
    QStringList simulations;
    QStringList scripts;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (const QString& path : arguments) {
      (front_is_simulation_file(path) ? simulations : scripts).append(path);
    }
    if (!simulations.isEmpty()) window.openSimulations(simulations);
    if (!scripts.isEmpty()) window.openScripts(scripts);
    window.show();
    result = app.exec();
  }
  return result;
}
