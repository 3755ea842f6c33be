#pragma once
// Panesweep's application: shows its dialog once, modally; the program ends when
// the dialog closes.
class CPanesweepApp
{
public:
    // Always false: no message loop runs after the dialog.
    bool InitInstance();
};
