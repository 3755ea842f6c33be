#include "shell/HtmlDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QIcon StatusIcon(int statusImage)
{
    QStyle* style = QApplication::style();
    switch (statusImage) {
    case kStatusInformation: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case kStatusWarning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case kStatusError: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    default: return {};
    }
}

} // namespace

CHTMLMessageBox::CHTMLMessageBox(QWidget* parent, const QString& title, const QString& text,
                                 int statusImage, bool withCancel, bool showNote)
    : QDialog(parent), m_statusImage(statusImage)
{
    setObjectName(withCancel ? "CHTMLDialogOKCancelBox" : "CHTMLMessageBox");
    setWindowTitle(title);
    setWindowIcon(QApplication::windowIcon());
    setModal(true);

    auto* image = new QLabel(this);
    image->setObjectName("img_StatusImage");
    image->setFixedSize(40, 40);
    const QIcon icon = StatusIcon(statusImage);
    if (!icon.isNull())
        image->setPixmap(icon.pixmap(32, 32));

    m_message = new QLabel(this);
    m_message->setObjectName("spn_Message");
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setText(text);
    m_message->setMinimumWidth(320);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* top = new QHBoxLayout;
    top->addWidget(image, 0, Qt::AlignTop);
    top->addWidget(m_message, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName("ButtonOK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    if (withCancel) {
        QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
        cancel->setObjectName("ButtonCancel");
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    if (withCancel) {
        m_note = new QLabel(this);
        m_note->setObjectName("tr_NagMessage");
        m_note->setTextFormat(Qt::PlainText);
        m_note->setText(
            QStringLiteral("note: You can turn off this nag in the \"Other Options\" options tab."));
        m_note->setVisible(showNote);
        layout->addWidget(m_note);
    }
    layout->addWidget(buttons);
}

QString CHTMLMessageBox::messageText() const
{
    return m_message->text();
}

bool CHTMLMessageBox::noteShown() const
{
    return m_note && !m_note->isHidden();
}

void CHTMLMessageBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, QColor(229, 223, 217));
    gradient.setColorAt(1, Qt::white);
    painter.fillRect(rect(), gradient);
}

void HtmlMessageBox(QWidget* parent, const QString& title, const QString& text, int statusImage)
{
    CHTMLMessageBox box(parent, title, text, statusImage);
    box.exec();
}

int HtmlConfirmBox(QWidget* parent, const QString& title, const QString& text, int statusImage,
                   bool showNote)
{
    CHTMLDialogOKCancelBox box(parent, title, text, statusImage, showNote);
    return box.exec() == QDialog::Accepted ? kConfirmOk : kConfirmCancel;
}

void AppMessageBox(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
