#pragma once
// The status bar of the main window: fixed panes addressed by their ids, each with
// its own text, colours and tooltip, that report double-clicks.
#include <QColor>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QStatusBar>

class CStatusPane : public QLabel {
    Q_OBJECT
public:
    // width is the least width; a pane also grows to show each of fitTexts whole.
    CStatusPane(int id, int width, bool stretch, QWidget* parent, const QStringList& fitTexts = {});
    int id() const { return m_id; }
    // An invalid colour gives the pane the theme's colour back.
    void SetTextColor(const QColor& color);
    void SetBackgroundColor(const QColor& color);
    QColor TextColor() const { return m_textColor; }
    QColor BackgroundColor() const { return m_background; }

signals:
    void doubleClicked(int id);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyColors();
    void FixSize();
    int m_id;
    int m_leastWidth;
    bool m_stretch;
    QStringList m_fitTexts;
    QColor m_textColor;
    QColor m_background;
};

class CMFCFriendlyStatusbar : public QStatusBar {
    Q_OBJECT
public:
    struct PaneDef {
        int id;
        int width;
        bool stretch;
        QStringList fitTexts = {};   // the longest texts the pane shows
    };
    explicit CMFCFriendlyStatusbar(QWidget* parent = nullptr);

    // Replaces the panes, left to right.
    void SetIndicators(const QList<PaneDef>& panes);
    CStatusPane* Pane(int id) const;
    QList<int> PaneIds() const;

    void SetPaneText(int id, const QString& text);
    QString PaneText(int id) const;
    void SetPaneTextColor(int id, const QColor& color);
    void SetPaneBackgroundColor(int id, const QColor& color);
    void SetTipText(int id, const QString& tip);
    void EnablePaneDoubleClick(bool enable) { m_doubleClicks = enable; }

signals:
    void paneDoubleClicked(int id);

private:
    QList<CStatusPane*> m_panes;
    bool m_doubleClicks = false;
};
