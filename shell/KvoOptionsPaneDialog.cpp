/*
 * Gives the option panes their shared controls and the path from a control to the option state.
 * Derived panes create controls through the Make and Add helpers, which register them by id; the
 * setters and getters then look them up and ignore ids that are absent or of the wrong kind. User
 * edits in number boxes pass through a correction before they are stored, and check boxes can
 * invert a flag directly.
 */
#include "shell/KvoOptionsPaneDialog.h"

#include "platform/Shell.h"
#include "resources/StringTable.h"
#include "settings/COptionState.h"
#include "settings/OptionTable.h"
#include "shell/KvoLeftTextCheckBox.h"
#include "shell/KvoLimitEdit.h"
#include "shell/KvoLimitTextEdit.h"
#include "shell/KvoPaneToolTip.h"
#include "shell/KvoSpinButton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

CKvoOptionsPaneDialog::CKvoOptionsPaneDialog(int templateId, int captionStringId,
                                             COptionState& options, QWidget* parent)
    : QWidget(parent),
      m_options(options),
      m_templateId(templateId),
      m_homeDirectory(ProgramHomeDirectory()),
      m_toolTip(new CKvoPaneToolTip(this))
{
    setWindowTitle(LoadString(captionStringId));
}

// Ids must be unique within a pane: a second control with the same id replaces the first in the
// lookup. The table only points to the controls; their Qt parents own them.
void CKvoOptionsPaneDialog::Register(int id, QWidget* control)
{
    control->setObjectName(QString::number(id));
    m_controls.insert(id, control);
}

QGroupBox* CKvoOptionsPaneDialog::MakeGroup(int id, const QString& caption)
{
    auto* group = new QGroupBox(caption, this);
    Register(id, group);
    return group;
}

// The click inverts the stored option instead of copying the check mark, so box and option must
// agree beforehand. Code that calls SetChecked on such a box has to bring the option in line
// itself.
QCheckBox* CKvoOptionsPaneDialog::MakeCheckBox(int id, const QString& caption, bool checked,
                                               bool Options::* invertOnClick)
{
    // A caption that ends in a colon labels the box that follows it.
    QCheckBox* box = caption.endsWith(u':') ? new CKvoLeftTextCheckBox(caption, this)
                                            : new QCheckBox(caption, this);
    box->setChecked(checked);
    Register(id, box);
    if (invertOnClick) {
        connect(box, &QCheckBox::clicked, this, [this, invertOnClick] {
            m_options.Update([invertOnClick](Options& o) { o.*invertOnClick = !(o.*invertOnClick); });
        });
    }
    return box;
}

// The option must be in the table, since its entry is used below without a further test. The order
// matters: both controls are registered before the limits are applied, because those are found by
// id, and the handler is connected last, so filling in the first value does not write to the
// option state.
CKvoLimitEdit* CKvoOptionsPaneDialog::AddNumberRow(QGridLayout* grid, int row, const QString& label,
                                                   int boxId, int spinId, QStringView optionName,
                                                   int Options::* member, int value, int unitId,
                                                   const QString& unit)
{
    const OptionDef* option = FindOption(optionName);
    Q_ASSERT(option && option->m_controlId == boxId);
    auto* box = new CKvoLimitEdit(this);
    auto* spin = new CKvoSpinButton(box, this);
    Register(boxId, box);
    Register(spinId, spin);
    // Stored under the box's id, not its own, because the table knows an option by its box.
    m_spins.insert(boxId, spin);
    ApplyOptionLimits(optionName);
    box->SetProgramText(QString::number(value));
    const BoxCorrectionKind kind = option->m_correction;
    connect(box, &QLineEdit::textChanged, this,
            [this, box, kind, member] { OnNumberBoxChanged(box, kind, member); });

    auto* caption = new QLabel(label, this);
    caption->setBuddy(box);
    auto* field = new QHBoxLayout;
    field->setSpacing(0);
    field->addWidget(box);
    field->addWidget(spin);
    if (unitId != 0) {
        auto* unitLabel = new QLabel(unit, this);
        Register(unitId, unitLabel);
        field->addSpacing(4);
        field->addWidget(unitLabel);
    }
    field->addStretch(1);
    // Wide enough for as many zeros as the limit allows, but at least three, plus 16 pixels. A
    // limit of 5 gives five zeros; 1, or 0 for no limit, gives three.
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QString(std::max(option->m_lengthLimit, 3), u'0')) + 16);
    grid->addWidget(caption, row, 0);
    grid->addLayout(field, row, 1);
    return box;
}

