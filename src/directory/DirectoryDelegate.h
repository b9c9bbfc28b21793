#pragma once
// Draws a directory entry: its name cut to what is left once its count, and a rise after the count,
// have their room. The count is never cut.

#include <QStyledItemDelegate>

namespace ov {

class DirectoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `rowHeight`: every row's height in pixels; 0: the style's.
    DirectoryDelegate(int rowHeight, QObject *parent) : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}

    struct Caption {
        QString name, count, rise; // as drawn: the name maybe cut
        QRect nameAt, countAt, riseAt;
    };
    // Where the pieces of an entry's caption go, drawn with `option`.
    Caption LaidOut(QStyleOptionViewItem option, const QModelIndex &index) const;
    // The same for an entry as `view` shows it now.
    Caption LaidOut(const QAbstractItemView *view, const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    // An entry's picture: a group's or a category's, or a page's.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    // LaidOut for an option already made for `index`.
    Caption Place(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    int rowHeight_;
};

} // namespace ov
