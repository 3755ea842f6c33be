#pragma once
// Template and control ids of the Ping/TraceRoute, ISPinger, Other and Log option panes. A
// control's objectName is its id as text ("1088"), so the window and the tests
// find it by number.

enum OptionPaneId : int {
    kPanePingOptions = 314,
    kPaneSeqScanOptions = 315,
    kPaneOtherOptions = 316,
    kPaneListScanOptions = 317,
    kPaneISPingerOptions = 318,
    kPaneLogOptions = 319,
};

enum OptionControlId : int {
    // Ping/TraceRoute pane (314)
    kIdcPingGroup = 1039,
    kIdcPackets = 1088,
    kIdcPacketsSpin = 1007,
    kIdcTimeout = 1010,
    kIdcTimeoutSpin = 1011,
    kIdcVerbose = 1033,
    kIdcStatistics = 1077,
    kIdcBeep = 1078,
    kIdcRetData = 1080,
    kIdcFragment = 1038,
    kIdcDataSize = 1000,
    kIdcPingData = 1048,
    kIdcContPingGroup = 1006,
    kIdcContPing = 1004,
    kIdcContPingInterval = 1005,
    kIdcContPingIntervalSpin = 1012,
    kIdcTraceGroup = 1083,
    kIdcHops = 1079,
    kIdcHopsSpin = 1058,
    kIdcTraceDns = 1040,
    // Other pane (316)
    kIdcProfileGroup = 1013,
    kIdcAutoSort = 1050,
    kIdcSortByName = 1086,
    kIdcSortByHost = 1087,
    kIdcWarnCurrent = 1082,
    kIdcStartupGroup = 1014,
    kIdcStartTask = 1107,
    kIdcStartIsp = 1108,
    kIdcResetGui = 1003,
    kIdcResourceGroup = 1001,
    kIdcPurgeStatus = 1002,
    kIdcPurgeStatusSpin = 1019,
    kIdcPurgeStatusUnit = 1022,
    kIdcPurgeLog = 1020,
    kIdcPurgeLogSpin = 1021,
    kIdcPurgeLogUnit = 2500,
    kIdcExportGroup = 1031,
    kIdcExportSettings = 473,
    kIdcImportSettings = 474,
    // ISPinger pane (318)
    kIdcIspServer = 1070,
    kIdcIspInterval = 1043,
    kIdcIspIntervalSpin = 1009,
    // Log pane (319)
    kIdcLogFileLabel = 1055,
    kIdcLogFile = 1027,
    kIdcLogCheck = 1044,
};
