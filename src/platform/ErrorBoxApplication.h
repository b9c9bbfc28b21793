#pragma once

#include <QApplication>

#include <exception>

namespace ov {

// Shows an error that no handler caught in a critical message box titled with the program's name,
// instead of letting it end the process.
void ShowErrorBox(const std::exception &e);

class ErrorBoxApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace ov
