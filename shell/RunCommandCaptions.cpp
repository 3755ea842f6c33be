/*
 * Turns a run command's id into its caption by a linear search of one constant table, whose rows
 * pair the idle text with the text for a run in progress.
 */
#include "shell/RunCommandCaptions.h"

#include "probes/CommandIds.h"

#include <QStringView>

namespace {

// The views point at string literals, which live as long as the program, so the table owns
// nothing. A toolbar button and its menu item have separate ids and so need separate rows.
struct Captions {
    int id;
    QStringView caption;
    QStringView activeCaption;
};

// The blanks centre the toolbar captions on buttons of a fixed width.
constexpr Captions kCaptions[] = {
    {ID_PING, u"         Ping         ", u"       Cancel       "},
    {ID_MENU_PING, u"&Ping", u"Cancel Ping"},
    {ID_LOOKUP, u"      Lookup      ", u"       Cancel     "},
    {ID_MENU_LOOKUP, u"&Lookup", u"Cancel Lookup"},
    {ID_TRACE, u"       Trace       ", u"      Cancel     "},
    {ID_MENU_TRACE, u"&Trace", u"Cancel Trace"},
    {ID_SEQSCAN, u"      SeqScan      ", u"       Cancel       "},
    {ID_MENU_SEQSCAN, u"&SeqScan", u"Cancel SeqScan"},
    {ID_LISTSCAN, u"      ListScan      ", u"      Cancel        "},
    {ID_MENU_LISTSCAN, u"L&istScan", u"Cancel ListScan"},
    {ID_ISPINGER, u"      ISPinger      ", u"       Cancel       "},
    {ID_MENU_ISPINGER, u"Start ISPi&nger", u"Stop ISPi&nger"},
    {ID_TRAY_ISPINGER, u"Start ISPi&nger", u"Stop ISPi&nger"},
};

} // namespace

QString RunCommandCaption(int id, bool active)
{
    for (const Captions& c : kCaptions)
        if (c.id == id)
            return (active ? c.activeCaption : c.caption).toString();
    // An id without a row ends here and gets a null string.
    return {};
}
