#pragma once
// What the two scan lists share: one centred column of texts, each item holding its
// own copy; sorting by a click on the column header or by Autosort, with the
// comparison that folds only the letters A to Z; the header's tip that offers the
// next sort; the column kept as wide as the list.
#include <QString>
#include <QStringList>
#include <QTreeWidget>

class CScanListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    enum class SortState { Unsorted, Ascending, Descending };

    // Below 0, 0 or above 0 as a sorts before, with or after b: code unit by code unit,
    // "A" to "Z" taken as "a" to "z"; a text that is the start of the other goes first.
    static int CompareTexts(QStringView a, QStringView b);

    int Count() const { return topLevelItemCount(); }
    QString TextAt(int index) const;
    // Every entry's text in display order.
    QStringList Texts() const;
    // Replaces every entry.
    void SetTexts(const QStringList& texts);
    // The first entry whose text equals text exactly (case-sensitive, whole text); -1 when none.
    int FindExact(const QString& text) const;
    void Append(const QString& text);
    void RemoveAt(int index);
    // Removes the entry and selects the one that takes its place, or the last one
    // when it was the last. The index selected; -1 when the list is empty then.
    int RemoveAndSelectNext(int index);
    // Selects the entry, makes it the focused one and scrolls it into view.
    void SelectAndFocus(int index);
    // The text of the focused entry; empty when none.
    QString FocusedText() const;

    // Sorts column 0 and shows the new state in the header and its tip.
    void Sort(bool ascending);
    SortState SortOrder() const { return m_sort; }
    // The header's tip for the current sort state.
    QString HeaderTip() const { return SortTip(m_sort); }

signals:
    // A click or double click on an entry, with the focused entry's text.
    void entryClicked(const QString& text);
    void entryDoubleClicked(const QString& text);

protected:
    CScanListCtrl(const QString& headerText, int initialWidth, QWidget* parent);
    virtual QString SortTip(SortState state) const = 0;
    void resizeEvent(QResizeEvent* event) override;
    QSize sizeHint() const override;

private:
    void FitColumn();

    int m_initialWidth;
    SortState m_sort = SortState::Unsorted;
};
