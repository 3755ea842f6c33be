/*
 * Polls for the active modal dialog from a 5 ms timer, which still fires inside the nested event
 * loop of a modal exec. Each visible dialog is recorded, shown to the callback and then answered.
 */
#include "ModalDriver.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

ModalDriver::ModalDriver(Answer answer) : m_answer(answer)
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer.start();
}

ModalDriver::~ModalDriver() = default;

void ModalDriver::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!dialog || !dialog->isVisible())
        return;
    SeenDialog seen;
    seen.className = dialog->metaObject()->className();
    seen.title = dialog->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        seen.text = box->text();
    else if (auto* label = dialog->findChild<QLabel*>("spn_Message"))
        seen.text = label->text();
    m_seen.append(seen);
    if (m_onSeen)
        m_onSeen();
    // Read after the callback, so a setAnswer made there already applies to this dialog.
    switch (m_answer) {
    case Accept: dialog->accept(); break;
    case Reject: dialog->reject(); break;
    case Close: dialog->close(); break;
    }
}
