#pragma once
// The About box: name, version, maker and release date, the buttons e-mail, web
// page, help and OK, and the release notes below them.
#include <QDialog>

class CHTMLAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CHTMLAboutDialog(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
