#pragma once

#include <QDialog>

class QComboBox;

namespace ov {

// "打开URL": asks for an address and opens it in the first page.
class TFrmNewURL : public QDialog {
    Q_OBJECT
public:
    TFrmNewURL(const QString &initialUrl, const QStringList &history, QWidget *parent);
    QString Url() const;

private:
    QComboBox *edtURL_;
};

} // namespace ov
