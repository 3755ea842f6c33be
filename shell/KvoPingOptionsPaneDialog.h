#pragma once
// The Ping/TraceRoute options pane (314): packets, timeout, report switches, packet
// data, continuous ping and trace route options.
#include "shell/KvoOptionsPaneDialog.h"

class CKvoLimitTextEdit;
class QLineEdit;

class CKvoPingOptionsPaneDialog : public CKvoOptionsPaneDialog {
    Q_OBJECT
public:
    // Shows the option state's values; changes go back into it.
    explicit CKvoPingOptionsPaneDialog(COptionState& options, QWidget* parent = nullptr);

    CKvoLimitTextEdit* PingDataBox() const { return m_data; }
    QLineEdit* DataSizeBox() const { return m_dataSize; }

private:
    void OnPingDataChanged();

    CKvoLimitTextEdit* m_data = nullptr;
    QLineEdit* m_dataSize = nullptr;
};
