#pragma once
// What the option panes share: controls found by id, number boxes with spin
// buttons whose corrections feed the option state, check boxes, and the pane's
// tooltip.
#include "settings/OptionCorrections.h"
#include "settings/OptionValues.h"

#include <QHash>
#include <QWidget>

class CKvoLimitEdit;
class CKvoPaneToolTip;
class CKvoSpinButton;
class COptionState;
class QCheckBox;
class QGridLayout;
class QGroupBox;

class CKvoOptionsPaneDialog : public QWidget {
    Q_OBJECT
public:
    int TemplateId() const { return m_templateId; }
    COptionState& OptionState() const { return m_options; }

    // A control of this pane by id; nullptr for an id the pane does not have.
    QWidget* Control(int id) const { return m_controls.value(id); }

    // Puts text into a box as the program does. Single-line boxes report it to their
    // handler (also when the text stays the same), so their corrections apply.
    void SetBoxText(int id, const QString& text);
    QString BoxText(int id) const;
    // Most characters the user may type into a box; 0 for no limit.
    void SetBoxLimit(int id, int limit);
    int BoxLimit(int id) const;
    // The spin button of a number box, by the box's id.
    CKvoSpinButton* Spin(int boxId) const { return m_spins.value(boxId); }
    void SetSpinRange(int boxId, int minimum, int maximum);
    // Check boxes and radio buttons; no click handler runs.
    void SetChecked(int id, bool checked);
    bool IsChecked(int id) const;

    // The tooltip text of a control as it would be shown now.
    QString ToolTipText(int id) const;
    CKvoPaneToolTip* ToolTip() const { return m_toolTip; }

    // The program's home directory (with a trailing separator): the place of the
    // export file and the log's default folder.
    QString HomeDirectory() const { return m_homeDirectory; }
    void SetHomeDirectory(const QString& directory) { m_homeDirectory = directory; }

protected:
    CKvoOptionsPaneDialog(int templateId, int captionStringId, COptionState& options,
                          QWidget* parent);

    void Register(int id, QWidget* control);
    QGroupBox* MakeGroup(int id, const QString& caption);
    // A check box; with a member, a click inverts that option.
    QCheckBox* MakeCheckBox(int id, const QString& caption, bool checked,
                            bool Options::* invertOnClick = nullptr);
    // Label, number box and spin button in one row of the grid, plus an optional unit
    // label. The box shows the value, takes the spin range and limit of the option
    // that it shows, and on every change applies its correction and hands the
    // corrected value to the option state.
    CKvoLimitEdit* AddNumberRow(QGridLayout* grid, int row, const QString& label, int boxId,
                                int spinId, QStringView optionName, int Options::* member,
                                int value, int unitId = 0, const QString& unit = QString());
    void SetToolTipText(int id, const QString& text);
    // The spin range and limit that the option table gives the option's control.
    void ApplyOptionLimits(QStringView optionName);

    COptionState& m_options;

private:
    void OnNumberBoxChanged(CKvoLimitEdit* box, BoxCorrectionKind kind, int Options::* member);

    int m_templateId;
    QString m_homeDirectory;
    CKvoPaneToolTip* m_toolTip;
    QHash<int, QWidget*> m_controls;
    QHash<int, CKvoSpinButton*> m_spins;
};
