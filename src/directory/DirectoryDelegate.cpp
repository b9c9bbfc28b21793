/*
 * Paints a directory entry in three pieces, the name, its count in brackets and an optional rise
 * mark, after the style has drawn the background, selection and icon with the text cleared. Place
 * works out where the pieces go inside the style's text rectangle, and paint and both LaidOut
 * overloads all go through it, so what other code measures matches what is drawn. List and note
 * rows are left to the base delegate. sizeHint widens the base hint for the rise mark and fixes
 * the height when a row height was given.
 */
#include "directory/DirectoryDelegate.h"

#include "directory/DirectoryModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

namespace ov {
namespace {

constexpr int kRiseGap = 4; // between the count and its rise
const QColor kRiseColour(0xC0, 0x40, 0x00);

QString RiseText(const QModelIndex &index)
{
    // Callers take an empty mark to mean no rise and give it no room.
    return IncreaseMark(index.data(DirectoryModel::RiseRole).toInt());
}

// Lists and notes are drawn as plain text by the base delegate; every other kind is an entry with
// a count and a picture.
bool IsEntry(const QModelIndex &index)
{
    const auto kind = static_cast<DirectoryNode::Kind>(index.data(DirectoryModel::KindRole).toInt());
    return kind != DirectoryNode::Kind::Note && kind != DirectoryNode::Kind::List;
}

} // namespace

DirectoryDelegate::Caption DirectoryDelegate::LaidOut(QStyleOptionViewItem option, const QModelIndex &index) const
{
    // `option` is a copy, so filling it and clearing its text leaves the caller's option
    // untouched.
    initStyleOption(&option, index);
    option.text.clear(); // drawn in pieces: the style need not lay out the whole caption
    return Place(option, index);
}

DirectoryDelegate::Caption DirectoryDelegate::Place(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *w = option.widget;
    // The style's text rectangle already leaves out the icon and margins, and the pieces go left
    // to right inside it.
    const QRect text = (w ? w->style() : QApplication::style())->subElementRect(QStyle::SE_ItemViewItemText, &option, w);
    const QFontMetrics &metrics = option.fontMetrics;
    Caption c;
    // The count is always shown whole: a count of 42 gives "(42)".
    c.count = QLatin1Char('(') + QString::number(index.data(DirectoryModel::CountRole).toInt()) + QLatin1Char(')');
    c.rise = RiseText(index);
    const int countWidth = metrics.horizontalAdvance(c.count);
    const int riseWidth = c.rise.isEmpty() ? 0 : metrics.horizontalAdvance(c.rise);
    const int riseRoom = c.rise.isEmpty() ? 0 : kRiseGap + riseWidth;
    // A name that fits whole is measured once; only one that does not is cut, and measured again.
    const QString name = index.data(DirectoryModel::NameRole).toString();
    // For a 200-pixel text rectangle, a 30-pixel count and a 16-pixel rise with its 4-pixel gap,
    // the name gets 150 pixels. The clamp keeps a narrow column from passing a negative width to
    // elidedText.
    const int room = std::max(0, text.width() - countWidth - riseRoom);
    int nameWidth = metrics.horizontalAdvance(name);
    if (nameWidth < room) { // below, as the width is rounded
        c.name = name;
    } else {
        // The cut name is measured again so the count follows the visible text, not the end of
        // `room`.
        c.name = metrics.elidedText(name, Qt::ElideRight, room);
        nameWidth = metrics.horizontalAdvance(c.name);
    }
    c.nameAt = QRect(text.left(), text.top(), nameWidth, text.height());
    // QRect::right() is left + width - 1, so the count starts exactly `nameWidth` pixels after the
    // name's left edge.
    c.countAt = QRect(c.nameAt.right() + 1, text.top(), countWidth, text.height());
    // With no rise, riseWidth is 0 and nothing is drawn there.
    c.riseAt = QRect(c.countAt.right() + 1 + kRiseGap, text.top(), riseWidth, text.height());
    return c;
}

DirectoryDelegate::Caption DirectoryDelegate::LaidOut(const QAbstractItemView *view, const QModelIndex &index) const
{
    // The option is built the way the view builds it for painting, so the rectangles match what is
    // on screen.
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.widget = view;
    option.rect = view->visualRect(index);
    // Without a valid icon size the view's decoration is taken as 16 by 16.
    option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
    option.showDecorationSelected = true;
    return LaidOut(option, index);
}

void DirectoryDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!IsEntry(index))
        return;
    // Loaded once and shared by every row for the rest of the process.
    static const QIcon group(QStringLiteral(":/orvane/dir-group.png")), page(QStringLiteral(":/orvane/dir-page.png"));
    // Groups and categories share one picture; only pages get the page picture.
    const bool isPage = index.data(DirectoryModel::KindRole).toInt() == static_cast<int>(DirectoryNode::Kind::Page);
    option->icon = isPage ? page : group;
    option->features |= QStyleOptionViewItem::HasDecoration;
}

void DirectoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!IsEntry(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    // With no text the style draws only the background, selection and icon, and the pieces are
    // drawn after it.
    o.text.clear(); // the pieces are drawn below
    const Caption c = Place(o, index);
    const QWidget *w = o.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);

    const bool selected = o.state & QStyle::State_Selected;
    const bool stale = index.data(DirectoryModel::StaleRole).toBool();
    painter->save();
    painter->setFont(o.font);
    // Selected rows are white; stale entries are gray; all others use the palette's text colour.
    painter->setPen(selected ? QColor(Qt::white) : stale ? QColor(Qt::gray) : o.palette.color(QPalette::Text));
    // The pieces share one baseline, drawn from a point: laying out text in a rectangle, three times a
    // row, cost as much as the rest of the row.
    const QFontMetricsF metrics(o.font);
    // The font's line is centred in the name's rectangle: with a height of 20, a font height of 14
    // and an ascent of 11, the baseline is top + 3 + 11.
    const qreal baseline = c.nameAt.top() + (c.nameAt.height() - metrics.height()) / 2 + metrics.ascent();
    painter->drawText(QPointF(c.nameAt.left(), baseline), c.name);
    painter->drawText(QPointF(c.countAt.left(), baseline), c.count);
    if (!c.rise.isEmpty()) {
        // The rise keeps its own colour unless the row is selected.
        painter->setPen(selected ? QColor(Qt::white) : kRiseColour);
        painter->drawText(QPointF(c.riseAt.left(), baseline), c.rise);
    }
    painter->restore();
}

QSize DirectoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The base hint measures the display text, which already holds the name and the count; the
    // rise is not part of it and is added here.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (const QString rise = RiseText(index); !rise.isEmpty())
        size.rwidth() += kRiseGap + option.fontMetrics.horizontalAdvance(rise);
    // A row height of 0 leaves the style's height.
    if (rowHeight_ > 0)
        size.setHeight(rowHeight_);
    return size;
}

} // namespace ov
