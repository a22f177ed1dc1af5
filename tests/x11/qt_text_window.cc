// A Qt plain text editor over the whole screen, for the tests of text typed into real
// applications; it reports as tests/x11/text_report.h says.
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTimer>

#include "tests/x11/text_report.h"

namespace input_relay {

namespace {

class Editor : public QPlainTextEdit {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Escape) {
      QPlainTextEdit::keyPressEvent(event);
      return;
    }
    QByteArray text = toPlainText().toUtf8();
    reportText(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    clear();
  }
  void showEvent(QShowEvent* event) override {
    QPlainTextEdit::showEvent(event);
    // Once the window is up at the server.
    QTimer::singleShot(0, [] { reportReady(); });
  }
};

}  // namespace

}  // namespace input_relay

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  input_relay::Editor editor;
  editor.setGeometry(0, 0, 1024, 768);
  editor.show();
  editor.setFocus();
  return QApplication::exec();
}
