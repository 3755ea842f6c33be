#pragma once
// Answers the modal dialogs that code under test opens: each one is recorded
// (class, title, text) and closed the way the test asks.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

struct SeenDialog {
    QString className;
    QString title;
    QString text;
};

class ModalDriver : public QObject {
public:
    enum Answer { Accept, Reject, Close };
    explicit ModalDriver(Answer answer = Accept);
    ~ModalDriver() override;

    void setAnswer(Answer answer) { m_answer = answer; }
    const QList<SeenDialog>& seen() const { return m_seen; }
    void clear() { m_seen.clear(); }
    // Runs while each dialog is still open, before it is answered.
    void setOnSeen(std::function<void()> onSeen) { m_onSeen = std::move(onSeen); }

private:
    void poll();
    QTimer m_timer;
    Answer m_answer;
    QList<SeenDialog> m_seen;
    std::function<void()> m_onSeen;
};
