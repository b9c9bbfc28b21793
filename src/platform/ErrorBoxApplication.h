#pragma once

#include <QApplication>
#include <QTranslator>

#include <exception>

namespace ov {

// Shows an error that no handler caught in a critical message box titled with the program's name,
// instead of letting it end the process.
void ShowErrorBox(const std::exception &e);

// Every program's application object. Qt's own buttons and standard dialogs speak Chinese, like the
// rest of the programs, whatever the system's language.
class ErrorBoxApplication : public QApplication {
public:
    ErrorBoxApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

private:
    QTranslator qt_, webEngine_;
};

} // namespace ov
