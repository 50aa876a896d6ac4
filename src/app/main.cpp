#include <QApplication>
#include <QLabel>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QLabel shell(QStringLiteral("Vantiro"));
  shell.setWindowTitle(QStringLiteral("Vantiro"));
  shell.resize(400, 200);
  shell.show();
  return app.exec();
}
