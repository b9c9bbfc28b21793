#pragma once

#include <QDialog>

class QWebEngineProfile;

namespace ov {

// The browser engine's own settings: clear cookies, clear cache and history, load images or not.
class InternetOptionsDialog : public QDialog {
    Q_OBJECT
public:
    InternetOptionsDialog(QWebEngineProfile *profile, QWidget *parent);
};

} // namespace ov
