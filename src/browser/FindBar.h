#pragma once
// The find bar under the pages: finds in the page being looked at as the user types, shows which match
// of how many is selected, and steps through them.

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace ov {

class WebBrowser;

class FindBar : public QWidget {
    Q_OBJECT
public:
    // `target` gives the page being looked at.
    FindBar(std::function<WebBrowser *()> target, QWidget *parent);

    // Shows the bar with the focus in its field, its text selected, and searches again.
    void Open();
    // The next (or previous) match; opens the bar when there is nothing to step through yet.
    void Step(bool backward);
    void Close();
    // Searches the page being looked at again, as after a tab switch.
    void Search();

    QLineEdit *Field() const { return edtFind_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Find(bool backward);

    std::function<WebBrowser *()> target_;
    QLineEdit *edtFind_;
    QLabel *lblFindCount_;
};

} // namespace ov
