#pragma once
// The program's message and confirmation boxes. Texts are always shown as plain
// text: they may carry host names or file names typed by the user.
#include "platform/StatusImage.h"

#include <QDialog>
#include <QString>

class QLabel;
class QWidget;

enum ConfirmResult { kConfirmOk = 1, kConfirmCancel = 2 };

class CHTMLMessageBox : public QDialog {
    Q_OBJECT
public:
    CHTMLMessageBox(QWidget* parent, const QString& title, const QString& text, int statusImage,
                    bool withCancel = false, bool showNote = false);

    QString messageText() const;
    int statusImage() const { return m_statusImage; }
    bool noteShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_message = nullptr;
    QLabel* m_note = nullptr;
    int m_statusImage = 0;
};

class CHTMLDialogOKCancelBox : public CHTMLMessageBox {
    Q_OBJECT
public:
    CHTMLDialogOKCancelBox(QWidget* parent, const QString& title, const QString& text,
                           int statusImage, bool showNote)
        : CHTMLMessageBox(parent, title, text, statusImage, true, showNote)
    {
    }
};

// Modal; returns when the user presses OK or closes the window.
void HtmlMessageBox(QWidget* parent, const QString& title, const QString& text, int statusImage);
// Modal; kConfirmOk or kConfirmCancel (closing the window counts as Cancel).
int HtmlConfirmBox(QWidget* parent, const QString& title, const QString& text, int statusImage,
                   bool showNote);
// The plain application message box with an exclamation icon that worker-side
// failures use.
void AppMessageBox(QWidget* parent, const QString& text);
