#pragma once
// The strip above the pages: address box, go button, search-engine chooser and search box.

#include <QWidget>

class QComboBox;
class QLineEdit;
class QMenu;
class QToolButton;

namespace ov {

class TAddressRow : public QWidget {
    Q_OBJECT
public:
    TAddressRow(const QString &localSite, QWidget *parent);

    QComboBox *ieAddress() const { return ieAddress_; }
    QToolButton *btnMainSearch() const { return btnMainSearch_; }
    QLineEdit *beSreach() const { return beSreach_; }
    QMenu *pmDirList() const { return pmDirList_; }

    // The go button and Enter in the address box.
    void Go();
    // The search box's button and Enter in it.
    void Search();
    // The address of the page being looked at; what the user is typing is left alone.
    void FollowPage(const QString &address);
    // Focus in the address box with its text selected, ready to be typed over.
    void EditAddress();

signals:
    void OpenAddress(const QString &address);

private:
    QString localSite_;
    QComboBox *ieAddress_;
    QToolButton *btnMainSearch_;
    QLineEdit *beSreach_;
    QMenu *pmDirList_;
};

} // namespace ov
