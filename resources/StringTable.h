#pragma once
#include <QString>

// The program's string table: every numbered text (messages, captions, toolbar
// titles and the RTF report templates). Read-only, safe from any thread.

// Names for the numbers; code may use either, the numbers are the contract.
enum StringId : int {
    kStrMakerHomePage = 101,
    kStrOleInitFailed = 103,
    kStrSocketsInitFailed = 104,
    kStrCustomize = 125,
    kStrToolkitToolbar = 550,
    kStrSeqScanToolbar = 551,
    kStrHostsToolbar = 552,
    kStrLogToolbar = 553,
    kStrPingOptionsPane = 601,
    kStrSeqScanOptionsPane = 602,
    kStrOtherOptionsPane = 603,
    kStrListScanOptionsPane = 604,
    kStrISPingerOptionsPane = 605,
    kStrLogOptionsPane = 606,
    kStrProfileManagerPane = 700,
    kStrResultsPane = 800,
    kStrEchoBindFailed = 1102,
    kStrEchoApiMissing = 3000,
    kStrMailSubject = 5700,
    kStrCompanyName = 6000,
    kStrOptionsTabbedPane = 7000,

    // Report templates (RTF fragments unless noted).
    kTplBanner = 2000,
    kTplCaption = 4000,          // plain text: window caption
    kTplPingRow = 5001,
    kTplReturnedData = 5002,
    kTplPacketLoss = 5003,
    kTplRoundTrip = 5004,
    kTplTraceHeading = 5005,
    kTplTraceHeadingDns = 5006,
    kTplTraceRowNoName = 5007,
    kTplTraceRowDns = 5008,
    kTplTraceRow = 5009,
    kTplStatusRowTrace = 5010,
    kTplStatusRowTraceDns = 5011,
    kTplStatusRowPing = 5012,
    kTplScanHeading = 5013,
    kTplScanRow = 5014,
    kTplScanHeadingDns = 5015,
    kTplScanRowDns = 5016,
    kTplScanFailRow = 5017,
    kTplScanFailRowDns = 5018,
    kTplScanRowNoName = 5019,
    kTplScanFailRowNoName = 5020,
    kTplLookupRow = 5021,
    kTplLookupRowClosed = 5022,
    kTplLookupRowOpen = 5023,
    kTplHostLink = 5024,         // balanced field group, only an argument of 5025
    kTplLookupLinkRow = 5025,
    kTplPingHeading = 5500,
    // The path run's per-hop table and lines (not among the original templates).
    kTplPathHeading = 5801,
    kTplPathRow = 5802,
    kTplPathHostRow = 5803,
    kTplPathReached = 5804,
    kTplPathNotReached = 5805,
    kTplPathRouteChange = 5806,
};

// The text of string `id`; empty when the table has no such number.
QString LoadString(int id);

// The maker's e-mail address: the mail link of the banner (2000) and of the
// Help menu's e-mail command.
QString MakerContactAddress();
