#pragma once
// korvex-cli's text format: one aligned line per record, with the columns the
// Results table shows for the run's kind (a ping: packet, address, RTT, TTL, bytes)
// and the outcome where the table would show a status row instead. Echo rows name
// the address the request went to first, and who answered instead under From.
// Columns line up by display width (UTF-8 names included); control characters of
// texts from outside are written as \xNN, a backslash as \\.
#include "output/RunRecord.h"

#include <string>

// The heading line of the columns of this kind of run, with its line break.
std::string RecordTextHeading(RunKind kind);
// Appends the record's line, with its line break.
void AppendRecordText(std::string& out, const RunRecord& record);
// A text from outside as the text format writes it (controls as \xNN, a backslash
// as \\).
QString EscapedText(QStringView text);
