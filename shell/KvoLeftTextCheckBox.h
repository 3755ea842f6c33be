#pragma once
// A check box with its caption on the left of the box. Only the picture is
// mirrored; the caption reads as written.
#include <QCheckBox>

class QStyleOptionButton;

class CKvoLeftTextCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CKvoLeftTextCheckBox(const QString& text, QWidget* parent = nullptr)
        : QCheckBox(text, parent)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void InitMirroredOption(QStyleOptionButton* option) const;
};
