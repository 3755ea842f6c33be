#pragma once
// Panesweep's one dialog: choose a product, press "Reset GUI" (or Esc) as often as
// wanted, read the result, and leave with OK.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class CPanesweepDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CPanesweepDlg(QWidget* parent = nullptr);

    QComboBox* Products() const { return m_products; }
    QPushButton* ResetButton() const { return m_reset; }
    QPushButton* OkButton() const { return m_ok; }
    QString ResultText() const;

    // Command 2: deletes the chosen product's layout keys and shows the result.
    void ResetGui();

public slots:
    // Esc and the window's close request run the reset; only OK closes.
    void reject() override;

private:
    QRect DialogUnits(int x, int y, int width, int height) const;

    QComboBox* m_products;
    QPushButton* m_reset;
    QLabel* m_result;
    QPushButton* m_ok;
};