// Runs on every text change. Suppose the box is emptied and the correction supplies "1": the first
// pass writes "1" into the box, which calls this method again; that inner pass finds nothing to
// rewrite and stores the value, and the outer pass only selects the text and returns.
void CKvoOptionsPaneDialog::OnNumberBoxChanged(CKvoLimitEdit* box, BoxCorrectionKind kind,
                                               int Options::* member)
{
    const BoxCorrection corrected = CorrectNumberBox(kind, box->text());
    // The comparison ends the recursion: SetProgramText reports even an unchanged text, so
    // rewriting an equal one would go round forever.
    if (corrected.m_rewrite && corrected.m_text != box->text()) {
        // The box reports the corrected text again, and that report sets the option.
        box->SetProgramText(corrected.m_text);
        // The user who emptied the box goes on typing: the next keys replace the
        // stand-in instead of being added to it ("1" + "20" would be 120).
        if (corrected.m_standIn && box->hasFocus())
            box->selectAll();
        return;
    }
    m_options.Update([&](Options& o) { o.*member = corrected.m_value; });
}

// Relies on the controls being registered already. An unknown name leaves everything as it is.
void CKvoOptionsPaneDialog::ApplyOptionLimits(QStringView optionName)
{
    const OptionDef* option = FindOption(optionName);
    if (!option)
        return;
    if (option->HasSpin())
        SetSpinRange(option->m_controlId, option->m_spinMinimum, option->m_spinMaximum);
    SetBoxLimit(option->m_controlId, option->m_lengthLimit);
}

void CKvoOptionsPaneDialog::SetToolTipText(int id, const QString& text)
{
    if (QWidget* control = Control(id))
        m_toolTip->SetText(control, text);
}

// CKvoLimitEdit is itself a QLineEdit, so it must be tested first; the plain setText would stay
// silent for an equal text. For an unknown id the casts get nullptr and nothing happens.
void CKvoOptionsPaneDialog::SetBoxText(int id, const QString& text)
{
    QWidget* control = Control(id);
    if (auto* box = qobject_cast<CKvoLimitEdit*>(control))
        box->SetProgramText(text);
    else if (auto* multi = qobject_cast<CKvoLimitTextEdit*>(control))
        multi->SetProgramText(text);
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(text);
}

// One cast to QLineEdit covers the limited boxes too. Other controls and unknown ids give an empty
// string, which looks the same as an empty box.
QString CKvoOptionsPaneDialog::BoxText(int id) const
{
    QWidget* control = Control(id);
    if (auto* line = qobject_cast<QLineEdit*>(control))
        return line->text();
    if (auto* multi = qobject_cast<CKvoLimitTextEdit*>(control))
        return multi->Text();
    return QString();
}

void CKvoOptionsPaneDialog::SetBoxLimit(int id, int limit)
{
    QWidget* control = Control(id);
    if (auto* box = qobject_cast<CKvoLimitEdit*>(control))
        box->SetLimitText(limit);
    else if (auto* multi = qobject_cast<CKvoLimitTextEdit*>(control))
        multi->SetLimitText(limit);
}

// The 0 also comes back for controls that carry no limit here, such as a plain QLineEdit.
int CKvoOptionsPaneDialog::BoxLimit(int id) const
{
    QWidget* control = Control(id);
    if (auto* box = qobject_cast<CKvoLimitEdit*>(control))
        return box->LimitText();
    if (auto* multi = qobject_cast<CKvoLimitTextEdit*>(control))
        return multi->LimitText();
    return 0;
}

void CKvoOptionsPaneDialog::SetSpinRange(int boxId, int minimum, int maximum)
{
    if (CKvoSpinButton* spin = Spin(boxId))
        spin->SetRange(minimum, maximum);
}

// Checking a radio button unchecks its siblings; unchecking the chosen one of several has no
// effect in Qt, so check another instead.
void CKvoOptionsPaneDialog::SetChecked(int id, bool checked)
{
    if (auto* button = qobject_cast<QAbstractButton*>(Control(id)))
        button->setChecked(checked);
}

// An unknown id or a control that is no button counts as unchecked.
bool CKvoOptionsPaneDialog::IsChecked(int id) const
{
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    return button && button->isChecked();
}

QString CKvoOptionsPaneDialog::ToolTipText(int id) const
{
    QWidget* control = Control(id);
    return control ? m_toolTip->TextFor(control) : QString();
}
