#pragma once
// Command identifiers of the main window: menu items, toolbar buttons, accelerator
// keys and status-bar panes send these numbers.

enum CommandId : int {
    // Application Look
    ID_VIEW_APPLOOK_WIN_2000 = 210,
    ID_VIEW_APPLOOK_OFF_XP = 211,
    ID_VIEW_APPLOOK_WIN_XP = 212,
    ID_VIEW_APPLOOK_OFF_2003 = 213,
    ID_VIEW_APPLOOK_VS_2005 = 214,
    ID_VIEW_APPLOOK_OFF_2007_BLUE = 215,
    ID_VIEW_APPLOOK_OFF_2007_BLACK = 216,
    ID_VIEW_APPLOOK_OFF_2007_SILVER = 217,
    ID_VIEW_APPLOOK_OFF_2007_AQUA = 218,

    ID_VIEW_CUSTOMIZE = 126,

    // The Profile Manager pane's own toolbar button
    ID_PROFILE_PANE_BUTTON = 143,

    // Option panes (the pane's id is also the command that shows or hides it)
    ID_OPTIONS_PING = 314,
    ID_OPTIONS_SEQSCAN = 315,
    ID_OPTIONS_OTHER = 316,
    ID_OPTIONS_LISTSCAN = 317,
    ID_OPTIONS_ISPINGER = 318,
    ID_OPTIONS_LOG = 319,

    // Toolbar buttons
    ID_PING = 400,
    ID_LOOKUP = 401,
    ID_TRACE = 402,
    ID_SEQSCAN = 403,
    ID_LISTSCAN = 404,
    ID_OPTIONS_BUTTON = 405,
    ID_ADD_PROFILE = 420,
    ID_START_LOGGING = 431,
    ID_CLEAR_LOG = 432,
    ID_SHOW_LOG = 433,
    ID_ISPINGER = 440,
    ID_EXPORT_SETTINGS = 473,
    ID_IMPORT_SETTINGS = 474,
    ID_SAVE_RESULTS_AS = 475,
    ID_SAVE_HISTORY_AS = 476,

    // Hosts toolbar controls
    ID_PROFILE_NAME_BOX = 501,
    ID_HOST_LABEL = 502,
    ID_HOST_BOX = 503,
    ID_PROFILE_NAME_LABEL = 505,

    // Status-bar panes
    ID_PANE_STATUS = 900,
    ID_PANE_ISPINGER = 901,
    ID_PANE_ISPINGER_FLASH = 902,
    ID_PANE_LOGGING = 903,
    ID_PANE_RESULTS_SIZE = 904,
    ID_PANE_LOG_SIZE = 905,

    ID_RESET_GUI = 1003,

    // Menu items
    ID_MENU_PING = 11000,
    ID_MENU_LOOKUP = 11001,
    ID_MENU_TRACE = 11002,
    ID_MENU_SEQSCAN = 11003,
    ID_MENU_LISTSCAN = 11004,
    ID_MENU_LOGGING = 11011,
    ID_MENU_SHOW_LOG = 11012,
    ID_MENU_CLEAR_LOG = 11013,
    ID_SHOW_ALL_OPTIONS = 11016,
    ID_MENU_ADD_PROFILE = 11017,
    ID_WINSOCK_INFO = 11019,
    ID_HOMEPAGE = 11020,
    ID_EMAIL_MAKER = 11021,
    ID_MENU_ISPINGER = 11023,
    ID_MENU_SYSTEM_TRAY = 11024,
    ID_SYSTEM_TRAY = 32817,

    // Tray menu (menu 13000)
    ID_TRAY_RESTORE = 13001,
    ID_TRAY_ISPINGER = 13002,
    ID_TRAY_EXIT = 13004,

    // Commands shared with the framework's numbering
    ID_FILE_PRINT = 57607,
    ID_EDIT_CLEAR_ALL = 57633,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_SELECT_ALL = 57642,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_FINDER = 57667,
    ID_HELP = 57669,
    ID_CONTEXT_HELP = 57670,
    ID_DEFAULT_HELP = 57671,
    ID_VIEW_STATUS_BAR = 59393,
};

// The editing commands: their keys stay with the edit box that has the focus.
constexpr bool IsEditingCommand(int id)
{
    switch (id) {
    case ID_EDIT_CLEAR_ALL:
    case ID_EDIT_COPY:
    case ID_EDIT_CUT:
    case ID_EDIT_PASTE:
    case ID_EDIT_SELECT_ALL:
    case ID_EDIT_UNDO: return true;
    default: return false;
    }
}
