#pragma once
// The report formatter: the RTF fragments of a run event, each with its style, as
// the Results text and the log get them. Outside texts are escaped here.
#include "output/ResultStyle.h"
#include "output/RunEvent.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct ReportFragment {
    QString text;
    QString argument;   // fills the text's %s when not empty (see FillResultText)
    ResultStyle style = ResultStyle::Unchanged;
};

// The fragments of one event, in order; none for an event without a row. Headings
// and scan end lines show `now`.
QList<ReportFragment> ReportFragments(const RunEvent& event,
                                      const QDateTime& now = QDateTime::currentDateTime());

// The plain text of a notice, as the status text shows it too.
QString NoticeText(RunEvents::Notice::Kind kind);
