/*
 * Holds texts as items of a one-column tree and looks after their order, selection and column
 * width. SetTexts and Append add entries in the order given; Sort reorders them through the item's
 * operator<, which goes to CompareTexts. Sort also records the state that decides the next click's
 * direction and the header tip. Adding or removing entries ends in FitColumn, as does a resize.
 */
#include "shell/scans/CScanListCtrl.h"

#include <QHeaderView>
#include <QResizeEvent>

#include <algorithm>

namespace {

char16_t FoldAToZ(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? char16_t(u - u'A' + u'a') : u;
}

class CScanListItem : public QTreeWidgetItem {
public:
    explicit CScanListItem(const QString& text) : QTreeWidgetItem(QStringList{text})
    {
        setTextAlignment(0, Qt::AlignCenter);
    }
    // sortItems orders through this operator, so entries must be made as CScanListItem; plain
    // items would sort by Qt's own comparison.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        return CScanListCtrl::CompareTexts(text(0), other.text(0)) < 0;
    }
};

} // namespace

int CScanListCtrl::CompareTexts(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = FoldAToZ(a[i]), y = FoldAToZ(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

CScanListCtrl::CScanListCtrl(const QString& headerText, int initialWidth, QWidget* parent)
    : QTreeWidget(parent), m_initialWidth(initialWidth)
{
    setColumnCount(1);
    setHeaderLabels({headerText});
    headerItem()->setTextAlignment(0, Qt::AlignCenter);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::PreventContextMenu);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    setColumnWidth(0, initialWidth);
    // An unsorted or descending list turns ascending, an ascending one descending.
    connect(header(), &QHeaderView::sectionClicked, this,
            [this] { Sort(m_sort != SortState::Ascending); });
    connect(this, &QTreeWidget::itemClicked, this, [this] { emit entryClicked(FocusedText()); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { emit entryDoubleClicked(FocusedText()); });
}

QString CScanListCtrl::TextAt(int index) const
{
    const QTreeWidgetItem* item = topLevelItem(index);
    return item ? item->text(0) : QString();
}

QStringList CScanListCtrl::Texts() const
{
    QStringList texts;
    texts.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        texts << topLevelItem(i)->text(0);
    return texts;
}

void CScanListCtrl::SetTexts(const QStringList& texts)
{
    clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(texts.size());
    for (const QString& text : texts)
        items << new CScanListItem(text);
    addTopLevelItems(items);
    FitColumn();
}

int CScanListCtrl::FindExact(const QString& text) const
{
    // "Host" and "host" differ here, although CompareTexts ranks them equal.
    for (int i = 0; i < Count(); ++i)
        if (topLevelItem(i)->text(0) == text)
            return i;
    return -1;
}

void CScanListCtrl::Append(const QString& text)
{
    addTopLevelItem(new CScanListItem(text));
    FitColumn();
}

void CScanListCtrl::RemoveAt(int index)
{
    // takeTopLevelItem hands over ownership, hence the delete; an index out of range gives null,
    // which delete ignores.
    delete takeTopLevelItem(index);
    FitColumn();
}

int CScanListCtrl::RemoveAndSelectNext(int index)
{
    RemoveAt(index);
    if (Count() == 0)
        return -1;
    // Removing index 2 of three entries leaves two, so min(2, 1) selects index 1; removing index 0
    // selects the new index 0.
    const int next = std::min(index, Count() - 1);
    SelectAndFocus(next);
    return next;
}

void CScanListCtrl::SelectAndFocus(int index)
{
    QTreeWidgetItem* item = topLevelItem(index);
    if (!item)
        return;
    setCurrentItem(item);
    scrollToItem(item);
}

QString CScanListCtrl::FocusedText() const
{
    const QTreeWidgetItem* item = currentItem();
    return item ? item->text(0) : QString();
}

void CScanListCtrl::Sort(bool ascending)
{
    const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    sortItems(0, order);
    m_sort = ascending ? SortState::Ascending : SortState::Descending;
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(0, order);
}

void CScanListCtrl::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    FitColumn();
}

// As wide as the list, or as its widest entry or the header when wider.
void CScanListCtrl::FitColumn()
{
    const int contents = std::max(sizeHintForColumn(0), header()->sectionSizeHint(0));
    setColumnWidth(0, std::max(viewport()->width(), contents));
}

QSize CScanListCtrl::sizeHint() const
{
    const QSize hint = QTreeWidget::sizeHint();
    // The frame is added on both sides so that the inside gets the initial width: 239 with a frame
    // of 1 asks for 241.
    return QSize(m_initialWidth + 2 * frameWidth(), hint.height());
}
