#pragma once
// The tooltip of an option pane: one text per control, fixed or computed at the
// moment the tip is shown, in lines no wider than 500 pixels.
#include <QObject>
#include <QPoint>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QFontMetrics;
class QWidget;

class CKvoPaneToolTip : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxTipWidth = 500;

    explicit CKvoPaneToolTip(QObject* parent = nullptr);

    void SetText(QWidget* control, const QString& text);
    void SetTextFunction(QWidget* control, std::function<QString()> function);
    // The text for the point of the control the mouse rests on.
    void SetTextAtFunction(QWidget* control, std::function<QString(const QPoint&)> function);
    // The text the control's tip shows now, at that point of it; empty for a control
    // without one.
    QString TextFor(const QWidget* control, const QPoint& at = QPoint()) const;

    // Lines of text as shown: "\n" breaks a line, and a line wider than maxWidth
    // breaks at the blank before the word that does not fit (a single overlong
    // word breaks between characters).
    static QStringList WrapLines(const QString& text, const QFontMetrics& metrics,
                                 int maxWidth = kMaxTipWidth);
    // The tip text for QToolTip: the wrapped lines, kept apart as written and never
    // read as markup.
    static QString TipMarkup(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tip {
        QString m_text;
        std::function<QString()> m_function;
        std::function<QString(const QPoint&)> m_atFunction;
    };
    void Watch(QWidget* control);

    QHash<const QWidget*, Tip> m_tips;
};
