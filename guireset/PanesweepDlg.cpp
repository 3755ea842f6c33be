/*
 * Lets the user pick a product and shows the outcome of resetting its layout in the same dialog.
 * The reset button and Escape both lead to ResetGui, which checks the choice, passes the product's
 * settings file to ResetLayout and puts the returned text into the result label. The dialog stays
 * open afterwards, so a reset can be repeated; OK closes it.
 */
#include "guireset/PanesweepDlg.h"

#include "guireset/LayoutKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CPanesweepDlg::CPanesweepDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_products(new QComboBox(this)),
      m_reset(new QPushButton(QStringLiteral("Reset GUI"), this)),
      m_result(new QLabel(this)),
      m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setObjectName(QStringLiteral("Panesweep"));
    setWindowTitle(QStringLiteral("Panesweep"));
    setWindowIcon(style()->standardIcon(QStyle::SP_DialogResetButton));

    auto* prompt = new QLabel(QStringLiteral("Select Which Program You Are Using:"), this);
    // Only an entry of the list counts; typed text selects nothing.
    m_products->setEditable(true);
    m_products->setInsertPolicy(QComboBox::NoInsert);
    m_products->addItems(Panesweep::Products());
    m_products->setCurrentIndex(m_products->findText(QStringLiteral("Korvine"), Qt::MatchStartsWith));
    m_reset->setObjectName(QStringLiteral("2"));
    // Keeps the button from becoming the default when it has the focus, so Enter still means OK.
    m_reset->setAutoDefault(false);
    m_result->setObjectName(QStringLiteral("1000"));
    m_result->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_result->setWordWrap(true);
    // The result holds line breaks and may hold a file path, which must not be read as rich text.
    m_result->setTextFormat(Qt::PlainText);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);

    // Sizes in dialog units of the dialog's font, but a layout: the prompt and every
    // other text keep their whole width whatever font the desktop gives.
    m_products->setMinimumWidth(DialogUnits(0, 0, 73, 0).width());
    m_reset->setMinimumSize(DialogUnits(0, 0, 59, 14).size());
    m_result->setMinimumSize(DialogUnits(0, 0, 204, 51).size());
    m_ok->setMinimumSize(DialogUnits(0, 0, 50, 14).size());
    auto* layout = new QVBoxLayout(this);
    const QRect margins = DialogUnits(7, 7, 0, 0);
    layout->setContentsMargins(margins.x(), margins.y(), margins.x(), margins.y());
    layout->setSpacing(DialogUnits(0, 0, 0, 3).height());
    layout->addWidget(prompt, 0, Qt::AlignHCenter);
    layout->addWidget(m_products, 0, Qt::AlignHCenter);
    layout->addWidget(m_reset, 0, Qt::AlignHCenter);
    layout->addWidget(m_result, 1);
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);
    // The larger of the layout's own size and 243 by 128 units, so a wide font can grow the
    // dialog, which the user cannot resize.
    setFixedSize(layout->sizeHint().expandedTo(DialogUnits(0, 0, 243, 128).size()));

    connect(m_reset, &QPushButton::clicked, this, &CPanesweepDlg::ResetGui);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

// Dialog units of the dialog's font: a quarter of its average character width
// across, an eighth of its height down.
QRect CPanesweepDlg::DialogUnits(int x, int y, int width, int height) const
{
    const QFontMetrics metrics = fontMetrics();
    const int across = metrics.averageCharWidth();
    const int down = metrics.height();
    // Multiplied before dividing to lose less: with an average width of 7, 50 units give 350 / 4 =
    // 87 pixels, while 7 / 4 first would give 50.
    return QRect(x * across / 4, y * down / 8, width * across / 4, height * down / 8);
}

QString CPanesweepDlg::ResultText() const
{
    return m_result->text();
}

void CPanesweepDlg::ResetGui()
{
    const int selected = m_products->currentIndex();
    // Typing leaves the index where it was, so the text is compared too: with Korvine selected and
    // Korv typed, the index is still valid but the warning appears.
    if (selected < 0 || m_products->currentText() != m_products->itemText(selected)) {
        QMessageBox::warning(this, QStringLiteral("Panesweep"),
                             QStringLiteral("You must select either Korvine or Korvex in the dropdown list!"));
        return;
    }
    const QString product = m_products->itemText(selected);
    m_result->setText(Panesweep::ResetLayout(Panesweep::ProductSettingsFile(product), product));
}

// Qt calls this for Escape or a close request. QDialog::reject is not called, so the dialog stays
// open.
void CPanesweepDlg::reject()
{
    ResetGui();
}
